// libFuzzer harness for the document layer: the input becomes the main document part of a minimal
// package, which is opened, read, written back in both forms and saved. Any crash, hang or
// sanitizer report is a fault; a refused document is fine.
#include "ooxml/wordml/document.h"

#include <QDir>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <unistd.h>
#include <zip.h>

namespace {

bool writePackage(const QByteArray &path, const uint8_t *data, size_t size)
{
    static const char contentTypes[]
        = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
          "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
          "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";
    int error = 0;
    zip_t *archive = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    zip_source_t *types = zip_source_buffer(archive, contentTypes, sizeof contentTypes - 1, 0);
    zip_source_t *main = zip_source_buffer(archive, data, size, 0);
    const bool ok = types && main && zip_file_add(archive, "[Content_Types].xml", types, 0) >= 0
        && zip_file_add(archive, "word/document.xml", main, 0) >= 0;
    return zip_close(archive) == 0 && ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QByteArray dir
        = QDir::tempPath().toUtf8() + "/fuzz-document-" + QByteArray::number(getpid());
    static const bool made = QDir().mkpath(QString::fromUtf8(dir));
    if (!made)
        return 0;
    const QByteArray input = dir + "/in.docx";
    if (!writePackage(input, data, size))
        return 0;

    ooxml::Error error;
    const std::unique_ptr<ooxml::Document> document = ooxml::Document::open(QString::fromUtf8(input), &error);
    if (!document)
        return 0;
    QList<ooxml::Paragraph> paragraphs = document->paragraphs();
    for (const ooxml::Table &table : document->tables())
        for (const ooxml::Row &row : table.rows())
            for (const ooxml::Cell &cell : row.cells())
                paragraphs += cell.paragraphs();
    for (int i = 0; i < paragraphs.size(); ++i) {
        ooxml::Paragraph &paragraph = paragraphs[i];
        const QString text = paragraph.text();
        paragraph.setText(i % 2 ? text + QStringLiteral("\nT\tX ") : QStringLiteral(" x\ny "));
    }
    // Every story too: text boxes, their other forms, and the field-result test.
    QList<ooxml::SkippedPart> skipped;
    for (ooxml::StoryParagraph &story : document->storyParagraphs(&skipped)) {
        const QString text = story.paragraph.onlyFieldResults() ? QString() : story.paragraph.text();
        // Formatted text over the paragraph's own spans, each stretch where its span stood.
        QList<ooxml::Stretch> stretches;
        const QList<ooxml::Span> spans = story.paragraph.spans();
        for (int s = 0; s < spans.size(); ++s)
            stretches.append({ spans.at(s).begin, spans.at(s).length, s });
        // Each field and mark where it stood, a field over its own result.
        QList<ooxml::ObjectPlace> places;
        for (const ooxml::InlineObject &object : story.paragraph.objects())
            places.append({ object.begin, object.length });
        story.paragraph.setFormattedText(stretches.size() % 2 ? text : text.toUpper(), stretches, places);
        story.paragraph.setFormattedText(text + QStringLiteral("\nB"), {}, places);
        story.paragraph.setText(text + QStringLiteral("\nS"));
        for (ooxml::Paragraph &copy : story.copies)
            copy.setText(text + QStringLiteral("\nS"));
    }
    document->save(QString::fromUtf8(dir + "/out.docx"), &error);
    return 0;
}
