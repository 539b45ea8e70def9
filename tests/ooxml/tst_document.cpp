// The document layer on small packages built per behaviour: reading rules, setting text in both
// forms, what survives a write, the package around the main part, saving, and bad inputs.

#include "batch/words.h"
#include "engine/classic/words.h"
#include "ooxml/drawingml/textmodel.h"
#include "ooxml/errors.h"
#include "ooxml/opc/relationships.h"
#include "ooxml/wordml/document.h"
#include "support/fixture.h"
#include "testconfig.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <pugixml.hpp>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zip.h>

using ooxml::Document;
using ooxml::Paragraph;
using Kind = ooxml::Error::Kind;
using Slot = ooxml::TextLanguage::Slot;

Q_DECLARE_METATYPE(ooxml::Error::Kind)
Q_DECLARE_METATYPE(ooxml::TextLanguage::Slot)

namespace {

// "word/footer1.xml: bad-xml": a part that could not be read, by its name and the code of its kind.
QString operator""_s(const char *text, std::size_t size)
{
    return QString::fromUtf8(text, int(size));
}

QString skippedLine(const QString &name, const char *code)
{
    return name + QStringLiteral(": ") + QLatin1String(code);
}

QStringList skippedLines(const QList<ooxml::SkippedPart> &parts)
{
    QStringList lines;
    for (const ooxml::SkippedPart &part : parts)
        lines.append(part.name + QStringLiteral(": ") + part.error.code());
    return lines;
}

const QByteArray kInlineImage
    = R"(<w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0"><wp:extent cx="9525" cy="9525"/><wp:docPr id="1" name="Picture 1"/><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic><pic:nvPicPr><pic:cNvPr id="1" name="image1.png"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed="rId2"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="9525" cy="9525"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing>)";

const QByteArray kAnchoredTextBox
    = R"(<mc:AlternateContent><mc:Choice Requires="wps"><w:drawing><wp:anchor distT="0" distB="0" distL="114300" distR="114300" simplePos="0" relativeHeight="1" behindDoc="0" locked="0" layoutInCell="1" allowOverlap="1"><wp:simplePos x="0" y="0"/><wp:positionH relativeFrom="column"><wp:posOffset>0</wp:posOffset></wp:positionH><wp:positionV relativeFrom="paragraph"><wp:posOffset>0</wp:posOffset></wp:positionV><wp:extent cx="914400" cy="457200"/><wp:wrapSquare wrapText="bothSides"/><wp:docPr id="2" name="Text Box 2"/><a:graphic><a:graphicData uri="http://schemas.microsoft.com/office/word/2010/wordprocessingShape"><wps:wsp><wps:txbx><w:txbxContent><w:p><w:r><w:t>boxed</w:t></w:r></w:p></w:txbxContent></wps:txbx><wps:bodyPr/></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice><mc:Fallback><w:pict><v:shape id="tb2" style="width:72pt;height:36pt"><v:textbox><w:txbxContent><w:p><w:r><w:t>boxed</w:t></w:r></w:p></w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent>)";

const QByteArray kComplexField
    = R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> PAGE </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>3</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>)";

// A PAGE field whose code holds a line break between its instructions, as word processors write it
// in comments, then the comment's text.
const QByteArray kBreakInFieldCode
    = R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> PAGE </w:instrText></w:r><w:r><w:br/></w:r><w:r><w:instrText xml:space="preserve"> \* MERGEFORMAT </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r><w:r><w:rPr><w:i/></w:rPr><w:t>Note</w:t></w:r>)";

const QByteArray kRuby
    = R"(<w:r><w:ruby><w:rubyPr><w:rubyAlign w:val="center"/><w:hps w:val="10"/><w:hpsRaise w:val="18"/><w:hpsBaseText w:val="21"/><w:lid w:val="zh-CN"/></w:rubyPr><w:rt><w:r><w:t>hàn</w:t></w:r></w:rt><w:rubyBase><w:r><w:t>汉</w:t></w:r></w:rubyBase></w:ruby></w:r>)";

QString paragraphXml(const QByteArray &content)
{
    return content.isEmpty()
        ? QStringLiteral("<w:p/>")
        : QStringLiteral("<w:p>") + QString::fromUtf8(content) + QStringLiteral("</w:p>");
}

// The nodes of a paragraph that are not text, in document order: elements that must survive a
// write as they are, whole, and the containers of runs by their start tag (their runs may go).
QStringList objectSignature(const QString &paragraph)
{
    static const QStringList leaves = {
        QStringLiteral("pPr"),
        QStringLiteral("drawing"),
        QStringLiteral("pict"),
        QStringLiteral("object"),
        QStringLiteral("AlternateContent"),
        QStringLiteral("bookmarkStart"),
        QStringLiteral("bookmarkEnd"),
        QStringLiteral("commentRangeStart"),
        QStringLiteral("commentRangeEnd"),
        QStringLiteral("commentReference"),
        QStringLiteral("footnoteReference"),
        QStringLiteral("endnoteReference"),
        QStringLiteral("fldChar"),
        QStringLiteral("instrText"),
        QStringLiteral("sym"),
        QStringLiteral("oMath"),
        QStringLiteral("del"),
        QStringLiteral("permStart"),
        QStringLiteral("permEnd"),
        QStringLiteral("proofErr"),
        QStringLiteral("sdtPr"),
        QStringLiteral("lastRenderedPageBreak"),
    };
    static const QStringList containers
        = { QStringLiteral("hyperlink"), QStringLiteral("fldSimple"), QStringLiteral("sdt"),
              QStringLiteral("sdtContent"), QStringLiteral("smartTag"), QStringLiteral("ins") };
    QStringList signature;
    pugi::xml_document doc;
    const QByteArray xml = QByteArrayLiteral("<root ") + QByteArray(fixture::kNamespaces) + ">"
        + paragraph.toUtf8() + "</root>";
    if (!doc.load_buffer(
            xml.constData(), static_cast<size_t>(xml.size()), pugi::parse_full | pugi::parse_ws_pcdata))
        return { QStringLiteral("unparsable") };
    std::function<void(pugi::xml_node)> walk = [&](pugi::xml_node node) {
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            const QString name = QString::fromUtf8(c.name());
            const QString local = name.mid(name.indexOf(QLatin1Char(':')) + 1);
            const bool pageBreak = local == QLatin1String("br") && c.attribute("w:type");
            if (leaves.contains(local) || pageBreak) {
                std::ostringstream os;
                c.print(os, "", pugi::format_raw);
                signature.append(QString::fromStdString(os.str()));
                continue;
            }
            if (containers.contains(local)) {
                QString tag = name;
                for (pugi::xml_attribute a : c.attributes())
                    tag += QLatin1Char(' ') + QString::fromUtf8(a.name()) + QLatin1Char('=')
                        + QString::fromUtf8(a.value());
                signature.append(tag);
            }
            walk(c);
        }
    };
    walk(doc.document_element());
    return signature;
}

// Ignores SIGXFSZ and lowers the file size limit for the life of the object, so that writes past
// the limit fail with EFBIG: a disk that fills up in the middle of a save.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool ok() const { return m_ok; }

private:
    rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
    bool m_ok = false;
};

} // namespace

class TestDocument : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void readText_data();
    void readText();
    void setText_data();
    void setText();
    void objectsSurvive_data();
    void objectsSurvive();
    void forbiddenCharacters();
    void whitespace_data();
    void whitespace();

    void handlesStayValid();
    void largeDocument();
    void deepNesting();
    void bodyBlocksInContentControls();
    void tableCells();
    void otherPrefixes_data();
    void otherPrefixes();
    void relationshipTargets_data();
    void relationshipTargets();
    void mainPartFromRelationships();
    void utf16Part();

    void otherPartsAreCopiedRaw();
    void untouchedMarkupIsWrittenAsRead();
    void inputIsNeverWritten();
    void failedSaveLeavesNoPartialFile();
    void saveReplacesExistingFile();

    void errorMessages_data();
    void errorMessages();
    void badInput_data();
    void badInput();
    void refusedPackages_data();
    void refusedPackages();
    void invalidTextInAnotherPart();
    void saveRefusesALink_data();
    void saveRefusesALink();
    void savedHashComesBeforeTheName();
    void packageQuirks_data();
    void packageQuirks();

    void stories_data();
    void stories();
    void drawingText_data();
    void drawingText();
    void storyKindNames_data();
    void storyKindNames();
    void storyKindTable();
    void proofingTags_data();
    void proofingTags();

private:
    QString newPath(const QString &suffix = QStringLiteral(".docx"));
    QString writeDocument(const QByteArray &documentXml);
    std::unique_ptr<Document> openDocument(const QByteArray &documentXml);
    // Saves to a new file and returns its word/document.xml.
    QByteArray saveAndRead(const Document &document);

    QTemporaryDir m_dir;
    int m_files = 0;
};

void TestDocument::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QString TestDocument::newPath(const QString &suffix)
{
    return m_dir.filePath(QStringLiteral("f%1").arg(++m_files) + suffix);
}

QString TestDocument::writeDocument(const QByteArray &documentXml)
{
    return fixture::writeDocx(newPath(), documentXml);
}

std::unique_ptr<Document> TestDocument::openDocument(const QByteArray &documentXml)
{
    ooxml::Error error;
    auto document = Document::open(writeDocument(documentXml), &error);
    if (!document)
        qWarning() << "open failed:" << error.code();
    return document;
}

QByteArray TestDocument::saveAndRead(const Document &document)
{
    const QString path = newPath();
    ooxml::Error error;
    if (!document.save(path, &error)) {
        qWarning() << "save failed:" << error.code();
        return QByteArray();
    }
    return fixture::readEntry(path, "word/document.xml");
}

void TestDocument::readText_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("text");

    auto row = [](const char *name, const QByteArray &content, const QString &text) {
        QTest::newRow(name) << content << text;
    };
    row("plain", "<w:r><w:t>Hello</w:t></w:r>", QStringLiteral("Hello"));
    row("runs", "<w:r><w:t>Hel</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>lo</w:t></w:r>",
        QStringLiteral("Hello"));
    row("CJK", "<w:r><w:t>你好，世界</w:t></w:r>", QStringLiteral("你好，世界"));
    row("entities", "<w:r><w:t>a &amp; b &lt;c&gt; &#x4E2D;</w:t></w:r>", QStringLiteral("a & b <c> 中"));
    row("tab", "<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r>", QStringLiteral("a\tb"));
    row("positional tab",
        R"(<w:r><w:t>a</w:t><w:ptab w:relativeTo="margin" w:alignment="right" w:leader="none"/><w:t>b</w:t></w:r>)",
        QStringLiteral("a\tb"));
    row("line break", "<w:r><w:t>a</w:t><w:br/><w:t>b</w:t></w:r>", QStringLiteral("a\nb"));
    row("text-wrapping break",
        R"(<w:r><w:t>a</w:t><w:br w:type="textWrapping" w:clear="all"/><w:t>b</w:t></w:r>)",
        QStringLiteral("a\nb"));
    row("carriage return", "<w:r><w:t>a</w:t><w:cr/><w:t>b</w:t></w:r>", QStringLiteral("a\nb"));
    row("page break", R"(<w:r><w:t>a</w:t><w:br w:type="page"/><w:t>b</w:t></w:r>)", QStringLiteral("ab"));
    row("column break", R"(<w:r><w:t>a</w:t><w:br w:type="column"/><w:t>b</w:t></w:r>)",
        QStringLiteral("ab"));
    row("no-break hyphen", "<w:r><w:t>e</w:t><w:noBreakHyphen/><w:t>mail</w:t></w:r>",
        QStringLiteral("e-mail"));
    row("soft hyphen", "<w:r><w:t>hy</w:t><w:softHyphen/><w:t>phen</w:t></w:r>", QStringLiteral("hyphen"));
    row("one space", R"(<w:r><w:t xml:space="preserve"> </w:t></w:r>)", QStringLiteral(" "));
    row("spaces at the ends", R"(<w:r><w:t xml:space="preserve">  a  </w:t></w:r>)", QStringLiteral("  a  "));
    row("hyperlink",
        R"(<w:r><w:t>See </w:t></w:r><w:hyperlink r:id="rId1"><w:r><w:t>here</w:t></w:r></w:hyperlink>)",
        QStringLiteral("See here"));
    row("anchor hyperlink",
        R"(<w:hyperlink w:anchor="top" w:history="1"><w:r><w:t>up</w:t></w:r></w:hyperlink>)",
        QStringLiteral("up"));
    row("smart tag",
        R"(<w:smartTag w:uri="urn:x" w:element="place"><w:smartTagPr/><w:r><w:t>Oslo</w:t></w:r></w:smartTag>)",
        QStringLiteral("Oslo"));
    row("simple field", R"(<w:fldSimple w:instr=" PAGE "><w:r><w:t>3</w:t></w:r></w:fldSimple>)",
        QStringLiteral("3"));
    row("complex field", "<w:r><w:t>Page </w:t></w:r>" + kComplexField, QStringLiteral("Page 3"));
    row("field code: a break, a tab and text in it are not read", kBreakInFieldCode, QStringLiteral("Note"));
    row("field code: text in the begin run",
        R"(<w:r><w:fldChar w:fldCharType="begin"/><w:t>x</w:t><w:instrText> REF a </w:instrText><w:tab/><w:fldChar w:fldCharType="separate"/><w:t>ref</w:t><w:fldChar w:fldCharType="end"/><w:t>!</w:t></w:r>)",
        QStringLiteral("ref!"));
    row("field code: a nested field's result inside it",
        R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> IF </w:instrText></w:r><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> PAGE </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>1</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r><w:r><w:instrText> = 1 "yes" </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>yes</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>)",
        QStringLiteral("yes"));
    row("inserted",
        R"(<w:ins w:id="1" w:author="a" w:date="2024-01-01T00:00:00Z"><w:r><w:t>new</w:t></w:r></w:ins>)",
        QStringLiteral("new"));
    row("deleted",
        R"(<w:r><w:t>kept</w:t></w:r><w:del w:id="2" w:author="a"><w:r><w:delText>gone</w:delText></w:r></w:del>)",
        QStringLiteral("kept"));
    row("moved",
        R"(<w:moveFrom w:id="3" w:author="a"><w:r><w:t>old</w:t></w:r></w:moveFrom><w:moveTo w:id="4" w:author="a"><w:r><w:t>new</w:t></w:r></w:moveTo>)",
        QStringLiteral("new"));
    row("custom XML",
        R"(<w:customXml w:element="name"><w:customXmlPr/><w:r><w:t>Ann</w:t></w:r></w:customXml>)",
        QStringLiteral("Ann"));
    row("inline content control",
        R"(<w:sdt><w:sdtPr><w:alias w:val="Name"/><w:rPr><w:b/></w:rPr></w:sdtPr><w:sdtEndPr><w:rPr><w:b/></w:rPr></w:sdtEndPr><w:sdtContent><w:r><w:t>Bob</w:t></w:r></w:sdtContent></w:sdt>)",
        QStringLiteral("Bob"));
    row("nested containers",
        R"(<w:ins w:id="1" w:author="a"><w:hyperlink r:id="rId1"><w:smartTag w:element="x"><w:r><w:t>deep</w:t></w:r></w:smartTag></w:hyperlink></w:ins>)",
        QStringLiteral("deep"));
    row("bidirectional", R"(<w:dir w:val="rtl"><w:r><w:t>abc</w:t></w:r></w:dir>)", QStringLiteral("abc"));
    row("ruby", kRuby, QStringLiteral("汉"));
    row("text box in a drawing",
        "<w:r><w:t>a</w:t></w:r><w:r>" + kAnchoredTextBox + "</w:r><w:r><w:t>b</w:t></w:r>",
        QStringLiteral("ab"));
    row("VML text box",
        "<w:r><w:pict><v:shape><v:textbox><w:txbxContent><w:p><w:r><w:t>boxed</w:t></w:r></w:p></"
        "w:txbxContent></"
        "v:textbox></v:shape></w:pict></w:r>",
        QString());
    row("image", "<w:r><w:t>a</w:t>" + kInlineImage + "<w:t>b</w:t></w:r>", QStringLiteral("ab"));
    row("math", "<w:r><w:t>x = </w:t></w:r><m:oMath><m:r><m:t>y</m:t></m:r></m:oMath>",
        QStringLiteral("x = "));
    row("symbol", R"(<w:r><w:t>a</w:t><w:sym w:font="Wingdings" w:char="F04A"/></w:r>)", QStringLiteral("a"));
    row("note and comment references",
        R"(<w:r><w:t>a</w:t></w:r><w:r><w:rPr><w:rStyle w:val="FootnoteReference"/></w:rPr><w:footnoteReference w:id="1"/></w:r><w:r><w:endnoteReference w:id="1"/></w:r><w:r><w:commentReference w:id="0"/></w:r>)",
        QStringLiteral("a"));
    row("paragraph properties",
        R"(<w:pPr><w:rPr><w:b/></w:rPr><w:sectPr><w:pgSz w:w="11906" w:h="16838"/></w:sectPr></w:pPr><w:r><w:t>a</w:t></w:r>)",
        QStringLiteral("a"));
    row("bookmarks and proofing marks",
        R"(<w:bookmarkStart w:id="0" w:name="b"/><w:r><w:t>a</w:t></w:r><w:proofErr w:type="spellStart"/><w:r><w:t>b</w:t></w:r><w:proofErr w:type="spellEnd"/><w:bookmarkEnd w:id="0"/>)",
        QStringLiteral("ab"));
    row("rendered page break", "<w:r><w:lastRenderedPageBreak/><w:t>a</w:t></w:r>", QStringLiteral("a"));
    row("foreign wrapper",
        R"(<w:r><w:t>a</w:t></w:r><x:wrap xmlns:x="urn:x"><w:r><w:t>b</w:t></w:r></x:wrap>)",
        QStringLiteral("a"));
    row("empty run", "<w:r><w:rPr><w:b/></w:rPr></w:r>", QString());
    row("empty paragraph", "", QString());
}

void TestDocument::readText()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, text);

    auto document = openDocument(fixture::paragraphDocument(content));
    QVERIFY(document);
    QCOMPARE(document->paragraphs().size(), 1);
    QCOMPARE(document->paragraphs().at(0).text(), text);
}

void TestDocument::setText_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("after");

    auto row = [](const char *name, const QByteArray &before, const QString &text, const QByteArray &after) {
        QTest::newRow(name) << before << text << after;
    };
    // Bilingual: the text begins with the current text; existing nodes stay, one run follows.
    row("append: one run",
        R"(<w:pPr><w:jc w:val="center"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>Hello</w:t></w:r>)",
        QStringLiteral("Hello\n你好"),
        R"(<w:pPr><w:jc w:val="center"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>Hello</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:br/><w:t>你好</w:t></w:r>)");
    row("append: properties of the first text run",
        R"(<w:r><w:rPr><w:noProof/></w:rPr><w:drawing/></w:r><w:r><w:rPr><w:i/></w:rPr><w:t>a</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>b</w:t></w:r>)",
        QStringLiteral("ab\nc"),
        R"(<w:r><w:rPr><w:noProof/></w:rPr><w:drawing/></w:r><w:r><w:rPr><w:i/></w:rPr><w:t>a</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>b</w:t></w:r><w:r><w:rPr><w:i/></w:rPr><w:br/><w:t>c</w:t></w:r>)");
    row("append: first text run inside a hyperlink",
        R"(<w:hyperlink r:id="rId1"><w:r><w:rPr><w:rStyle w:val="Hyperlink"/></w:rPr><w:t>link</w:t></w:r></w:hyperlink>)",
        QStringLiteral("link\nx"),
        R"(<w:hyperlink r:id="rId1"><w:r><w:rPr><w:rStyle w:val="Hyperlink"/></w:rPr><w:t>link</w:t></w:r></w:hyperlink><w:r><w:rPr><w:rStyle w:val="Hyperlink"/></w:rPr><w:br/><w:t>x</w:t></w:r>)");
    row("append: no revision marks copied",
        R"(<w:r><w:rPr><w:b/><w:rPrChange w:id="1" w:author="a"><w:rPr/></w:rPrChange></w:rPr><w:t>a</w:t></w:r>)",
        QStringLiteral("a\nb"),
        R"(<w:r><w:rPr><w:b/><w:rPrChange w:id="1" w:author="a"><w:rPr/></w:rPrChange></w:rPr><w:t>a</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:br/><w:t>b</w:t></w:r>)");
    row("append: empty paragraph takes the paragraph mark's properties",
        R"(<w:pPr><w:rPr><w:ins w:id="1" w:author="a"/><w:sz w:val="28"/></w:rPr></w:pPr>)",
        QStringLiteral("新"),
        R"(<w:pPr><w:rPr><w:ins w:id="1" w:author="a"/><w:sz w:val="28"/></w:rPr></w:pPr><w:r><w:rPr><w:sz w:val="28"/></w:rPr><w:t>新</w:t></w:r>)");
    row("append: tab and spaces", "<w:r><w:t>a</w:t></w:r>", QStringLiteral("a\tb c "),
        R"(<w:r><w:t>a</w:t></w:r><w:r><w:tab/><w:t xml:space="preserve">b c </w:t></w:r>)");
    row("append: exactly one line break after a field code that holds one", kBreakInFieldCode,
        QStringLiteral("Note\nNotiz"),
        kBreakInFieldCode + R"(<w:r><w:rPr><w:i/></w:rPr><w:br/><w:t>Notiz</w:t></w:r>)");
    row("same text: nothing changes", "<w:r><w:t>a</w:t></w:r>", QStringLiteral("a"),
        "<w:r><w:t>a</w:t></w:r>");

    // Single-language: the text replaces the whole text; objects stay where they are.
    row("replace: first run keeps its properties",
        "<w:r><w:rPr><w:b/></w:rPr><w:t>Hello</w:t></w:r><w:r><w:t> world</w:t></w:r>",
        QStringLiteral("你好"), "<w:r><w:rPr><w:b/></w:rPr><w:t>你好</w:t></w:r>");
    row("replace: after an image in the same run", "<w:r><w:drawing/><w:t>old</w:t></w:r>",
        QStringLiteral("new"), "<w:r><w:drawing/><w:t>new</w:t></w:r>");
    row("replace: text on both sides of an image", "<w:r><w:t>A</w:t><w:drawing/><w:t>B</w:t></w:r>",
        QStringLiteral("X"), "<w:r><w:t>X</w:t><w:drawing/></w:r>");
    row("replace: bookmarks stay",
        R"(<w:bookmarkStart w:id="0" w:name="b"/><w:r><w:t>a</w:t></w:r><w:bookmarkEnd w:id="0"/><w:r><w:t>b</w:t></w:r>)",
        QStringLiteral("X"),
        R"(<w:bookmarkStart w:id="0" w:name="b"/><w:r><w:t>X</w:t></w:r><w:bookmarkEnd w:id="0"/>)");
    row("replace: field structure stays, its result goes", "<w:r><w:t>Page </w:t></w:r>" + kComplexField,
        QStringLiteral("P"),
        R"(<w:r><w:t>P</w:t></w:r><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> PAGE </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>)");
    row("replace: text that starts in a field result goes before the field",
        R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> DATE </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>2024</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r><w:r><w:t> year</w:t></w:r>)",
        QStringLiteral("X"),
        R"(<w:r><w:rPr><w:b/></w:rPr><w:t>X</w:t></w:r><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> DATE </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>)");
    row("replace: text that starts in a simple field goes before it",
        R"(<w:fldSimple w:instr=" DATE "><w:r><w:t>2024</w:t></w:r></w:fldSimple><w:r><w:t> year</w:t></w:r>)",
        QStringLiteral("X"), R"(<w:r><w:t>X</w:t></w:r><w:fldSimple w:instr=" DATE "/>)");
    row("replace: into the first run outside field codes, which stay as they are", kBreakInFieldCode,
        QStringLiteral("Notiz"),
        R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> PAGE </w:instrText></w:r><w:r><w:br/></w:r><w:r><w:instrText xml:space="preserve"> \* MERGEFORMAT </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r><w:r><w:rPr><w:i/></w:rPr><w:t>Notiz</w:t></w:r>)");
    row("replace: hyperlink element stays",
        R"(<w:r><w:t>See </w:t></w:r><w:hyperlink r:id="rId1"><w:r><w:t>here</w:t></w:r></w:hyperlink>)",
        QStringLiteral("X"), R"(<w:r><w:t>X</w:t></w:r><w:hyperlink r:id="rId1"/>)");
    row("replace: text that starts in a hyperlink stays in it",
        R"(<w:hyperlink r:id="rId1"><w:r><w:t>here</w:t></w:r></w:hyperlink><w:r><w:t> too</w:t></w:r>)",
        QStringLiteral("X"), R"(<w:hyperlink r:id="rId1"><w:r><w:t>X</w:t></w:r></w:hyperlink>)");
    row("replace: deletions are not ours",
        R"(<w:del w:id="1" w:author="a"><w:r><w:delText>old</w:delText></w:r></w:del><w:r><w:t>a</w:t></w:r>)",
        QStringLiteral("b"),
        R"(<w:del w:id="1" w:author="a"><w:r><w:delText>old</w:delText></w:r></w:del><w:r><w:t>b</w:t></w:r>)");
    row("replace: page break stays", R"(<w:r><w:t>a</w:t><w:br w:type="page"/><w:t>b</w:t></w:r>)",
        QStringLiteral("X\nY"), R"(<w:r><w:t>X</w:t><w:br/><w:t>Y</w:t><w:br w:type="page"/></w:r>)");
    row("replace: note reference stays",
        R"(<w:r><w:t>a</w:t></w:r><w:r><w:footnoteReference w:id="1"/></w:r><w:r><w:t>b</w:t></w:r>)",
        QStringLiteral("X"), R"(<w:r><w:t>X</w:t></w:r><w:r><w:footnoteReference w:id="1"/></w:r>)");
    row("replace: with nothing", "<w:r><w:t>a</w:t><w:drawing/></w:r><w:r><w:t>b</w:t></w:r>", QString(),
        "<w:r><w:drawing/></w:r>");
    row("replace: tabs, breaks and spaces", "<w:r><w:t>a</w:t></w:r>", QStringLiteral(" x\ty\nz  w "),
        R"(<w:r><w:t xml:space="preserve"> x</w:t><w:tab/><w:t>y</w:t><w:br/><w:t xml:space="preserve">z  w </w:t></w:r>)");
    row("replace: ruby", kRuby, QStringLiteral("X"), "<w:r><w:t>X</w:t></w:r>");
    row("replace: empty text elements go too", "<w:r><w:t></w:t></w:r><w:r><w:t>a</w:t></w:r>",
        QStringLiteral("b"), "<w:r><w:t>b</w:t></w:r>");
    row("replace: inserted text",
        R"(<w:ins w:id="1" w:author="a"><w:r><w:t>a</w:t></w:r></w:ins><w:r><w:t>b</w:t></w:r>)",
        QStringLiteral("X"), R"(<w:ins w:id="1" w:author="a"><w:r><w:t>X</w:t></w:r></w:ins>)");
}

void TestDocument::setText()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, text);
    QFETCH(QByteArray, after);

    auto document = openDocument(fixture::paragraphDocument(before));
    QVERIFY(document);
    Paragraph p = document->paragraphs().at(0);
    p.setText(text);
    QCOMPARE(p.text(), text);

    const QStringList saved = fixture::bodyParagraphXml(saveAndRead(*document));
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.at(0), paragraphXml(after));
}

void TestDocument::objectsSurvive_data()
{
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("inline image") << "<w:r><w:t>Before </w:t></w:r><w:r>" + kInlineImage
            + "</w:r><w:r><w:t> after</w:t></w:r>";
    QTest::newRow("image inside a text run") << "<w:r><w:t>A</w:t>" + kInlineImage + "<w:t>B</w:t></w:r>";
    QTest::newRow("anchored text box") << "<w:r><w:t>A</w:t></w:r><w:r>" + kAnchoredTextBox + "</w:r>";
    QTest::newRow("VML picture") << QByteArray(
        R"(<w:r><w:t>A</w:t><w:pict><v:rect style="width:10pt;height:10pt"/></w:pict></w:r>)");
    QTest::newRow("embedded object") << QByteArray(
        R"(<w:r><w:t>A</w:t></w:r><w:r><w:object w:dxaOrig="1440" w:dyaOrig="960"><v:shape id="_x0000_i1025" style="width:72pt;height:48pt"/><o:OLEObject Type="Embed" ProgID="Package" ShapeID="_x0000_i1025" DrawAspect="Icon" ObjectID="_1" r:id="rId9"/></w:object></w:r><w:r><w:t>B</w:t></w:r>)");
    QTest::newRow("bookmarks") << QByteArray(
        R"(<w:bookmarkStart w:id="0" w:name="_Toc1"/><w:r><w:t>A</w:t></w:r><w:bookmarkEnd w:id="0"/><w:r><w:t>B</w:t></w:r>)");
    QTest::newRow("comment") << QByteArray(
        R"(<w:commentRangeStart w:id="0"/><w:r><w:t>A</w:t></w:r><w:commentRangeEnd w:id="0"/><w:r><w:rPr><w:rStyle w:val="CommentReference"/></w:rPr><w:commentReference w:id="0"/></w:r><w:r><w:t>B</w:t></w:r>)");
    QTest::newRow("footnote and endnote references") << QByteArray(
        R"(<w:r><w:t>A</w:t></w:r><w:r><w:rPr><w:vertAlign w:val="superscript"/></w:rPr><w:footnoteReference w:id="1"/></w:r><w:r><w:t>B</w:t><w:endnoteReference w:id="2"/></w:r>)");
    QTest::newRow("complex field") << "<w:r><w:t>Page </w:t></w:r>" + kComplexField
            + "<w:r><w:t> of 9</w:t></w:r>";
    QTest::newRow("simple field") << QByteArray(
        R"(<w:r><w:t>Page </w:t></w:r><w:fldSimple w:instr=" PAGE "><w:r><w:t>3</w:t></w:r></w:fldSimple>)");
    QTest::newRow("hyperlink") << QByteArray(
        R"(<w:r><w:t>See </w:t></w:r><w:hyperlink r:id="rId1" w:history="1"><w:r><w:t>here</w:t></w:r></w:hyperlink><w:r><w:t>.</w:t></w:r>)");
    QTest::newRow("inline content control") << QByteArray(
        R"(<w:r><w:t>Name: </w:t></w:r><w:sdt><w:sdtPr><w:alias w:val="Name"/><w:id w:val="7"/></w:sdtPr><w:sdtContent><w:r><w:t>Bob</w:t></w:r></w:sdtContent></w:sdt>)");
    QTest::newRow("section properties") << QByteArray(
        R"(<w:pPr><w:pStyle w:val="Normal"/><w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:cols w:space="720"/></w:sectPr></w:pPr><w:r><w:t>A</w:t></w:r>)");
    QTest::newRow("page and column breaks") << QByteArray(
        R"(<w:r><w:t>A</w:t><w:br w:type="page"/></w:r><w:r><w:br w:type="column"/><w:t>B</w:t></w:r>)");
    QTest::newRow("symbol") << QByteArray(
        R"(<w:r><w:t>A</w:t><w:sym w:font="Wingdings" w:char="F04A"/></w:r>)");
    QTest::newRow("math") << QByteArray(
        "<w:r><w:t>x = </w:t></w:r><m:oMath><m:r><m:t>y</m:t></m:r></m:oMath><w:r><w:t>.</w:t></w:r>");
    QTest::newRow("tracked deletion") << QByteArray(
        R"(<w:r><w:t>A</w:t></w:r><w:del w:id="1" w:author="a"><w:r><w:delText>gone</w:delText></w:r></w:del>)");
    QTest::newRow("permission range") << QByteArray(
        R"(<w:permStart w:id="1" w:edGrp="everyone"/><w:r><w:t>A</w:t></w:r><w:permEnd w:id="1"/>)");
}

void TestDocument::objectsSurvive()
{
    QFETCH(QByteArray, content);
    const QStringList before = objectSignature(paragraphXml(content));
    QVERIFY(!before.isEmpty());

    // Bilingual: the paragraph as it was, then one new run.
    {
        auto document = openDocument(fixture::paragraphDocument(content));
        QVERIFY(document);
        Paragraph p = document->paragraphs().at(0);
        const QString text = p.text() + QStringLiteral("\n译文");
        p.setText(text);
        const QStringList saved = fixture::bodyParagraphXml(saveAndRead(*document));
        QCOMPARE(saved.size(), 1);
        QVERIFY2(saved.at(0).startsWith(paragraphXml(content).chopped(6)), qPrintable(saved.at(0)));
        QCOMPARE(objectSignature(saved.at(0)), before);
    }
    // Single-language: only text goes.
    {
        auto document = openDocument(fixture::paragraphDocument(content));
        QVERIFY(document);
        document->paragraphs()[0].setText(QStringLiteral("译文"));
        const QByteArray xml = saveAndRead(*document);
        const QStringList saved = fixture::bodyParagraphXml(xml);
        QCOMPARE(saved.size(), 1);
        QCOMPARE(objectSignature(saved.at(0)), before);
        ooxml::Error error;
        auto reopened = Document::open(writeDocument(xml), &error);
        QVERIFY2(reopened, qPrintable(error.code()));
        QCOMPARE(reopened->paragraphs().at(0).text(), QStringLiteral("译文"));
    }
}

void TestDocument::forbiddenCharacters()
{
    auto document = openDocument(fixture::paragraphDocument("<w:r><w:t>x</w:t></w:r>"));
    QVERIFY(document);
    QString dirty = QStringLiteral("a");
    dirty += QChar(0x01) + QStringLiteral("b") + QChar(0x0B) + QStringLiteral("c") + QChar(0x1F);
    dirty += QChar(0xFFFE) + QStringLiteral("d") + QChar(0xD800) + QStringLiteral("e") + QChar(0xDC00);
    dirty += QStringLiteral("f😀") + QChar(0xFFFF) + QChar(0x00);
    const QString clean = QStringLiteral("abcdef😀");

    QList<Paragraph> paragraphs = document->paragraphs();
    paragraphs[0].setText(dirty);
    QCOMPARE(paragraphs[0].text(), clean);
    // The bilingual form compares with the text as it will be stored.
    paragraphs[0].setText(clean + QChar(0x02) + QStringLiteral("\ng"));
    QCOMPARE(paragraphs[0].text(), clean + QStringLiteral("\ng"));

    const QByteArray xml = saveAndRead(*document);
    QVERIFY(!xml.contains("&#"));
    pugi::xml_document parsed;
    QVERIFY(parsed.load_buffer(xml.constData(), static_cast<size_t>(xml.size())));
    ooxml::Error error;
    auto reopened = Document::open(writeDocument(xml), &error);
    QVERIFY2(reopened, qPrintable(error.code()));
    QCOMPARE(reopened->paragraphs().at(0).text(), clean + QStringLiteral("\ng"));
}

void TestDocument::whitespace_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");

    QTest::newRow("leading spaces") << QStringLiteral("  lead") << QStringLiteral("  lead");
    QTest::newRow("trailing spaces") << QStringLiteral("trail  ") << QStringLiteral("trail  ");
    QTest::newRow("inner spaces") << QStringLiteral("a   b") << QStringLiteral("a   b");
    QTest::newRow("one space") << QStringLiteral(" ") << QStringLiteral(" ");
    QTest::newRow("tab only") << QStringLiteral("\t") << QStringLiteral("\t");
    QTest::newRow("spaces around a tab") << QStringLiteral(" \t ") << QStringLiteral(" \t ");
    QTest::newRow("line feeds only") << QStringLiteral("\n\n") << QStringLiteral("\n\n");
    QTest::newRow("space before a line feed") << QStringLiteral("a \n b") << QStringLiteral("a \n b");
    QTest::newRow("ideographic and no-break spaces")
        << QStringLiteral("\u3000全角\u00A0") << QStringLiteral("\u3000全角\u00A0");
    QTest::newRow("CR LF") << QStringLiteral("a\r\nb") << QStringLiteral("a\nb");
    QTest::newRow("lone CR") << QStringLiteral("a\rb") << QStringLiteral("a\nb");
}

void TestDocument::whitespace()
{
    QFETCH(QString, text);
    QFETCH(QString, stored);

    auto document = openDocument(fixture::paragraphDocument("<w:r><w:t>x</w:t></w:r>"));
    QVERIFY(document);
    document->paragraphs()[0].setText(text);
    QCOMPARE(document->paragraphs().at(0).text(), stored);
    ooxml::Error error;
    auto reopened = Document::open(writeDocument(saveAndRead(*document)), &error);
    QVERIFY2(reopened, qPrintable(error.code()));
    QCOMPARE(reopened->paragraphs().at(0).text(), stored);
}

void TestDocument::handlesStayValid()
{
    const QByteArray table = "<w:tbl><w:tblPr/><w:tblGrid><w:gridCol/><w:gridCol/></w:tblGrid>"
                             "<w:tr><w:tc><w:p><w:r><w:t>c00</w:t></w:r></w:p></w:tc>"
                             "<w:tc><w:p><w:r><w:t>c01</w:t></w:r></w:p><w:p/></w:tc></w:tr>"
                             "<w:tr><w:tc><w:p><w:r><w:t>c10</w:t></w:r></w:p></w:tc>"
                             "<w:tc><w:p><w:r><w:t>c11</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
    auto document = openDocument(fixture::documentXml("<w:p><w:r><w:t>zero</w:t></w:r></w:p>" + table
        + "<w:p><w:r><w:t>one</w:t></w:r></w:p>"
          "<w:p><w:r><w:t>two</w:t></w:r></w:p>"));
    QVERIFY(document);
    const QList<Paragraph> body = document->paragraphs();
    QCOMPARE(body.size(), 3);
    const Paragraph c01 = document->tables().at(0).rows().at(0).cells().at(1).paragraphs().at(0);

    Paragraph(body.at(1)).setText(QStringLiteral("一"));
    Paragraph(body.at(0)).setText(QStringLiteral("zero\n零"));
    Paragraph(c01).setText(QStringLiteral("c01\n单元格"));
    document->tables().at(0).rows().at(1).cells().at(0).paragraphs()[0].setText(QStringLiteral("表"));

    QCOMPARE(body.at(0).text(), QStringLiteral("zero\n零"));
    QCOMPARE(body.at(1).text(), QStringLiteral("一"));
    QCOMPARE(body.at(2).text(), QStringLiteral("two"));
    QCOMPARE(c01.text(), QStringLiteral("c01\n单元格"));

    // Positions and counts are as before.
    const QList<Paragraph> again = document->paragraphs();
    QCOMPARE(again.size(), 3);
    QCOMPARE(again.at(1).text(), QStringLiteral("一"));
    QCOMPARE(document->tables().size(), 1);
    QCOMPARE(document->tables().at(0).rows().size(), 2);
    QCOMPARE(document->tables().at(0).rows().at(0).cells().at(1).paragraphs().size(), 2);
    QCOMPARE(
        document->tables().at(0).rows().at(1).cells().at(0).paragraphs().at(0).text(), QStringLiteral("表"));

    ooxml::Error error;
    auto reopened = Document::open(writeDocument(saveAndRead(*document)), &error);
    QVERIFY2(reopened, qPrintable(error.code()));
    QStringList texts;
    for (const Paragraph &p : reopened->paragraphs())
        texts << p.text();
    QCOMPARE(texts, QStringList({ QStringLiteral("zero\n零"), QStringLiteral("一"), QStringLiteral("two") }));
    QCOMPARE(reopened->tables().at(0).rows().at(0).cells().at(1).paragraphs().at(0).text(),
        QStringLiteral("c01\n单元格"));
}

void TestDocument::largeDocument()
{
    // A main part of several MiB is deflated in many chunks on several threads.
    QByteArray body;
    QStringList texts;
    quint64 state = 7;
    for (int i = 0; i < 10000; ++i) {
        QString text;
        for (int w = 0; w < 12; ++w) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            text += QString::number(state >> 40, 36) + (w % 3 ? QStringLiteral(" ") : QStringLiteral("，"));
        }
        texts << text;
        // Separate appends: += of a concatenation reserves the exact size, and copies the whole.
        body += "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>";
        body += text.toUtf8();
        body += "</w:t></w:r></w:p>";
    }
    auto document = openDocument(fixture::documentXml(body));
    QVERIFY(document);
    QList<Paragraph> paragraphs = document->paragraphs();
    QCOMPARE(paragraphs.size(), texts.size());
    for (int i = 0; i < paragraphs.size(); ++i) {
        texts[i] = i % 2 ? texts[i] + QStringLiteral("\n译文 ") + QString::number(i)
                         : QStringLiteral("替换 %1").arg(i);
        paragraphs[i].setText(texts[i]);
    }
    const QByteArray xml = saveAndRead(*document);
    QVERIFY(xml.size() > 1024 * 1024);
    ooxml::Error error;
    auto reopened = Document::open(writeDocument(xml), &error);
    QVERIFY2(reopened, qPrintable(error.code()));
    QStringList read;
    for (const Paragraph &p : reopened->paragraphs())
        read << p.text();
    QCOMPARE(read, texts);
}

void TestDocument::deepNesting()
{
    // Hostile nesting must not exhaust the stack: the layer walks the tree without recursion.
    const int depth = 100000;
    QByteArray body;
    for (int i = 0; i < depth; ++i)
        body += "<w:sdt><w:sdtContent>";
    body += "<w:p><w:r><w:t>deep block</w:t></w:r></w:p>";
    for (int i = 0; i < depth; ++i)
        body += "</w:sdtContent></w:sdt>";
    body += "<w:p>";
    for (int i = 0; i < depth; ++i)
        body += "<w:hyperlink>";
    body += "<w:r><w:t>deep run</w:t></w:r>";
    for (int i = 0; i < depth; ++i)
        body += "</w:hyperlink>";
    body += "</w:p>";

    auto document = openDocument(fixture::documentXml(body));
    QVERIFY(document);
    QList<Paragraph> paragraphs = document->paragraphs();
    QCOMPARE(paragraphs.size(), 2);
    QCOMPARE(paragraphs.at(0).text(), QStringLiteral("deep block"));
    QCOMPARE(paragraphs.at(1).text(), QStringLiteral("deep run"));
    paragraphs[0].setText(QStringLiteral("deep block\n深"));
    paragraphs[1].setText(QStringLiteral("替换"));
    ooxml::Error error;
    auto reopened = Document::open(writeDocument(saveAndRead(*document)), &error);
    QVERIFY2(reopened, qPrintable(error.code()));
    QCOMPARE(reopened->paragraphs().at(0).text(), QStringLiteral("deep block\n深"));
    QCOMPARE(reopened->paragraphs().at(1).text(), QStringLiteral("替换"));

    // Stories too: a text box under deep markup is found, and tables nested past any real
    // document's depth are named as skipped instead of walked.
    QByteArray stories;
    for (int i = 0; i < 1000; ++i)
        stories += "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell</w:t></w:r></w:p>";
    for (int i = 0; i < 1000; ++i)
        stories += "<w:p/></w:tc></w:tr></w:tbl>";
    stories += "<w:p>";
    for (int i = 0; i < depth; ++i)
        stories += "<w:hyperlink>";
    stories += "<w:r><w:pict><v:shape><v:textbox><w:txbxContent><w:p><w:r><w:t>boxed</w:t></w:r></w:p>"
               "</w:txbxContent></v:textbox></v:shape></w:pict></w:r>";
    for (int i = 0; i < depth; ++i)
        stories += "</w:hyperlink>";
    stories += "</w:p>";
    auto deep = openDocument(fixture::documentXml(stories));
    QVERIFY(deep);
    QList<ooxml::SkippedPart> skipped;
    const QList<ooxml::StoryParagraph> list = deep->storyParagraphs(&skipped);
    QCOMPARE(skippedLines(skipped),
        QStringList { skippedLine(QStringLiteral("word/document.xml"), "nested-too-deep") });
    int cells = 0;
    for (const ooxml::StoryParagraph &s : list)
        cells += s.kind == ooxml::StoryKind::Tables && s.paragraph.text() == QLatin1String("cell");
    QVERIFY2(cells >= 32 && cells < 1000, qPrintable(QString::number(cells)));
    QCOMPARE(list.last().kind, ooxml::StoryKind::TextBoxes);
    QCOMPARE(list.last().paragraph.text(), QStringLiteral("boxed"));
}

void TestDocument::bodyBlocksInContentControls()
{
    auto p = [](const char *text) -> QByteArray {
        return QByteArray("<w:p><w:r><w:t>") + text + "</w:t></w:r></w:p>";
    };
    auto table = [&](const char *text) -> QByteArray {
        return QByteArray("<w:tbl><w:tr><w:tc>") + p(text) + "</w:tc></w:tr></w:tbl>";
    };
    const QByteArray body = p("a") + table("t0")
        + "<w:sdt><w:sdtPr><w:alias w:val=\"block\"/></w:sdtPr><w:sdtContent>" + p("b") + table("t1")
        + "</w:sdtContent></w:sdt>" + "<w:customXml w:element=\"x\"><w:customXmlPr/>" + p("c")
        + "<w:sdt><w:sdtContent>" + p("d") + "</w:sdtContent></w:sdt></w:customXml>" + "<w:p><w:r>"
        + kAnchoredTextBox + "</w:r></w:p>" + p("e");
    auto document = openDocument(fixture::documentXml(body));
    QVERIFY(document);

    QStringList texts;
    for (const Paragraph &paragraph : document->paragraphs())
        texts << paragraph.text();
    QCOMPARE(texts,
        QStringList({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
            QString(), QStringLiteral("e") }));
    QCOMPARE(document->tables().size(), 2);
    QCOMPARE(
        document->tables().at(0).rows().at(0).cells().at(0).paragraphs().at(0).text(), QStringLiteral("t0"));
    QCOMPARE(
        document->tables().at(1).rows().at(0).cells().at(0).paragraphs().at(0).text(), QStringLiteral("t1"));

    // Paragraphs in content controls are written like any other.
    document->paragraphs()[1].setText(QStringLiteral("b\nB"));
    ooxml::Error error;
    auto reopened = Document::open(writeDocument(saveAndRead(*document)), &error);
    QVERIFY2(reopened, qPrintable(error.code()));
    QCOMPARE(reopened->paragraphs().at(1).text(), QStringLiteral("b\nB"));
}

void TestDocument::tableCells()
{
    auto p = [](const char *text) -> QByteArray {
        return QByteArray("<w:p><w:r><w:t>") + text + "</w:t></w:r></w:p>";
    };
    const QByteArray nested = "<w:tbl><w:tr><w:tc>" + p("inner") + "</w:tc></w:tr></w:tbl>";
    const QByteArray table = "<w:tbl><w:tblGrid><w:gridCol/><w:gridCol/><w:gridCol/></w:tblGrid>"
                             // A cell spanning two columns, and a cell that starts a vertical merge.
                             "<w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr>"
        + p("wide") + "</w:tc><w:tc><w:tcPr><w:vMerge w:val=\"restart\"/></w:tcPr>" + p("tall")
        + "</w:tc></w:tr>"
          // A nested table between the cell's own paragraphs; the merged cell continues.
          "<w:tr><w:tc>"
        + p("before") + nested + p("after") + "</w:tc><w:tc>" + p("mid")
        + "</w:tc><w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc></w:tr>"
          // A row inside a row-level content control, with a cell inside a cell-level one and a
          // paragraph inside custom XML.
          "<w:sdt><w:sdtContent><w:tr><w:sdt><w:sdtContent><w:tc>"
        + p("x") + "</w:tc></w:sdtContent></w:sdt><w:tc><w:customXml w:element=\"y\">" + p("y")
        + "</w:customXml></w:tc></w:tr></w:sdtContent></w:sdt></w:tbl>";
    auto document = openDocument(fixture::documentXml(table));
    QVERIFY(document);
    QCOMPARE(document->tables().size(), 1);

    QStringList layout;
    for (const ooxml::Row &row : document->tables().at(0).rows()) {
        QStringList cells;
        for (const ooxml::Cell &cell : row.cells()) {
            QStringList texts;
            for (const Paragraph &paragraph : cell.paragraphs())
                texts << paragraph.text();
            cells << texts.join(QLatin1Char('+'));
        }
        layout << cells.join(QLatin1Char('|'));
    }
    QCOMPARE(layout,
        QStringList(
            { QStringLiteral("wide|tall"), QStringLiteral("before+after|mid|"), QStringLiteral("x|y") }));
}

void TestDocument::otherPrefixes_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QByteArray>("newRun");

    QTest::newRow("default namespace") << QByteArray(
        R"(<?xml version="1.0"?><document xmlns="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><body><p><r><rPr><b/></rPr><t>Hi</t></r></p></body></document>)")
                                       << QByteArray("<r><rPr><b/></rPr><br/><t>there</t></r>");
    QTest::newRow("ns0 prefix") << QByteArray(
        R"(<ns0:document xmlns:ns0="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><ns0:body><ns0:p><ns0:r><ns0:t>Hi</ns0:t></ns0:r></ns0:p></ns0:body></ns0:document>)")
                                << QByteArray("<ns0:r><ns0:br/><ns0:t>there</ns0:t></ns0:r>");
}

void TestDocument::otherPrefixes()
{
    QFETCH(QByteArray, xml);
    QFETCH(QByteArray, newRun);

    auto document = openDocument(xml);
    QVERIFY(document);
    QCOMPARE(document->paragraphs().size(), 1);
    QCOMPARE(document->paragraphs().at(0).text(), QStringLiteral("Hi"));
    document->paragraphs()[0].setText(QStringLiteral("Hi\nthere"));
    const QByteArray saved = saveAndRead(*document);
    QVERIFY2(saved.contains(newRun), saved.constData());
    ooxml::Error error;
    auto reopened = Document::open(writeDocument(saved), &error);
    QVERIFY2(reopened, qPrintable(error.code()));
    QCOMPARE(reopened->paragraphs().at(0).text(), QStringLiteral("Hi\nthere"));
}

void TestDocument::relationshipTargets_data()
{
    QTest::addColumn<QString>("source"); // the folder of the part the relationship is from
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("part"); // the entry name it stands for

    // clang-format off
    QTest::newRow("beside the source")     << "word/"_s  << "media/a.png"_s                << "word/media/a.png"_s;
    QTest::newRow("from the package")      << ""_s       << "word/document.xml"_s          << "word/document.xml"_s;
    QTest::newRow("up a folder")           << "word/"_s  << "../media/a.png"_s             << "media/a.png"_s;
    QTest::newRow("from the root")         << "word/"_s  << "/word/x.xml"_s                << "word/x.xml"_s;
    QTest::newRow("dot")                   << "word/"_s  << "./x.xml"_s                    << "word/x.xml"_s;
    QTest::newRow("dots inside")           << "word/"_s  << "media/../x/./y.xml"_s         << "word/x/y.xml"_s;
    QTest::newRow("percent-encoded space") << "word/"_s  << "media/my%20image.png"_s       << "word/media/my image.png"_s;
    QTest::newRow("space as it stands")    << "word/"_s  << "media/my image.png"_s         << "word/media/my image.png"_s;
    QTest::newRow("encoded UTF-8")         << "word/"_s  << "media/%E5%9B%BE.png"_s        << "word/media/图.png"_s;
    QTest::newRow("UTF-8 as it stands")    << "word/"_s  << "media/图.png"_s               << "word/media/图.png"_s;
    QTest::newRow("encoded percent")       << "word/"_s  << "a%25b.xml"_s                  << "word/a%b.xml"_s;
    QTest::newRow("climbs above the root") << "word/"_s  << "../../../x.xml"_s             << "x.xml"_s;
    QTest::newRow("deeper source")         << "word/glossary/"_s << "../styles.xml"_s      << "word/styles.xml"_s;
    QTest::newRow("source folder with %")  << "a%20b/"_s << "c.xml"_s                      << "a%20b/c.xml"_s;
    QTest::newRow("scheme")                << "word/"_s  << "http://example.com/a.png"_s   << "http://example.com/a.png"_s;
    QTest::newRow("file scheme")           << "word/"_s  << "file:///C:/a.docx"_s          << "file:///C:/a.docx"_s;
    QTest::newRow("empty")                 << "word/"_s  << ""_s                           << ""_s;
    // clang-format on
}

// A relationship's target names a part as a URI reference relative to its source part.
void TestDocument::relationshipTargets()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, part);

    QCOMPARE(
        QString::fromStdString(ooxml::opc::resolveTarget(source.toStdString(), target.toStdString())), part);
}

void TestDocument::mainPartFromRelationships()
{
    QList<fixture::Entry> entries
        = fixture::packageEntries(fixture::paragraphDocument("<w:r><w:t>main</w:t></w:r>"));
    for (fixture::Entry &e : entries) {
        if (e.name == "word/document.xml")
            e.name = "word/main.xml";
        e.data.replace("Target=\"word/document.xml\"", "Target=\"/word/main.xml\"");
        e.data.replace("/word/document.xml", "/word/main.xml");
    }
    const QString path = newPath();
    QVERIFY(fixture::writeZip(path, entries));
    ooxml::Error error;
    auto document = Document::open(path, &error);
    QVERIFY2(document, qPrintable(error.code()));
    QCOMPARE(document->paragraphs().at(0).text(), QStringLiteral("main"));
    document->paragraphs()[0].setText(QStringLiteral("main\n主"));
    const QString out = newPath();
    QVERIFY(document->save(out, &error));
    QVERIFY(fixture::readEntry(out, "word/main.xml").contains("主"));
}

void TestDocument::utf16Part()
{
    // XML may come in UTF-16; it is written back in UTF-16, with its byte-order mark.
    const QString xml = QString::fromUtf8(fixture::paragraphDocument("<w:r><w:t>你好</w:t></w:r>"))
                            .replace(QStringLiteral("UTF-8"), QStringLiteral("UTF-16"));
    QByteArray utf16("\xFF\xFE", 2);
    utf16.append(reinterpret_cast<const char *>(xml.utf16()), xml.size() * 2);
    auto document = openDocument(utf16);
    QVERIFY(document);
    QCOMPARE(document->paragraphs().at(0).text(), QStringLiteral("你好"));
    document->paragraphs()[0].setText(QStringLiteral("你好\nhello"));
    const QByteArray saved = saveAndRead(*document);
    QVERIFY(saved.startsWith(QByteArray("\xFF\xFE<\0", 4)));
    ooxml::Error error;
    auto reopened = Document::open(writeDocument(saved), &error);
    QVERIFY2(reopened, qPrintable(error.code()));
    QCOMPARE(reopened->paragraphs().at(0).text(), QStringLiteral("你好\nhello"));
}

void TestDocument::otherPartsAreCopiedRaw()
{
    // The fixture compresses its parts at levels 1, 3, 6 and 9 and stores the image: a part that
    // was inflated and deflated again would not keep its compressed bytes.
    const QString input = writeDocument(fixture::paragraphDocument("<w:r><w:t>a</w:t></w:r>"));
    ooxml::Error error;
    auto document = Document::open(input, &error);
    QVERIFY2(document, qPrintable(error.code()));
    document->paragraphs()[0].setText(QStringLiteral("a\nb"));
    const QString output = newPath();
    QVERIFY2(document->save(output, &error), qPrintable(error.code()));

    const QString difference = fixture::rawDifference(input, output, "word/document.xml");
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    // Saving twice gives the same file: the main part keeps its time stamp.
    const QString again = newPath();
    QVERIFY(document->save(again, &error));
    QFile a(output), b(again);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QVERIFY(a.readAll() == b.readAll());
}

void TestDocument::untouchedMarkupIsWrittenAsRead()
{
    // A byte-order mark, a declaration in single quotes, a comment, CR LF and indentation.
    const QByteArray xml
        = QByteArrayLiteral("\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\r\n"
                            "<!-- written by hand -->\r\n<w:document ")
        + QByteArray(fixture::kNamespaces)
        + ">\n  <w:body>\n    <w:p>\n      <w:r>\n        <w:t xml:space=\"preserve\"> one </w:t>\n      "
          "</w:r>\n"
          "    </w:p>\n    <w:p><w:r><w:t>two</w:t></w:r><?pi data?></w:p>\n    "
          "<w:p><w:r><w:t>three</w:t></w:r></w:p>\n"
          "  </w:body>\n</w:document>";
    auto document = openDocument(xml);
    QVERIFY(document);
    QCOMPARE(document->paragraphs().size(), 3);
    QCOMPARE(document->paragraphs().at(0).text(), QStringLiteral(" one "));
    QCOMPARE(saveAndRead(*document), xml);

    document->paragraphs()[1].setText(QStringLiteral("two\n二"));
    const QByteArray changed = saveAndRead(*document);
    const QByteArray expected = QByteArray(xml).replace("<w:t>two</w:t></w:r><?pi data?></w:p>",
        "<w:t>two</w:t></w:r><?pi data?><w:r><w:br/><w:t>二</w:t></w:r></w:p>");
    QCOMPARE(changed, expected);
}

void TestDocument::inputIsNeverWritten()
{
    const QString input = writeDocument(fixture::paragraphDocument("<w:r><w:t>a</w:t></w:r>"));
    QFile file(input);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    file.close();
    const QDateTime modified = QFileInfo(input).lastModified();

    ooxml::Error error;
    auto document = Document::open(input, &error);
    QVERIFY2(document, qPrintable(error.code()));
    document->paragraphs()[0].setText(QStringLiteral("b"));
    QVERIFY(document->save(newPath(), &error));

    ooxml::Error cause;
    QVERIFY(!document->save(input, &cause));
    QCOMPARE(cause.kind, ooxml::Error::Kind::OverwritesInput);
    const QString link = newPath();
    QVERIFY(QFile::link(input, link));
    QVERIFY(!document->save(link, &error));
    QCOMPARE(error.kind, Kind::OverwritesInput);

    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == original);
    QCOMPARE(QFileInfo(input).lastModified(), modified);
}

void TestDocument::failedSaveLeavesNoPartialFile()
{
    QString body;
    auto document = openDocument(fixture::paragraphDocument("<w:r><w:t>a</w:t></w:r>"));
    QVERIFY(document);
    ooxml::Error error;

    // No such folder.
    const QString missing = m_dir.filePath(QStringLiteral("no-such-folder/out.docx"));
    ooxml::Error cause;
    QVERIFY(!document->save(missing, &cause));
    QCOMPARE(cause.kind, ooxml::Error::Kind::FolderMissing);
    QVERIFY(!document->save(missing, &error));
    QCOMPARE(error.kind, Kind::FolderMissing);
    QVERIFY(!QFileInfo::exists(missing));

    // A folder of that name.
    QTemporaryDir folder;
    QVERIFY(!document->save(folder.path(), &cause));
    QCOMPARE(cause.kind, ooxml::Error::Kind::TargetIsFolder);
    QVERIFY(QFileInfo(folder.path()).isDir());

    // The disk fills up in the middle of writing over an existing file.
    QTemporaryDir target;
    const QString path = target.filePath(QStringLiteral("out.docx"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old content");
    }
    {
        const FileSizeLimit limit(512);
        QVERIFY(limit.ok());
        QVERIFY(!document->save(path, &error));
    }
    // A kind that says the file cannot be written.
    QVERIFY2(int(error.kind) >= int(Kind::FolderMissing), qPrintable(error.code()));
    QFile old(path);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old content"));
    QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden),
        QStringList({ QStringLiteral("out.docx") }));
}

void TestDocument::saveReplacesExistingFile()
{
    auto document = openDocument(fixture::paragraphDocument("<w:r><w:t>a</w:t></w:r>"));
    QVERIFY(document);
    QTemporaryDir target;
    const QString path = target.filePath(QStringLiteral("out.docx"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old content");
    }
    ooxml::Error error;
    document->paragraphs()[0].setText(QStringLiteral("a\nb"));
    QVERIFY2(document->save(path, &error), qPrintable(error.code()));
    QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden),
        QStringList({ QStringLiteral("out.docx") }));
    auto reopened = Document::open(path, &error);
    QVERIFY2(reopened, qPrintable(error.code()));
    QCOMPARE(reopened->paragraphs().at(0).text(), QStringLiteral("a\nb"));
}

void TestDocument::errorMessages_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");

    // The windows show these sentences as they stand: each is written out here, not taken from the
    // windows' words, so that a changed word fails.
    // clang-format off
    QTest::newRow("none")                 << Kind::None                   << QString() << QString()                 << QString();
    QTest::newRow("file missing")         << Kind::FileMissing            << QString() << "file-missing"_s            << "文件不存在"_s;
    QTest::newRow("folder")               << Kind::IsFolder               << QString() << "is-folder"_s               << "这是一个文件夹，不是 docx 文件"_s;
    QTest::newRow("not a regular file")   << Kind::NotRegularFile         << QString() << "not-regular-file"_s        << "这不是一个普通文件"_s;
    QTest::newRow("unreadable")           << Kind::Unreadable             << QString() << "unreadable"_s              << "无法读取文件"_s;
    QTest::newRow("empty")                << Kind::EmptyFile              << QString() << "empty-file"_s              << "文件是空的"_s;
    QTest::newRow("too large")            << Kind::FileTooLarge           << QString() << "file-too-large"_s          << "文件过大"_s;
    QTest::newRow("not a zip")            << Kind::NotZip                 << QString() << "not-zip"_s                 << "不是有效的 docx 文件"_s;
    QTest::newRow("damaged")              << Kind::Damaged                << QString() << "damaged"_s                 << "文件已损坏或不完整"_s;
    QTest::newRow("encrypted")            << Kind::Encrypted              << QString() << "encrypted"_s               << "文档受密码保护"_s;
    QTest::newRow("old .doc")             << Kind::LegacyDoc              << QString() << "legacy-doc"_s              << "这是旧版 Word（.doc）文件，请先另存为 .docx"_s;
    QTest::newRow("no main part")         << Kind::MissingMainPart        << QString() << "missing-main-part"_s       << "文档缺少 word/document.xml"_s;
    QTest::newRow("entry too large")      << Kind::EntryTooLarge          << QString() << "entry-too-large"_s         << "文档中的条目过大"_s;
    QTest::newRow("compression")          << Kind::UnsupportedCompression << QString() << "unsupported-compression"_s << "文档使用了不支持的压缩方式"_s;
    QTest::newRow("bad XML")              << Kind::BadXml                 << QString() << "bad-xml"_s                 << "文档内容不是有效的 XML"_s;
    QTest::newRow("DTD")                  << Kind::DoctypeDeclared        << QString() << "doctype-declared"_s        << "文档含有 DTD 声明（DOCTYPE），Word 不接受这样的文件"_s;
    QTest::newRow("Strict")               << Kind::StrictOoxml            << QString() << "strict-ooxml"_s            << "不支持 Strict OOXML 格式的文档"_s;
    QTest::newRow("not Word")             << Kind::NotWordDocument        << QString() << "not-word-document"_s       << "这不是 Word 文档"_s;
    QTest::newRow("not PowerPoint")       << Kind::NotPresentation        << QString() << "not-presentation"_s        << "这不是 PowerPoint 演示文稿"_s;
    QTest::newRow("not Excel")            << Kind::NotWorkbook            << QString() << "not-workbook"_s            << "这不是 Excel 工作簿"_s;
    QTest::newRow("part missing")         << Kind::PartMissing            << QString() << "part-missing"_s            << "文档中没有这个部件"_s;
    QTest::newRow("unexpected part")      << Kind::UnexpectedPart         << QString() << "unexpected-part"_s         << "部件的内容不是预期的类型"_s;
    QTest::newRow("cycle")                << Kind::RelationshipCycle      << QString() << "relationship-cycle"_s      << "关系指向主文档部件本身，形成循环"_s;
    QTest::newRow("too deep")             << Kind::NestedTooDeep          << QString() << "nested-too-deep"_s         << "表格或文本框嵌套过深，更深处的内容未列出"_s;
    QTest::newRow("memory")               << Kind::OutOfMemory            << QString() << "out-of-memory"_s           << "内存不足，无法处理文档"_s;
    QTest::newRow("no body")              << Kind::NoBody                 << QString() << "no-body"_s                 << "文档没有正文，无法生成左右对照版本"_s;
    QTest::newRow("unplaceable content")  << Kind::UnplaceableContent     << "w:altChunk"_s << "unplaceable-content"_s  << "正文含有无法放进表格的内容（w:altChunk），未生成左右对照版本"_s;
    QTest::newRow("overwrites the input") << Kind::OverwritesInput        << QString() << "overwrites-input"_s        << "不能覆盖原文件，请换一个保存位置"_s;
    QTest::newRow("pack failed")          << Kind::PackFailed             << QString() << "pack-failed"_s             << "无法生成文档"_s;
    QTest::newRow("folder missing")       << Kind::FolderMissing          << QString() << "folder-missing"_s          << "无法写入文件：文件夹不存在"_s;
    QTest::newRow("folder in the way")    << Kind::TargetIsFolder         << QString() << "target-is-folder"_s        << "无法写入文件：已有同名的文件夹"_s;
    QTest::newRow("link in the way")      << Kind::TargetIsLink           << QString() << "target-is-link"_s          << "无法写入文件：这个名字是一个符号链接，不会写到它指向的文件"_s;
    QTest::newRow("duplicate entry")      << Kind::DuplicateEntry         << "word/document.xml"_s << "duplicate-entry"_s << "文档中有两个同名的条目（word/document.xml），无法确定哪一个是真的"_s;
    QTest::newRow("invalid text")         << Kind::InvalidText            << "word/document.xml"_s << "invalid-text"_s << "文档部件 word/document.xml 含有不是有效 UTF-8 的文字"_s;
    QTest::newRow("no permission")        << Kind::NoPermission           << QString() << "no-permission"_s           << "无法写入文件：没有写入权限"_s;
    QTest::newRow("cannot create")        << Kind::CannotCreate           << "Read-only file system %2"_s << "cannot-create"_s << "无法写入文件：无法创建文件（Read-only file system %2）"_s;
    QTest::newRow("write failed")         << Kind::WriteFailed            << QString() << "write-failed"_s            << "无法写入文件：写入出错，磁盘可能已满"_s;
    // clang-format on
}

void TestDocument::errorMessages()
{
    QFETCH(Kind, kind);
    QFETCH(QString, detail);
    QFETCH(QString, code);
    QFETCH(QString, message);

    const ooxml::Error error(kind, detail);
    QCOMPARE(error.ok(), kind == Kind::None);
    QCOMPARE(engine::classic::documentErrorWords(error), message);
    QCOMPARE(batch::documentErrorWords(error), message);
    QCOMPARE(error.code(), code);
    if (kind != Kind::None) {
        QCOMPARE(batch::skippedPartWords({ QStringLiteral("word/footer1.xml"), error }),
            QStringLiteral("word/footer1.xml：") + message);
        QCOMPARE(batch::skippedPartWords({ QString(), error }), message);
    }
}

void TestDocument::badInput_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<Kind>("kind");

    auto file = [&](const QByteArray &bytes) -> QString {
        const QString path = newPath();
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        return path;
    };
    auto package = [&](const QList<fixture::Entry> &entries) -> QString {
        const QString path = newPath();
        return fixture::writeZip(path, entries) ? path : QString();
    };
    const QByteArray good = fixture::paragraphDocument("<w:r><w:t>Hello</w:t></w:r>");
    const QString corpus = QStringLiteral(TEST_CORPUS_DIR) + QLatin1Char('/');
    QTest::newRow("missing file") << m_dir.filePath(QStringLiteral("missing.docx")) << Kind::FileMissing;
    QTest::newRow("empty path") << QString() << Kind::FileMissing;
    QTest::newRow("folder") << m_dir.path() << Kind::IsFolder;
    QTest::newRow("device") << QStringLiteral("/dev/zero") << Kind::NotRegularFile;
    const QString fifo = m_dir.filePath(QStringLiteral("fifo.docx"));
    if (mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0)
        QTest::newRow("named pipe") << fifo << Kind::NotRegularFile;
    QTest::newRow("empty file") << file(QByteArray()) << Kind::EmptyFile;
    QTest::newRow("text file") << file("just some text\n") << Kind::NotZip;
    QTest::newRow("old .doc") << file(
        QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(2048, '\0'))
                              << Kind::LegacyDoc;
    QTest::newRow("password-protected (corpus)")
        << corpus + QStringLiteral("poi__test-data_document_bug53475-password-is-pass.docx")
        << Kind::Encrypted;
    QTest::newRow("truncated (corpus)")
        << corpus + QStringLiteral("poi__test-data_document_truncated62886.docx") << Kind::Damaged;
    QTest::newRow("Strict OOXML (corpus)")
        << corpus + QStringLiteral("mammoth.js__test_test-data_strict-format.docx") << Kind::StrictOoxml;

    const QString whole = fixture::writeDocx(newPath(), good);
    QFile wholeFile(whole);
    wholeFile.open(QIODevice::ReadOnly);
    const QByteArray wholeBytes = wholeFile.readAll();
    QTest::newRow("cut in half") << file(wholeBytes.left(wholeBytes.size() / 2)) << Kind::Damaged;

    QList<fixture::Entry> noMain = fixture::packageEntries(good);
    noMain.removeAt(2);
    QTest::newRow("no word/document.xml") << package(noMain) << Kind::MissingMainPart;
    QTest::newRow("malformed XML") << fixture::writeDocx(newPath(), "<w:document><w:body><w:p></w:body>")
                                   << Kind::BadXml;
    QTest::newRow("empty document.xml") << fixture::writeDocx(newPath(), QByteArray()) << Kind::BadXml;
    QTest::newRow("Strict OOXML") << fixture::writeDocx(newPath(),
        R"(<w:document xmlns:w="http://purl.oclc.org/ooxml/wordprocessingml/main"><w:body/></w:document>)")
                                  << Kind::StrictOoxml;
    QTest::newRow("spreadsheet") << fixture::writeDocx(
        newPath(), R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"/>)")
                                 << Kind::NotWordDocument;

    const QString huge = fixture::writeDocx(newPath(), good);
    fixture::patchUncompressedSize(huge, "word/document.xml", 0x40000000u);
    QTest::newRow("absurd entry size") << huge << Kind::EntryTooLarge;

    const QString imploded = fixture::writeDocx(newPath(), good);
    fixture::patchMethod(imploded, "word/document.xml", 6);
    QTest::newRow("unsupported compression") << imploded << Kind::UnsupportedCompression;

    // A stored main part with one byte changed: only its CRC tells.
    QList<fixture::Entry> stored = fixture::packageEntries(good);
    stored[2].level = 0;
    const QString storedPath = package(stored);
    QFile storedFile(storedPath);
    storedFile.open(QIODevice::ReadOnly);
    QByteArray storedBytes = storedFile.readAll();
    storedFile.close();
    storedBytes.replace("Hello", "Jello");
    QTest::newRow("CRC mismatch") << file(storedBytes) << Kind::Damaged;

    if (zip_encryption_method_supported(ZIP_EM_AES_256, 1)) {
        const QString encrypted = newPath();
        int code = 0;
        zip_t *archive = zip_open(QFile::encodeName(encrypted).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        zip_source_t *source
            = zip_source_buffer(archive, good.constData(), static_cast<zip_uint64_t>(good.size()), 0);
        const zip_int64_t index = zip_file_add(archive, "word/document.xml", source, 0);
        zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256, "secret");
        zip_close(archive);
        QTest::newRow("encrypted zip entry") << encrypted << Kind::Encrypted;
    }
}

void TestDocument::badInput()
{
    QFETCH(QString, path);
    QFETCH(Kind, kind);

    ooxml::Error error(Kind::None, QStringLiteral("unset"));
    const std::unique_ptr<Document> document = Document::open(path, &error);
    QVERIFY(!document);
    QCOMPARE(error.kind, kind);
    QVERIFY(error.detail.isEmpty());
    // A null error pointer is allowed.
    QVERIFY(!Document::open(path, static_cast<ooxml::Error *>(nullptr)));
}

void TestDocument::refusedPackages_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("detail");

    const QByteArray good = fixture::paragraphDocument("<w:r><w:t>Hello</w:t></w:r>");
    auto zipped = [&](const QList<fixture::Entry> &entries) -> QString {
        const QString path = newPath();
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(fixture::quirkyZip(entries, {}));
        return path;
    };
    // Two main parts: one reader takes the first, another the second.
    QList<fixture::Entry> twice = fixture::packageEntries(good);
    twice.append(
        fixture::Entry { "word/document.xml", fixture::paragraphDocument("<w:r><w:t>Other</w:t></w:r>") });
    QTest::newRow("main part twice") << zipped(twice) << Kind::DuplicateEntry
                                     << QStringLiteral("word/document.xml");
    // Part names are compared ignoring ASCII case, as OPC compares them.
    QList<fixture::Entry> cased = fixture::packageEntries(good);
    cased.append(fixture::Entry { "WORD/Styles.xml", "<x/>" });
    QTest::newRow("a part twice, in two cases")
        << zipped(cased) << Kind::DuplicateEntry << QStringLiteral("word/styles.xml");

    // Bytes that are no UTF-8: a stray continuation byte, a cut sequence, an encoded surrogate, an
    // overlong slash.
    const QList<QPair<const char *, QByteArray>> invalid { { "stray byte", "caf\xE9" },
        { "cut sequence", "\xE4\xB8" }, { "surrogate", "\xED\xA0\x80" }, { "overlong", "\xC0\xAF" } };
    for (const auto &bytes : invalid) {
        QTest::addRow("invalid UTF-8 in the text: %s", bytes.first)
            << fixture::writeDocx(
                   newPath(), fixture::paragraphDocument("<w:r><w:t>" + bytes.second + "</w:t></w:r>"))
            << Kind::InvalidText << QStringLiteral("word/document.xml");
    }
    QTest::newRow("invalid UTF-8 in an attribute")
        << fixture::writeDocx(
               newPath(), fixture::paragraphDocument("<w:r><w:t xml:space=\"\xFF\">a</w:t></w:r>"))
        << Kind::InvalidText << QStringLiteral("word/document.xml");
}

void TestDocument::refusedPackages()
{
    QFETCH(QString, path);
    QFETCH(Kind, kind);
    QFETCH(QString, detail);

    ooxml::Error error;
    QVERIFY(!Document::open(path, &error));
    QCOMPARE(error.kind, kind);
    QCOMPARE(error.detail, detail);
}

void TestDocument::invalidTextInAnotherPart()
{
    // The document opens; the footer is named as not read, and its bytes are copied as they stand.
    const QString path = newPath();
    QVERIFY(fixture::writeBodyWithFooter(path, fixture::paragraphs({ QStringLiteral("Hello") }),
        QByteArray(R"(<w:ftr xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
                   "<w:p><w:r><w:t>caf\xE9</w:t></w:r></w:p></w:ftr>")));
    ooxml::Error error;
    const std::unique_ptr<Document> document = Document::open(path, &error);
    QVERIFY(document);
    QList<ooxml::SkippedPart> skipped;
    const QList<ooxml::StoryParagraph> stories = document->storyParagraphs(&skipped);
    QCOMPARE(stories.size(), 1);
    QCOMPARE(skipped.size(), 1);
    QCOMPARE(skipped.at(0).error.kind, Kind::InvalidText);
    QVERIFY(skipped.at(0).name.startsWith(QStringLiteral("word/footer")));
    QCOMPARE(skipped.at(0).error.detail, skipped.at(0).name);
}

void TestDocument::saveRefusesALink_data()
{
    QTest::addColumn<bool>("dangling");
    QTest::newRow("link to a file") << false;
    QTest::newRow("dangling link") << true;
}

void TestDocument::saveRefusesALink()
{
    QFETCH(bool, dangling);
    auto document = openDocument(fixture::paragraphDocument("<w:r><w:t>a</w:t></w:r>"));
    QVERIFY(document);
    QTemporaryDir folder;
    const QString elsewhere = folder.filePath(QStringLiteral("elsewhere.txt"));
    if (!dangling) {
        QFile file(elsewhere);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("somebody's file");
    }
    const QString path = folder.filePath(QStringLiteral("out.docx"));
    QVERIFY(QFile::link(elsewhere, path));
    ooxml::Error error;
    QVERIFY(!document->save(path, &error));
    QCOMPARE(error.kind, Kind::TargetIsLink);
    // The link and what it points at are as they were; no temporary file is left.
    QVERIFY(QFileInfo(path).isSymLink());
    QCOMPARE(QFileInfo(path).symLinkTarget(), elsewhere);
    if (dangling) {
        QVERIFY(!QFileInfo::exists(elsewhere));
    } else {
        QFile file(elsewhere);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("somebody's file"));
    }
    QCOMPARE(
        QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), dangling ? 1 : 2);
}

void TestDocument::savedHashComesBeforeTheName()
{
    auto document = openDocument(fixture::paragraphDocument("<w:r><w:t>a</w:t></w:r>"));
    QVERIFY(document);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("out.docx"));
    QByteArray told;
    bool existedThen = true;
    ooxml::Error error;
    QVERIFY(document->save(path, &error, [&](const QByteArray &sha256) {
        told = sha256;
        existedThen = QFileInfo::exists(path);
    }));
    QVERIFY(!existedThen);
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(told, QCryptographicHash::hash(saved.readAll(), QCryptographicHash::Sha256));
}

void TestDocument::packageQuirks_data()
{
    // Each row expects what Word does with the package: open it (empty message) and show the text,
    // or refuse it.
    QTest::addColumn<QByteArray>("zip");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("text");

    const QList<fixture::Entry> entries
        = fixture::packageEntries(fixture::paragraphDocument("<w:r><w:t>original</w:t></w:r>"));
    auto row = [&](const char *name, const fixture::ZipQuirks &quirks, Kind kind,
                   const QList<fixture::Entry> &list) {
        QTest::newRow(name) << fixture::quirkyZip(list, quirks) << kind
                            << (kind == Kind::None ? QStringLiteral("original") : QString());
    };

    row("no quirk", {}, Kind::None, entries);
    fixture::ZipQuirks later;
    later.localTimeShift = 2;
    row("local times 2 s after the directory's", later, Kind::None, entries);
    later.localTimeShift = 4;
    row("local times 4 s after the directory's", later, Kind::None, entries);
    fixture::ZipQuirks trailing;
    trailing.trailing = "\n";
    row("line feed after the end record", trailing, Kind::None, entries);
    trailing.trailing = QByteArray(300, '\0');
    row("zeros after the end record", trailing, Kind::None, entries);

    // Word and LibreOffice go by the stored names and show the original text.
    QList<fixture::Entry> swapped = entries;
    swapped.append({ "word/other.xml", fixture::paragraphDocument("<w:r><w:t>wrong</w:t></w:r>"), 6 });
    fixture::ZipQuirks unicode;
    unicode.unicodePaths
        = { { "word/document.xml", "word/other.xml" }, { "word/other.xml", "word/document.xml" } };
    row("Unicode Path fields swap two names", unicode, Kind::None, swapped);
    fixture::ZipQuirks renamed;
    renamed.unicodePaths = { { "word/document.xml", "word/文档.xml" } };
    row("Unicode Path field renames the main part", renamed, Kind::None, entries);

    QList<fixture::Entry> withDtd = entries;
    withDtd[2].data = fixture::documentXml("<w:p><w:r><w:t>&x;</w:t></w:r></w:p>")
                          .replace("<w:document",
                              "<!DOCTYPE w:document [<!ENTITY x SYSTEM "
                              "\"http://127.0.0.1:9/x\">]>\r\n<w:document");
    row("DTD with an external entity", {}, Kind::DoctypeDeclared, withDtd);
    withDtd[2].data
        = fixture::documentXml("<w:p><w:r><w:t>&x;</w:t></w:r></w:p>")
              .replace("<w:document", "<!DOCTYPE w:document [<!ENTITY x \"internal\">]><w:document");
    row("DTD with an internal entity", {}, Kind::DoctypeDeclared, withDtd);

    // A file cut short whose directory survived: an entry's local header is not where it says.
    QByteArray lost = fixture::quirkyZip(entries, {});
    const int main = lost.indexOf("word/document.xml") - 30;
    lost.replace(main, 4, "\0\0\0\0");
    QTest::newRow("local header missing") << lost << Kind::Damaged << QString();
    QByteArray cut = fixture::quirkyZip(entries, {});
    QTest::newRow("cut before the end record") << cut.left(cut.size() - 10) << Kind::Damaged << QString();
}

void TestDocument::packageQuirks()
{
    QFETCH(QByteArray, zip);
    QFETCH(Kind, kind);
    QFETCH(QString, text);

    const QString input = newPath();
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(zip) == zip.size());
    file.close();

    ooxml::Error error;
    auto document = Document::open(input, &error);
    QCOMPARE(error.kind, kind);
    if (kind != Kind::None) {
        QVERIFY(!document);
        return;
    }
    QVERIFY(document);
    QCOMPARE(document->paragraphs().size(), 1);
    QCOMPARE(document->paragraphs().at(0).text(), text);
    document->paragraphs()[0].setText(text + QStringLiteral("\n译文"));
    const QString output = newPath();
    QVERIFY2(document->save(output, &error), qPrintable(error.code()));

    // Every entry keeps its stored name and every other entry its bytes; the translation went into
    // the part that was read.
    QCOMPARE(fixture::storedNames(output), fixture::storedNames(input));
    const QString difference = fixture::rawDifference(input, output, "word/document.xml");
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    auto reopened = Document::open(output, &error);
    QVERIFY2(reopened, qPrintable(error.code()));
    QCOMPARE(reopened->paragraphs().at(0).text(), text + QStringLiteral("\n译文"));
}

namespace {

QString kindName(ooxml::StoryKind kind)
{
    switch (kind) {
    case ooxml::StoryKind::Body:
        return QStringLiteral("Body");
    case ooxml::StoryKind::Tables:
        return QStringLiteral("Tables");
    case ooxml::StoryKind::Headers:
        return QStringLiteral("Headers");
    case ooxml::StoryKind::Footers:
        return QStringLiteral("Footers");
    case ooxml::StoryKind::Footnotes:
        return QStringLiteral("Footnotes");
    case ooxml::StoryKind::Endnotes:
        return QStringLiteral("Endnotes");
    case ooxml::StoryKind::Comments:
        return QStringLiteral("Comments");
    case ooxml::StoryKind::TextBoxes:
        return QStringLiteral("TextBoxes");
    case ooxml::StoryKind::SmartArt:
        return QStringLiteral("SmartArt");
    case ooxml::StoryKind::Charts:
        return QStringLiteral("Charts");
    case ooxml::StoryKind::AltText:
        return QStringLiteral("AltText");
    case ooxml::StoryKind::Properties:
        return QStringLiteral("Properties");
    case ooxml::StoryKind::Slides:
        return QStringLiteral("Slides");
    case ooxml::StoryKind::Notes:
        return QStringLiteral("Notes");
    case ooxml::StoryKind::Masters:
        return QStringLiteral("Masters");
    case ooxml::StoryKind::Cells:
        return QStringLiteral("Cells");
    case ooxml::StoryKind::Validation:
        return QStringLiteral("Validation");
    case ooxml::StoryKind::SheetHeaders:
        return QStringLiteral("SheetHeaders");
    }
    return QString();
}

// "Kind+copies: text [field]" for each story paragraph that shows text.
QStringList describeStories(const Document &document, bool withBody, QList<ooxml::SkippedPart> *skipped)
{
    QStringList lines;
    for (const ooxml::StoryParagraph &s : document.storyParagraphs(skipped)) {
        const QString text = s.paragraph.text();
        if (text.isEmpty() || (!withBody && s.kind == ooxml::StoryKind::Body))
            continue;
        lines << kindName(s.kind)
                + (s.copies.isEmpty() ? QString() : QStringLiteral("+%1").arg(s.copies.size()))
                + QStringLiteral(": ") + text
                + (s.paragraph.onlyFieldResults() ? QStringLiteral(" [field]") : QString());
    }
    return lines;
}

QByteArray wordPart(const char *root, const QByteArray &content)
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<w:") + root
        + " " + QByteArray(fixture::kNamespaces) + ">" + content + "</w:" + root + ">";
}

QByteArray textParagraph(const QByteArray &text)
{
    return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

QByteArray table(const QList<QByteArray> &cells)
{
    QByteArray xml = "<w:tbl><w:tblGrid><w:gridCol w:w=\"2000\"/></w:tblGrid>";
    for (const QByteArray &cell : cells)
        xml += "<w:tr><w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/></w:tcPr>" + cell + "</w:tc></w:tr>";
    return xml + "</w:tbl>";
}

} // namespace

void TestDocument::stories_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("withBody");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("skipped");
    QTest::addColumn<QStringList>("rewritten");

    const QString corpus = QStringLiteral(TEST_CORPUS_DIR) + QLatin1Char('/');
    auto built = [&](const QByteArray &body, const QList<fixture::StoryPart> &parts) {
        const QString path = newPath();
        return fixture::writeZip(path, fixture::storyPackage(fixture::documentXml(body), parts)) ? path
                                                                                                 : QString();
    };
    const QString document = QStringLiteral("word/document.xml");

    QTest::newRow("comments (corpus)")
        << corpus + QStringLiteral("mammoth.js__test_test-data_comments.docx") << true
        << QStringList { QStringLiteral("Body: Ouch."),
               QStringLiteral("Comments: A tachyon walks into a bar."), QStringLiteral("Comments: Fin.") }
        << QStringList() << QStringList { document, QStringLiteral("word/comments.xml") };
    QTest::newRow("footnotes (corpus)")
        << corpus + QStringLiteral("mammoth.js__test_test-data_footnotes.docx") << true
        << QStringList { QStringLiteral("Body: Ouch."),
               QStringLiteral("Footnotes:  A tachyon walks into a bar."), QStringLiteral("Footnotes:  Fin.") }
        << QStringList() << QStringList { document, QStringLiteral("word/footnotes.xml") };
    QTest::newRow("text box in both forms (corpus)")
        << corpus + QStringLiteral("mammoth.js__test_test-data_text-box.docx") << true
        << QStringList { QStringLiteral("TextBoxes+1: Datum plane") } << QStringList()
        << QStringList { document };
    QTest::newRow("headers, footers and a table (corpus)")
        << corpus + QStringLiteral("python-docx__features_steps_test_files_blk-paras-and-tables.docx") << true
        << QStringList { QStringLiteral("Body: Lorem ipsum dolor sit amet, consectetur adipiscing elit."),
               QStringLiteral("Tables: Text before"), QStringLiteral("Tables: Table"),
               QStringLiteral("Tables: Between"), QStringLiteral("Tables: Text after"),
               QStringLiteral("Body: Donec semper facilisis metus finibus malesuada."),
               QStringLiteral("Headers: Left-side"), QStringLiteral("Headers: Right-side"),
               QStringLiteral("Footers: Copyright"), QStringLiteral("Footers: Page-number") }
        << QStringList()
        << QStringList { document, QStringLiteral("word/header1.xml"), QStringLiteral("word/footer1.xml") };
    QTest::newRow("every kind but comments (corpus)")
        << corpus
            + QStringLiteral(
                "tika__tika-parsers_tika-parsers-standard_tika-parsers-standard-modules_tika-parser-"
                "microsoft-module_src_test_resources_test-documents_testWORD_various.docx")
        << false
        << QStringList { QStringLiteral("TextBoxes+1: Here is a text box"),
               QStringLiteral("Tables: Row 1 Col 1"), QStringLiteral("Tables: Row 1 Col 2"),
               QStringLiteral("Tables: Row 1 Col 3"), QStringLiteral("Tables: Row 2 Col 1"),
               QStringLiteral("Tables: Row 2 Col 2"), QStringLiteral("Tables: Row 2 Col 3"),
               QStringLiteral("Headers: This is the header text."),
               QStringLiteral("Footers: This is the footer text."),
               QStringLiteral("Footnotes: \t This is a footnote."),
               QStringLiteral("Properties: Subject is here"),
               QStringLiteral("Properties: Keyword1 Keyword2") }
        << QStringList()
        << QStringList { QStringLiteral("word/footnotes.xml"), QStringLiteral("word/header1.xml"), document,
               QStringLiteral("word/footer1.xml"), QStringLiteral("docProps/core.xml") };

    // SmartArt: the data part's texts are listed, the drawing's shapes give the copies: by
    // position when a shape shows its point's paragraphs, by text when it shows more, and a shape
    // of no known point is listed on its own.
    const QList<fixture::DiagramPoint> points = { { "{P1}", { QStringLiteral("First item") } },
        { "{P2}", { QStringLiteral("Second item"), QStringLiteral("its detail") } },
        { "{P3}", { QStringLiteral("Parent") } }, { "{P4}", { QStringLiteral("Child") } } };
    const QList<QPair<QByteArray, QByteArray>> presentations
        = { { "{S1}", "{P1}" }, { "{S2}", "{P2}" }, { "{S3}", "{P3}" }, { "{B1}", "{P1}" } };
    const QList<fixture::DiagramPoint> shapes
        = { { "{B1}", {} }, { "{S1}", { QStringLiteral("First item") } },
              { "{S2}", { QStringLiteral("Second item"), QStringLiteral("its detail") } },
              { "{S3}", { QStringLiteral("Parent"), QStringLiteral("Child") } },
              { "{S9}", { QStringLiteral("Drawn only") } } };
    const QString data = QStringLiteral("word/diagrams/data1.xml");
    const QString drawing = QStringLiteral("word/diagrams/drawing1.xml");
    QTest::newRow("SmartArt in its data and its drawing")
        << built(textParagraph("body"),
               { { "diagramData", "diagrams/data1.xml",
                     fixture::diagramData(points, presentations, "rIdDr") },
                   { fixture::kDiagramDrawingType, "diagrams/drawing1.xml", fixture::diagramDrawing(shapes),
                       "rIdDr" } })
        << false
        << QStringList { QStringLiteral("SmartArt+1: First item"), QStringLiteral("SmartArt+1: Second item"),
               QStringLiteral("SmartArt+1: its detail"), QStringLiteral("SmartArt+1: Parent"),
               QStringLiteral("SmartArt+1: Child"), QStringLiteral("SmartArt: Drawn only") }
        << QStringList() << QStringList { document, data, drawing };
    QTest::newRow("SmartArt without its drawing") << built(textParagraph("body"),
        { { "diagramData", "diagrams/data1.xml", fixture::diagramData(points, presentations, "rIdDr") },
            { fixture::kDiagramDrawingType, "diagrams/drawing1.xml", QByteArray(), "rIdDr" } })
                                                  << false
                                                  << QStringList { QStringLiteral("SmartArt: First item"),
                                                         QStringLiteral("SmartArt: Second item"),
                                                         QStringLiteral("SmartArt: its detail"),
                                                         QStringLiteral("SmartArt: Parent"),
                                                         QStringLiteral("SmartArt: Child") }
                                                  << QStringList() << QStringList { document, data };
    QTest::newRow("SmartArt with a broken drawing")
        << built(textParagraph("body"),
               { { "diagramData", "diagrams/data1.xml", fixture::diagramData(points, {}, "rIdDr") },
                   { fixture::kDiagramDrawingType, "diagrams/drawing1.xml", "<dsp:drawing", "rIdDr" } })
        << false
        << QStringList { QStringLiteral("SmartArt: First item"), QStringLiteral("SmartArt: Second item"),
               QStringLiteral("SmartArt: its detail"), QStringLiteral("SmartArt: Parent"),
               QStringLiteral("SmartArt: Child") }
        << QStringList { skippedLine(drawing, "bad-xml") } << QStringList { document, data };

    const QString chart = QStringLiteral("word/charts/chart1.xml");
    QTest::newRow("chart: titles, series names and category labels")
        << built(textParagraph("body"),
               { { "chart", "charts/chart1.xml",
                   fixture::chart(QStringLiteral("Sales & costs"), QStringLiteral("Millions"),
                       { QStringLiteral("North"), QStringLiteral("South") },
                       { QStringLiteral("Spring"), QStringLiteral("2024") }) } })
        << false
        << QStringList { QStringLiteral("Charts: Sales & costs"), QStringLiteral("Charts: Millions"),
               QStringLiteral("Charts: North"), QStringLiteral("Charts: Spring"),
               QStringLiteral("Charts: 2024"), QStringLiteral("Charts: South"),
               QStringLiteral("Charts: Spring"), QStringLiteral("Charts: 2024") }
        << QStringList() << QStringList { document, chart };
    QTest::newRow("chart without caches or titles")
        << built(textParagraph("body"),
               { { "chart", "charts/chart1.xml", fixture::chart(QString(), QString(), {}, {}) } })
        << false << QStringList() << QStringList() << QStringList { document };
    QTest::newRow("chart part of another kind") << built(
        textParagraph("body"), { { "chart", "charts/chart1.xml", wordPart("hdr", textParagraph("x")) } })
                                                << false << QStringList()
                                                << QStringList { skippedLine(chart, "unexpected-part") }
                                                << QStringList { document };

    // Alternative text: a picture's description and title (Word writes the description into
    // pic:cNvPr too), an empty description, a VML shape's alt and an image's o:title.
    QByteArray described = kInlineImage;
    described.replace(R"(<wp:docPr id="1" name="Picture 1"/>)",
        R"(<wp:docPr id="1" name="Picture 1" descr="A red apple" title="Apple"/>)");
    described.replace(R"(<pic:cNvPr id="1" name="image1.png"/>)",
        R"(<pic:cNvPr id="1" name="image1.png" descr="A red apple"/>)");
    QByteArray undescribed = kInlineImage;
    undescribed.replace(R"(name="Picture 1"/>)", R"(name="Picture 1" descr=""/>)");
    const QByteArray vml
        = R"(<w:pict><v:shape id="s1" alt="An old shape" style="width:10pt;height:10pt"><v:imagedata r:id="rId2" o:title="An old picture"/></v:shape></w:pict>)";
    QTest::newRow("alternative text")
        << built("<w:p><w:r>" + described + "</w:r><w:r>" + undescribed + "</w:r><w:r>" + vml
                   + "</w:r><w:r><w:t>body</w:t></w:r></w:p>",
               {})
        << true
        << QStringList { QStringLiteral("Body: body"), QStringLiteral("AltText+1: A red apple"),
               QStringLiteral("AltText: Apple"), QStringLiteral("AltText: An old shape"),
               QStringLiteral("AltText: An old picture") }
        << QStringList() << QStringList { document };

    const QString core = QStringLiteral("docProps/core.xml");
    QTest::newRow("document properties") << built(textParagraph("body"),
        { { "core-properties", "docProps/core.xml",
            fixture::coreProperties(QStringLiteral("Annual report"), QStringLiteral("Finance"),
                QStringLiteral("money; year"), QStringLiteral("What the year brought")),
            QByteArray(), true } }) << false
                                         << QStringList { QStringLiteral("Properties: Annual report"),
                                                QStringLiteral("Properties: Finance"),
                                                QStringLiteral("Properties: money; year"),
                                                QStringLiteral("Properties: What the year brought") }
                                         << QStringList() << QStringList { document, core };
    QTest::newRow("document properties not well-formed") << built(textParagraph("body"),
        { { "core-properties", "docProps/core.xml", "<cp:coreProperties><dc:title>x", QByteArray(), true },
            { "chart", "charts/chart1.xml", fixture::chart(QStringLiteral("Kept"), QString(), {}, {}) } })
                                                         << false
                                                         << QStringList { QStringLiteral("Charts: Kept") }
                                                         << QStringList { skippedLine(core, "bad-xml") }
                                                         << QStringList { document, chart };
    QTest::newRow("document properties missing")
        << built(textParagraph("body"),
               { { "core-properties", "docProps/core.xml", QByteArray(), QByteArray(), true } })
        << true << QStringList { QStringLiteral("Body: body") }
        << QStringList { skippedLine(core, "part-missing") } << QStringList { document };

    QTest::newRow("chart (corpus)")
        << corpus + QStringLiteral("OpenXmlPowerTools__NewDocxDocuments_Chart.docx") << false
        << QStringList { QStringLiteral("Charts: Series 1"), QStringLiteral("Charts: Category 1"),
               QStringLiteral("Charts: Category 2"), QStringLiteral("Charts: Category 3"),
               QStringLiteral("Charts: Category 4"), QStringLiteral("Charts: Series 2"),
               QStringLiteral("Charts: Category 1"), QStringLiteral("Charts: Category 2"),
               QStringLiteral("Charts: Category 3"), QStringLiteral("Charts: Category 4"),
               QStringLiteral("Charts: Series 3"), QStringLiteral("Charts: Category 1"),
               QStringLiteral("Charts: Category 2"), QStringLiteral("Charts: Category 3"),
               QStringLiteral("Charts: Category 4") }
        << QStringList() << QStringList { chart };
    QTest::newRow("SmartArt (corpus)")
        << corpus + QStringLiteral("OpenXmlPowerTools__NewDocxDocuments_SmartArt.docx") << false
        << QStringList { QStringLiteral("SmartArt+1: Item 1"), QStringLiteral("SmartArt+1: Item 2"),
               QStringLiteral("SmartArt+1: Item 3") }
        << QStringList() << QStringList { data, drawing };

    QTest::newRow("text box in both forms") << built(
        "<w:p><w:r><w:t>a</w:t></w:r><w:r>" + kAnchoredTextBox + "</w:r><w:r><w:t>b</w:t></w:r></w:p>",
        {}) << true << QStringList { QStringLiteral("Body: ab"), QStringLiteral("TextBoxes+1: boxed") }
                                            << QStringList() << QStringList { document };
    QByteArray differing = kAnchoredTextBox;
    differing.replace("<w:p><w:r><w:t>boxed</w:t></w:r></w:p></w:txbxContent></wps:txbx>",
        textParagraph("new one") + textParagraph("new two") + "</w:txbxContent></wps:txbx>");
    QTest::newRow("forms that hold different paragraphs")
        << built("<w:p><w:r>" + differing + "</w:r></w:p>", {}) << true
        << QStringList { QStringLiteral("TextBoxes: new one"), QStringLiteral("TextBoxes: new two"),
               QStringLiteral("TextBoxes: boxed") }
        << QStringList() << QStringList { document };
    QTest::newRow("nested tables") << built(
        table({ textParagraph("a") + table({ textParagraph("b") + table({ textParagraph("c") }) + "<w:p/>" }),
            textParagraph("d") }),
        {}) << true
                                   << QStringList { QStringLiteral("Tables: a"), QStringLiteral("Tables: b"),
                                          QStringLiteral("Tables: c"), QStringLiteral("Tables: d") }
                                   << QStringList() << QStringList { document };

    const QByteArray sectionWithHeader
        = R"(<w:pPr><w:sectPr><w:headerReference w:type="default" r:id="rIdS1"/><w:footerReference w:type="default" r:id="rIdS2"/></w:sectPr></w:pPr>)";
    const QByteArray vmlBox = "<w:p><w:r><w:pict><v:shape><v:textbox><w:txbxContent>"
        + textParagraph("header box") + "</w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>";
    QTest::newRow("one header for three sections, with a table and a text box")
        << built("<w:p>" + sectionWithHeader + "<w:r><w:t>one</w:t></w:r></w:p><w:p>" + sectionWithHeader
                   + "<w:r><w:t>two</w:t></w:r></w:p><w:p>" + sectionWithHeader
                   + "<w:r><w:t>three</w:t></w:r></w:p>",
               { { "footer", "footer1.xml", wordPart("ftr", textParagraph("foot")) },
                   { "header", "header1.xml",
                       wordPart("hdr", textParagraph("head") + table({ textParagraph("cell") }) + vmlBox) } })
        << true
        << QStringList { QStringLiteral("Body: one"), QStringLiteral("Body: two"),
               QStringLiteral("Body: three"), QStringLiteral("Headers: head"),
               QStringLiteral("Headers: cell"), QStringLiteral("TextBoxes: header box"),
               QStringLiteral("Footers: foot") }
        << QStringList()
        << QStringList { document, QStringLiteral("word/footer1.xml"), QStringLiteral("word/header1.xml") };

    QTest::newRow("one header named three times")
        << built(textParagraph("text"),
               { { "header", "header1.xml", wordPart("hdr", textParagraph("head")) },
                   { "header", "./HEADER1.xml", QByteArray() },
                   { "footer", "../word/header1.xml", QByteArray() } })
        << true << QStringList { QStringLiteral("Body: text"), QStringLiteral("Headers: head") }
        << QStringList() << QStringList { document, QStringLiteral("word/header1.xml") };

    const QByteArray notes
        = R"(<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/><w:t>rule</w:t></w:r></w:p></w:footnote><w:footnote w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/><w:t>rule</w:t></w:r></w:p></w:footnote><w:footnote w:id="1">)"
        + textParagraph("a note") + "</w:footnote>";
    QTest::newRow("notes without their separators")
        << built(textParagraph("text"),
               { { "footnotes", "footnotes.xml", wordPart("footnotes", notes) },
                   { "endnotes", "endnotes.xml",
                       wordPart("endnotes",
                           "<w:endnote w:id=\"1\">" + textParagraph("an end note") + "</w:endnote>") },
                   { "comments", "comments.xml",
                       wordPart("comments",
                           "<w:comment w:id=\"0\" w:author=\"A\">" + textParagraph("a comment")
                               + "</w:comment>") } })
        << true
        << QStringList { QStringLiteral("Body: text"), QStringLiteral("Footnotes: a note"),
               QStringLiteral("Endnotes: an end note"), QStringLiteral("Comments: a comment") }
        << QStringList()
        << QStringList { document, QStringLiteral("word/footnotes.xml"), QStringLiteral("word/endnotes.xml"),
               QStringLiteral("word/comments.xml") };

    QTest::newRow("page numbers") << built(textParagraph("text"),
        { { "footer", "footer1.xml",
            wordPart("ftr",
                "<w:p><w:r><w:t xml:space=\"preserve\">Page </w:t></w:r>" + kComplexField + "</w:p><w:p>"
                    + kComplexField
                    + "</w:p><w:p><w:fldSimple w:instr=\" PAGE "
                      "\"><w:r><w:t>7</w:t></w:r></w:fldSimple></w:p>") } })
                                  << true
                                  << QStringList { QStringLiteral("Body: text"),
                                         QStringLiteral("Footers: Page 3"),
                                         QStringLiteral("Footers: 3 [field]"),
                                         QStringLiteral("Footers: 7 [field]") }
                                  << QStringList()
                                  << QStringList { document, QStringLiteral("word/footer1.xml") };

    QTest::newRow("parts that cannot be read")
        << built(textParagraph("text"),
               { { "header", "header1.xml", wordPart("hdr", textParagraph("good")) },
                   { "header", "header2.xml", QByteArray() },
                   { "header", "header3.xml", "<w:hdr><w:p></w:hdr>" },
                   { "footer", "../word/document.xml", QByteArray() },
                   { "footer", "footer1.xml",
                       wordPart("ftr", textParagraph("&x;"))
                           .replace("<w:ftr",
                               "<!DOCTYPE w:ftr [<!ENTITY x SYSTEM \"http://127.0.0.1:9/x\">]><w:ftr") },
                   { "comments", "comments.xml", wordPart("hdr", textParagraph("not comments")) } })
        << true << QStringList { QStringLiteral("Body: text"), QStringLiteral("Headers: good") }
        << QStringList { skippedLine(QStringLiteral("word/header2.xml"), "part-missing"),
               skippedLine(QStringLiteral("word/header3.xml"), "bad-xml"),
               skippedLine(QStringLiteral("word/document.xml"), "relationship-cycle"),
               skippedLine(QStringLiteral("word/footer1.xml"), "doctype-declared"),
               skippedLine(QStringLiteral("word/comments.xml"), "not-word-document") }
        << QStringList { document, QStringLiteral("word/header1.xml") };
}

void TestDocument::stories()
{
    QFETCH(QString, path);
    QFETCH(bool, withBody);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, skipped);
    QFETCH(QStringList, rewritten);

    ooxml::Error error;
    auto document = Document::open(path, &error);
    QVERIFY2(document, qPrintable(error.code()));
    QList<ooxml::SkippedPart> skippedNow = { { QStringLiteral("unset"), Kind::None } };
    QCOMPARE(describeStories(*document, withBody, &skippedNow), expected);
    QCOMPARE(skippedLines(skippedNow), skipped);

    // Every paragraph with text is set, in both forms; copies take the same text. Read back, each
    // reads as set, and each rewritten part keeps all its objects.
    for (const bool bilingual : { true, false }) {
        auto edited = Document::open(path, &error);
        QVERIFY2(edited, qPrintable(error.code()));
        QStringList written;
        int k = 0;
        for (ooxml::StoryParagraph &s : edited->storyParagraphs()) {
            const QString text = s.paragraph.text();
            if (text.isEmpty()) {
                written << text;
                continue;
            }
            const QString marker = QStringLiteral("【%1】").arg(k++);
            const QString now = bilingual ? text + QLatin1Char('\n') + marker : marker;
            s.paragraph.setText(now);
            for (Paragraph &copy : s.copies)
                copy.setText(now);
            written << now;
        }
        const QString output = newPath();
        QVERIFY2(edited->save(output, &error), qPrintable(error.code()));

        auto reopened = Document::open(output, &error);
        QVERIFY2(reopened, qPrintable(error.code()));
        QStringList read;
        QList<ooxml::SkippedPart> skippedAfter;
        for (const ooxml::StoryParagraph &s : reopened->storyParagraphs(&skippedAfter)) {
            read << s.paragraph.text();
            for (const Paragraph &copy : s.copies)
                QCOMPARE(copy.text(), s.paragraph.text());
        }
        QCOMPARE(read, written);
        QCOMPARE(skippedLines(skippedAfter), skipped);

        QStringList changed;
        for (const QByteArray &name : fixture::changedEntries(path, output)) {
            changed << QString::fromUtf8(name);
            const QString difference
                = fixture::objectDifference(fixture::readEntry(path, name), fixture::readEntry(output, name));
            QVERIFY2(
                difference.isEmpty(), qPrintable(QString::fromUtf8(name) + QLatin1Char(' ') + difference));
        }
        QCOMPARE(changed, rewritten);
        QList<QByteArray> except;
        for (const QString &name : rewritten)
            except << name.toUtf8();
        const QString difference = fixture::rawDifference(path, output, except);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
}

void TestDocument::drawingText_data()
{
    QTest::addColumn<QString>("paragraph");
    QTest::addColumn<QString>("text"); // as read
    QTest::addColumn<bool>("onlyFields");
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("after");

    // Bilingual: the source runs stay; the translation follows an a:br, in the first run's properties.
    QTest::newRow("appended on a new line")
        << R"(<a:p><a:pPr algn="ctr"/><a:r><a:rPr lang="en-US" b="1"/><a:t>Hello </a:t></a:r><a:r><a:rPr lang="en-US"/><a:t>world</a:t></a:r><a:endParaRPr lang="en-US"/></a:p>)"
        << "Hello world" << false << "Hello world\n你好，世界"
        << R"(<a:p><a:pPr algn="ctr"/><a:r><a:rPr lang="en-US" b="1"/><a:t>Hello </a:t></a:r><a:r><a:rPr lang="en-US"/><a:t>world</a:t></a:r><a:br><a:rPr lang="en-US" b="1"/></a:br><a:r><a:rPr lang="en-US" b="1"/><a:t>你好，世界</a:t></a:r><a:endParaRPr lang="en-US"/></a:p>)";
    // Single: one run where the text began, with the first run's properties; breaks and other runs go.
    QTest::newRow("replaced")
        << R"(<a:p><a:pPr/><a:r><a:rPr i="1"/><a:t>two</a:t></a:r><a:br><a:rPr/></a:br><a:r><a:rPr b="1"/><a:t>lines</a:t></a:r><a:endParaRPr/></a:p>)"
        << "two\nlines" << false << "两行"
        << R"(<a:p><a:pPr/><a:r><a:rPr i="1"/><a:t>两行</a:t></a:r><a:endParaRPr/></a:p>)";
    QTest::newRow("replaced, lines kept apart")
        << R"(<a:p><a:r><a:t>one</a:t></a:r></a:p>)"
        << "one" << false << "x\ny\r\nz"
        << R"(<a:p><a:r><a:t>x</a:t></a:r><a:br/><a:r><a:t>y</a:t></a:r><a:br/><a:r><a:t>z</a:t></a:r></a:p>)";
    QTest::newRow("an empty paragraph takes the mark's properties")
        << R"(<a:p><a:endParaRPr lang="en-US" sz="900"/></a:p>)"
        << "" << false << "新"
        << R"(<a:p><a:r><a:rPr lang="en-US" sz="900"/><a:t>新</a:t></a:r><a:endParaRPr lang="en-US" sz="900"/></a:p>)";
    QTest::newRow("a field alone")
        << R"(<a:p><a:fld id="{1}" type="slidenum"><a:rPr/><a:t>3</a:t></a:fld></a:p>)"
        << "3" << true << "3"
        << R"(<a:p><a:fld id="{1}" type="slidenum"><a:rPr/><a:t>3</a:t></a:fld></a:p>)";
    QTest::newRow("a field among text")
        << R"(<a:p><a:r><a:t>Page </a:t></a:r><a:fld id="{1}" type="slidenum"><a:t>3</a:t></a:fld></a:p>)"
        << "Page 3" << false << "第 3 页"
        << R"(<a:p><a:r><a:t>第 3 页</a:t></a:r></a:p>)";
    QTest::newRow("another prefix, other namespaces left alone")
        << R"(<x:p><a:r><a:t>no</a:t></a:r><x:r><x:t>yes</x:t></x:r></x:p>)"
        << "yes" << false << "是"
        << R"(<x:p><a:r><a:t>no</a:t></a:r><x:r><x:t>是</x:t></x:r></x:p>)";
}

void TestDocument::drawingText()
{
    QFETCH(QString, paragraph);
    QFETCH(QString, text);
    QFETCH(bool, onlyFields);
    QFETCH(QString, set);
    QFETCH(QString, after);

    const QByteArray xml = paragraph.toUtf8();
    pugi::xml_document doc;
    QVERIFY(doc.load_buffer(
        xml.constData(), static_cast<size_t>(xml.size()), pugi::parse_default | pugi::parse_ws_pcdata));
    const pugi::xml_node p = doc.document_element();
    const std::string name = p.name();
    const ooxml::dml::Names names(name.substr(0, name.find(':')));
    QCOMPARE(ooxml::dml::paragraphText(names, p), text);
    QCOMPARE(ooxml::dml::onlyFieldResults(names, p), onlyFields);
    QCOMPARE(ooxml::dml::setParagraphText(names, p, set), after != paragraph);
    std::ostringstream out;
    p.print(out, "", pugi::format_raw);
    QCOMPARE(QString::fromStdString(out.str()), after);
}

void TestDocument::storyKindNames_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");

    // Rows picked by hand: the names the command line takes.
    using K = ooxml::StoryKind;
    // clang-format off
    QTest::newRow("body")       << int(K::Body)       << QStringLiteral("body");
    QTest::newRow("textboxes")  << int(K::TextBoxes)  << QStringLiteral("textboxes");
    QTest::newRow("smartart")   << int(K::SmartArt)   << QStringLiteral("smartart");
    QTest::newRow("charts")     << int(K::Charts)     << QStringLiteral("charts");
    QTest::newRow("alttext")    << int(K::AltText)    << QStringLiteral("alttext");
    QTest::newRow("properties") << int(K::Properties) << QStringLiteral("properties");
    // clang-format on
}

void TestDocument::storyKindNames()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    QCOMPARE(ooxml::storyKindName(ooxml::StoryKind(kind)), name);
    ooxml::StoryKind named = ooxml::StoryKind::Body;
    QVERIFY(ooxml::storyKindNamed(name, &named));
    QCOMPARE(int(named), kind);
}

void TestDocument::storyKindTable()
{
    // Rows picked by hand: the parts each kind is found in.
    using K = ooxml::StoryKind;
    K kind = K::Body;
    QVERIFY(ooxml::storyKindNamed(QStringLiteral("charts"), &kind));
    QCOMPARE(kind, K::Charts);
    QVERIFY(!ooxml::storyKindNamed(QStringLiteral("Charts"), &kind));
    QCOMPARE(QLatin1String(ooxml::storyKind(K::Footers).relationshipType), QLatin1String("footer"));
    QCOMPARE(QLatin1String(ooxml::storyKind(K::SmartArt).relationshipType), QLatin1String("diagramData"));
    QCOMPARE(ooxml::storyKind(K::Properties).foundBy, ooxml::FoundBy::Package);
    QCOMPARE(ooxml::storyKind(K::AltText).model, ooxml::TextModel::Attribute);
    // Each row stands at its kind's place, as storyKind() reads it.
    for (std::size_t i = 0; i < ooxml::storyKinds().size(); ++i)
        QCOMPARE(static_cast<std::size_t>(ooxml::storyKinds()[i].kind), i);
}

namespace {

// Each run of the body that shows text, as "text=" and its run properties as written.
QStringList runProperties(const QByteArray &documentXml)
{
    pugi::xml_document doc;
    doc.load_buffer(documentXml.constData(), static_cast<size_t>(documentXml.size()));
    QStringList runs;
    for (pugi::xpath_node r : doc.select_nodes("//w:r[w:t]")) {
        std::ostringstream properties;
        for (pugi::xml_node c = r.node().child("w:rPr").first_child(); c; c = c.next_sibling())
            c.print(properties, "", pugi::format_raw);
        QString text;
        for (pugi::xml_node t = r.node().child("w:t"); t; t = t.next_sibling("w:t"))
            text += QString::fromUtf8(t.text().get());
        runs.append(text + QLatin1Char('=') + QString::fromStdString(properties.str()));
    }
    return runs;
}

} // namespace

void TestDocument::proofingTags_data()
{
    QTest::addColumn<QByteArray>("properties"); // of the source run
    QTest::addColumn<QString>("tag");
    QTest::addColumn<Slot>("slot");
    QTest::addColumn<QByteArray>("expected"); // the new run's properties

    const QByteArray all = R"(<w:b/><w:lang w:val="en-GB" w:eastAsia="zh-HK" w:bidi="he-IL"/>)";
    const QByteArray w14
        = R"(<w14:ligatures xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml" w14:val="standard"/>)";
    // clang-format off
    QTest::newRow("Latin: w:val")                << all << "es-ES" << Slot::Latin
        << QByteArray(R"(<w:b/><w:lang w:val="es-ES" w:eastAsia="zh-HK" w:bidi="he-IL"/>)");
    QTest::newRow("East Asian: w:eastAsia")      << all << "zh-CN" << Slot::EastAsian
        << QByteArray(R"(<w:b/><w:lang w:val="en-GB" w:eastAsia="zh-CN" w:bidi="he-IL"/>)");
    QTest::newRow("complex script: w:bidi")      << all << "ar-SA" << Slot::ComplexScript
        << QByteArray(R"(<w:b/><w:lang w:val="en-GB" w:eastAsia="zh-HK" w:bidi="ar-SA"/>)");
    QTest::newRow("a slot the run lacked")       << QByteArray(R"(<w:lang w:val="en-US"/>)") << "ko-KR" << Slot::EastAsian
        << QByteArray(R"(<w:lang w:val="en-US" w:eastAsia="ko-KR"/>)");
    QTest::newRow("no properties")               << QByteArray() << "ja-JP" << Slot::EastAsian
        << QByteArray(R"(<w:lang w:eastAsia="ja-JP"/>)");
    QTest::newRow("in its place in the sequence") << R"(<w:rFonts w:ascii="Arial"/><w:sz w:val="20"/><w:eastAsianLayout w:id="1"/>)" + w14 << "de-DE" << Slot::Latin
        << QByteArray(R"(<w:rFonts w:ascii="Arial"/><w:sz w:val="20"/><w:lang w:val="de-DE"/><w:eastAsianLayout w:id="1"/>)") + w14;
    QTest::newRow("before later namespaces")     << QByteArray("<w:i/>") + w14 << "fr-FR" << Slot::Latin
        << QByteArray(R"(<w:i/><w:lang w:val="fr-FR"/>)") + w14;
    QTest::newRow("no tag: as the source")       << all << "" << Slot::Latin
        << all;
    // clang-format on
}

// New text is tagged with its language in the slot of its script, the other slots and properties as
// the source run had them; appended text leaves the source run as it was.
void TestDocument::proofingTags()
{
    QFETCH(QByteArray, properties);
    QFETCH(QString, tag);
    QFETCH(Slot, slot);
    QFETCH(QByteArray, expected);
    const QByteArray source = "<w:r>"
        + (properties.isEmpty() ? QByteArray() : "<w:rPr>" + properties + "</w:rPr>")
        + "<w:t>Old</w:t></w:r>";
    const ooxml::TextLanguage language { tag, slot, {} };
    for (const bool append : { false, true }) {
        auto document = openDocument(fixture::paragraphDocument(source));
        QVERIFY(document);
        Paragraph p = document->paragraphs().at(0);
        const QString text = append ? QStringLiteral("Old\nNew") : QStringLiteral("New");
        p.setFormattedText(text, {}, {}, language);
        QCOMPARE(p.text(), text);
        const QStringList runs = runProperties(saveAndRead(*document));
        QStringList wanted { QString::fromUtf8("New=" + expected) };
        if (append)
            wanted.prepend(QString::fromUtf8("Old=" + properties));
        QCOMPARE(runs, wanted);
    }
}

QTEST_GUILESS_MAIN(TestDocument)
#include "tst_document.moc"
