/*
 * Builds small PowerPoint packages for tests by joining XML text. The helpers nest: run(),
 * linkRun() and slideNumberField() give the content of a paragraph, shape() and tableFrame() wrap
 * content into objects for a slide, and deckEntries() puts these into slides and adds the package
 * parts around them. writeDeck() then zips the resulting entries. Text and markup are inserted as
 * they come, so a caller must escape characters such as & and < beforehand. Parts refer to each
 * other by relationship ids, which must agree between a part and its .rels entry.
 */
#include "support/deckfixture.h"

namespace fixture {

namespace {

    // Its length matters as well as its text: deckEntries() cuts this many bytes off the SmartArt
    // parts.
    const QByteArray kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    const QByteArray kSlideNamespaces
        = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
          "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
    // The last word of the type, such as slide or comments, is appended where it is used.
    const QByteArray kRelationshipType
        = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

    // Each row holds a relationship's id, type and target, in that order.
    QByteArray relationships(const QList<QList<QByteArray>> &rows)
    {
        return fixture::relationshipsXml(rows);
    }

    // The tree itself takes id 1, away from the 60 of tableFrame() and the numbers from 101 up
    // that shape() gives out.
    QByteArray spTree(const QByteArray &shapes)
    {
        return "<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/>"
               "</p:nvGrpSpPr><p:grpSpPr/>"
            + shapes + "</p:spTree></p:cSld>";
    }

} // namespace

QByteArray run(const QByteArray &text)
{
    return "<a:r><a:rPr lang=\"en-US\" dirty=\"0\"/><a:t>" + text + "</a:t></a:r>";
}

// Differs from run() just in its properties, which hold the link. The r prefix is bound by
// kSlideNamespaces on the root element of the part.
QByteArray linkRun(const QByteArray &text)
{
    return "<a:r><a:rPr lang=\"en-US\" dirty=\"0\"><a:hlinkClick r:id=\"rIdLink\"/></a:rPr><a:t>" + text
        + "</a:t></a:r>";
}

// The field stands beside the runs of a paragraph, not inside one. The number is the text stored
// in the file, and it need not match the slide's position.
QByteArray slideNumberField(const QByteArray &number)
{
    return "<a:fld id=\"{B6F15528-21DE-4FAA-801E-634DDDAF4B2B}\" type=\"slidenum\"><a:rPr lang=\"en-US\"/>"
           "<a:t>"
        + number + "</a:t></a:fld>";
}

// A table of one column with a row for each cell. The frame's height is the sum of its rows, so
// three cells give 3 * 370840 = 1112520. Only the vertical position is the caller's choice.
QByteArray tableFrame(long long y, const QList<QByteArray> &cells)
{
    QByteArray xml = "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"60\" name=\"Table\"/>"
                     "<p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"457200\" y=\""
        + QByteArray::number(y) + "\"/><a:ext cx=\"4572000\" cy=\""
        + QByteArray::number(370840 * cells.size())
        + "\"/></p:xfrm><a:graphic><a:graphicData "
          "uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\">"
          "<a:tbl><a:tblGrid><a:gridCol w=\"4572000\"/></a:tblGrid>";
    // Cells are given as text and become runs here, whereas shape() expects paragraphs that are
    // already made of runs.
    for (const QByteArray &cell : cells)
        xml += "<a:tr h=\"370840\"><a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p>" + run(cell)
            + "</a:p></a:txBody><a:tcPr/></a:tc></a:tr>";
    return xml + "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
}

// bodyProperties goes in front of the list style as it is, so it has to be a whole a:bodyPr
// element. An empty paragraph in the list gives an empty a:p. All shapes get the same position and
// size, so their order in the markup is what tells them apart.
QByteArray shape(const QList<QByteArray> &paragraphs, const QByteArray &bodyProperties)
{
    // Counts on through the whole test program: the first shape gets 101, and ids do not start
    // again with a new slide or deck. A test should not expect a certain id, as it depends on the
    // shapes made earlier.
    static int id = 100;
    QByteArray xml = "<p:sp><p:nvSpPr><p:cNvPr id=\"" + QByteArray::number(++id)
        + "\" name=\"Text\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"457200\" "
          "y=\"457200\"/><a:ext cx=\"4572000\" cy=\"914400\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/>"
          "</a:prstGeom></p:spPr><p:txBody>"
        + bodyProperties + "<a:lstStyle/>";
    for (const QByteArray &p : paragraphs)
        xml += "<a:p>" + p + "</a:p>";
    return xml + "</p:txBody></p:sp>";
}

QList<Entry> deckEntries(
    const QList<SlideSpec> &slides, const QByteArray &layoutShapes, const QByteArray &masterShapes)
{
    QByteArray types = kDeclaration
        + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" "
          "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Override PartName=\"/ppt/presentation.xml\" "
          "ContentType=\"application/"
          "vnd.openxmlformats-officedocument.presentationml.presentation.main+xml\"/>"
          "<Override PartName=\"/ppt/slideMasters/slideMaster1.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml\"/>"
          "<Override PartName=\"/ppt/slideLayouts/slideLayout1.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml\"/>"
          "<Override PartName=\"/docProps/core.xml\" "
          "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>";
    // The slides' parts are kept aside, because the content types list has to name them all and
    // yet comes first in the package.
    QList<Entry> parts;
    QList<QList<QByteArray>> presentationRels { { "rIdM", kRelationshipType + "slideMaster",
        "slideMasters/slideMaster1.xml" } };
    QByteArray ids;
    for (int i = 0; i < slides.size(); ++i) {
        const SlideSpec &spec = slides.at(i);
        // Numbers count from one: the first slide is slide1.xml with the relationship rIdS1.
        const QByteArray n = QByteArray::number(i + 1);
        const QByteArray slideName = "ppt/slides/slide" + n + ".xml";
        types += "<Override PartName=\"/" + slideName
            + "\" ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slide+xml\"/>";
        presentationRels.append({ "rIdS" + n, kRelationshipType + "slide", "slides/slide" + n + ".xml" });
        // Slide ids start at 256, the lowest the format allows. The order of these elements is the
        // order of the slides in the deck.
        ids += "<p:sldId id=\"" + QByteArray::number(255 + i + 1) + "\" r:id=\"rIdS" + n + "\"/>";
        // The choice for a hidden slide also closes the start tag, so both branches must end in an
        // angle bracket.
        parts.append({ slideName,
            kDeclaration + "<p:sld " + kSlideNamespaces + (spec.hidden ? " show=\"0\">" : ">")
                + spTree(spec.shapes) + "</p:sld>" });
        // Each kind of related part has a fixed id, so leaving one out does not shift the others:
        // a slide with just comments has rId1 and rId3.
        QList<QList<QByteArray>> slideRels { { "rId1", kRelationshipType + "slideLayout",
            "../slideLayouts/slideLayout1.xml" } };
        // A part related to the slide: its content type, the slide's relationship, its markup.
        auto addPart = [&](const QByteArray &folder, const QByteArray &file, const QByteArray &contentType,
                           const QByteArray &id, const QByteArray &type, const QByteArray &xml) {
            // For the comments of slide 2 this is ppt/comments/comment2.xml. The content type
            // names it with a leading slash, and the slide's relationship as
            // ../comments/comment2.xml, relative to ppt/slides.
            const QByteArray name = "ppt/" + folder + "/" + file + n + ".xml";
            types += "<Override PartName=\"/" + name + "\" ContentType=\"" + contentType + "\"/>";
            slideRels.append({ id, type, "../" + folder + "/" + file + n + ".xml" });
            parts.append({ name, kDeclaration + xml });
        };
        const QByteArray pml = "application/vnd.openxmlformats-officedocument.presentationml.";
        if (!spec.notesShapes.isEmpty()) {
            addPart("notesSlides", "notesSlide", pml + "notesSlide+xml", "rId2",
                kRelationshipType + "notesSlide",
                "<p:notes " + kSlideNamespaces + ">" + spTree(spec.notesShapes) + "</p:notes>");
            // Notes also need a relationship back to their slide, so they get a .rels entry of
            // their own, which addPart() does not write.
            parts.append({ "ppt/notesSlides/_rels/notesSlide" + n + ".xml.rels",
                relationships({ { "rId1", kRelationshipType + "slide", "../slides/slide" + n + ".xml" } }) });
        }
        if (!spec.comments.isEmpty())
            addPart("comments", "comment", pml + "comments+xml", "rId3", kRelationshipType + "comments",
                "<p:cmLst " + kSlideNamespaces + ">" + spec.comments + "</p:cmLst>");
        // Shares the folder with the older comments but not the file name, so a slide may have
        // both kinds: comment1.xml and modernComment1.xml.
        if (!spec.modernComments.isEmpty())
            addPart("comments", "modernComment", "application/vnd.ms-powerpoint.comments+xml", "rId4",
                "http://schemas.microsoft.com/office/2018/10/relationships/comments",
                "<p188:cmLst xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                "xmlns:p188=\"http://schemas.microsoft.com/office/powerpoint/2018/8/main\">"
                    + spec.modernComments + "</p188:cmLst>");
        // The diagram's parts hold their own declaration.
        if (!spec.smartArtData.isEmpty())
            addPart("diagrams", "data",
                "application/vnd.openxmlformats-officedocument.drawingml.diagramData+xml", "rId5",
                kRelationshipType + "diagramData", spec.smartArtData.mid(kDeclaration.size()));
        // addPart() puts a declaration in front, and a second one would make the XML malformed.
        // The cut goes by length alone, so the given bytes must begin with a declaration exactly
        // as long as kDeclaration.
        if (!spec.smartArtDrawing.isEmpty())
            addPart("diagrams", "drawing", "application/vnd.ms-office.drawingml.diagramDrawing+xml", "rId6",
                kDiagramDrawingType, spec.smartArtDrawing.mid(kDeclaration.size()));
        // Written after the optional parts, since each of them adds its row to slideRels.
        parts.append({ "ppt/slides/_rels/slide" + n + ".xml.rels", relationships(slideRels) });
    }
    types += "</Types>";

    QList<Entry> entries;
    entries.append({ "[Content_Types].xml", types });
    entries.append({ "_rels/.rels",
        relationships({ { "rId1", kRelationshipType + "officeDocument", "ppt/presentation.xml" },
            { "rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                "docProps/core.xml" } }) });
    // rIdM and the rIdS ids must match the rows collected in presentationRels, which the next
    // entry writes out.
    entries.append({ "ppt/presentation.xml",
        kDeclaration + "<p:presentation " + kSlideNamespaces
            + "><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rIdM\"/></p:sldMasterIdLst>"
              "<p:sldIdLst>"
            + ids
            + "</p:sldIdLst><p:sldSz cx=\"9144000\" cy=\"6858000\"/><p:notesSz cx=\"6858000\" "
              "cy=\"9144000\"/>"
              "</p:presentation>" });
    entries.append({ "ppt/_rels/presentation.xml.rels", relationships(presentationRels) });
    // The layout's id is one above the master's id in presentation.xml, as the two kinds share one
    // range of numbers. Its rId1 is resolved by the .rels entry that follows.
    entries.append({ "ppt/slideMasters/slideMaster1.xml",
        kDeclaration + "<p:sldMaster " + kSlideNamespaces + ">" + spTree(masterShapes)
            + "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" "
              "accent2=\"accent2\" "
              "accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\" "
              "hlink=\"hlink\" "
              "folHlink=\"folHlink\"/><p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/>"
              "</p:sldLayoutIdLst></p:sldMaster>" });
    entries.append({ "ppt/slideMasters/_rels/slideMaster1.xml.rels",
        relationships(
            { { "rId1", kRelationshipType + "slideLayout", "../slideLayouts/slideLayout1.xml" } }) });
    entries.append({ "ppt/slideLayouts/slideLayout1.xml",
        kDeclaration + "<p:sldLayout " + kSlideNamespaces + ">" + spTree(layoutShapes) + "</p:sldLayout>" });
    // Master and layout point at each other, so each needs its own relationships.
    entries.append({ "ppt/slideLayouts/_rels/slideLayout1.xml.rels",
        relationships(
            { { "rId1", kRelationshipType + "slideMaster", "../slideMasters/slideMaster1.xml" } }) });
    entries += parts;
    // The title is the same in each deck and is text that lies outside the slides.
    entries.append({ "docProps/core.xml",
        kDeclaration
            + "<cp:coreProperties "
              "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
              "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Deck</dc:title></"
              "cp:coreProperties>" });
    return entries;
}

// Gives back the path on success and a null string if the zip could not be written, so a test can
// check the result and use it as the file name. The layout and master shapes are left at their
// defaults; a test that needs others calls deckEntries() itself.
QString writeDeck(const QString &path, const QList<SlideSpec> &slides)
{
    return writeZip(path, deckEntries(slides)) ? path : QString();
}

} // namespace fixture
