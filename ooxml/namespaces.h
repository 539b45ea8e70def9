/*
 * Holds XML namespace URIs as C strings with one definition across all including files; a
 * namespace is matched character for character, so even an added trailing slash would name a
 * different one.
 */
#pragma once

// The namespaces of the parts the layer reads. Internal to ooxml/.

namespace ooxml::ns {

inline constexpr const char *kWordprocessingML
    = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr const char *kDrawingML = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr const char *kDiagram = "http://schemas.openxmlformats.org/drawingml/2006/diagram";
// A Microsoft extension that carries a diagram's shapes as already laid out, while kDiagram covers
// its data model.
inline constexpr const char *kDiagramDrawing = "http://schemas.microsoft.com/office/drawing/2008/diagram";
inline constexpr const char *kChart = "http://schemas.openxmlformats.org/drawingml/2006/chart";
inline constexpr const char *kCoreProperties
    = "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
inline constexpr const char *kPresentation = "http://schemas.openxmlformats.org/presentationml/2006/main";
// Strict OOXML puts the same vocabulary under another URI, so a root element in this one does not
// match kPresentation.
inline constexpr const char *kStrictPresentation = "http://purl.oclc.org/ooxml/presentationml/main";
inline constexpr const char *kModernComments = "http://schemas.microsoft.com/office/powerpoint/2018/8/main";
inline constexpr const char *kSpreadsheet = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char *kStrictSpreadsheet = "http://purl.oclc.org/ooxml/spreadsheetml/main";
inline constexpr const char *kThreadedComments
    = "http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments";
// Covers the anchors that tie drawings to cells; text inside the anchored shapes is in kDrawingML.
inline constexpr const char *kSpreadsheetDrawing
    = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
inline constexpr const char *kVml = "urn:schemas-microsoft-com:vml";
inline constexpr const char *kOffice = "urn:schemas-microsoft-com:office:office";

} // namespace ooxml::ns
