#pragma once

// The namespaces of the parts beyond WordprocessingML that the layer reads. Internal to docx/.

namespace docx::ns {

inline constexpr const char *kDrawingML = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr const char *kDiagram = "http://schemas.openxmlformats.org/drawingml/2006/diagram";
inline constexpr const char *kDiagramDrawing = "http://schemas.microsoft.com/office/drawing/2008/diagram";
inline constexpr const char *kChart = "http://schemas.openxmlformats.org/drawingml/2006/chart";

} // namespace docx::ns
