/*
 * Builds the Word documents and text segments that the benchmarks use as input. The two public
 * writers share one path: a generator appends the body's XML to a single string, drawing each
 * choice from a Sequence, and writePackage() zips that string with a fixed set of small parts.
 * Every draw advances the Sequence it is taken from, so an added, removed or reordered draw
 * changes all the text drawn from it afterwards. Text goes into the markup unescaped, which works
 * because the vocabularies hold no XML special characters. segment() stands apart and draws from
 * the caller's generator.
 */
#include "largedoc.h"

#include <QFile>
#include <QRandomGenerator>
#include <cstdint>
#include <string>
#include <vector>
#include <zip.h>

namespace bench {

namespace {

    // A fixed linear congruential sequence: the same document on every machine and run.
    class Sequence
    {
    public:
        // The default seed serves the large document, whose content then depends on its shape
        // alone; folder documents and the boilerplate pass seeds of their own.
        explicit Sequence(std::uint64_t seed = 20240601)
            : m_state(seed)
        {
        }
        // Returns a value from 0 to bound - 1; bound must not be 0, since it is the divisor.
        std::uint32_t next(std::uint32_t bound)
        {
            // The product is meant to overflow: unsigned arithmetic wraps modulo 2^64, which is
            // the modulus of the sequence.
            m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
            // The low bits of such a sequence repeat after short periods (the lowest just
            // alternates), so the top 31 bits are used. The bounds here are small, so the
            // remainder's bias towards low values is negligible.
            return static_cast<std::uint32_t>(m_state >> 33) % bound;
        }

    private:
        std::uint64_t m_state;
    };

    // Sentences are drawn from common words and characters, so that the text compresses about as well
    // as real prose (a handful of repeated sentences would make every zip tool look fast).
    const char kEnglishWords[]
        = "the of and to in is that for it as was with be by on not he this are or his from at which but "
          "have an they "
          "you were her she there been one all we their has would when if so what out up who them some could "
          "into "
          "year time people way day man thing woman life child world school state family student group "
          "country "
          "problem hand part place case week company system program question work government number night "
          "point "
          "home water room mother area money story fact month lot right study book eye job word business "
          "issue side "
          "kind head house service friend father power hour game line end member law car city community name "
          "president team minute idea kid body information back parent face others level office door health "
          "person "
          "art war history party result change morning reason research girl guy moment air teacher force "
          "education "
          "report contract payment invoice delivery customer supplier quality period notice agreement "
          "section "
          "clause schedule annex product price order term condition liability warranty software data network "
          "analysis method model performance accuracy baseline experiment figure table chapter appendix "
          "summary";
    // Each entry must take three bytes in UTF-8, which vocabulary() and the cuts in table() rely
    // on. A character that occurs twice, such as 方, is kept twice and so is drawn twice as often.
    const char kChineseCharacters[] = "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会"
                                      "可主发年动同工也能下过子说产种面而"
                                      "方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实"
                                      "加量都两体制机当使点从业本去把性好"
                                      "应开它合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数"
                                      "正心反你明看原又么利比或但质气第向"
                                      "道命此变条只没结解问意建月公无系军很情者最立代想已通并提直题党程展五果"
                                      "料象员革位入常文总次品式活设及管特"
                                      "件长求老头基资边流路级少图山统接知较将组见计别她手角期根论运农指几九区"
                                      "强放决西被干做必战先回则任取据处府"
                                      "研究报告合同付款发票交付客户供应质量期限通知协议条款附件产品价格订单责"
                                      "任保证软件数据网络分析方法模型性能";

    // The two literals above split into units that can be drawn by index.
    struct Vocabulary
    {
        std::vector<std::string> english;
        std::vector<std::string> chinese; // one character each, as UTF-8
    };

    // Split once, on the first call, and shared by all the sentences after that; the reference
    // stays valid for the rest of the run.
    const Vocabulary &vocabulary()
    {
        static const Vocabulary v = [] {
            Vocabulary result;
            std::string word;
            // The loop has no condition of its own because the terminating zero must still be
            // handled: it ends the last word, which has no space after it.
            for (const char *c = kEnglishWords;; ++c) {
                if (*c == ' ' || *c == '\0') {
                    // Two spaces in a row give no empty word, which englishSentence() could not
                    // capitalize.
                    if (!word.empty())
                        result.english.push_back(word);
                    word.clear();
                    if (*c == '\0')
                        break;
                } else {
                    word += *c;
                }
            }
            for (const char *c = kChineseCharacters; *c;) {
                // A lead byte of 0xE0 or more is taken as a three-byte character, anything else as
                // a single byte. Characters of two or four bytes would be split wrongly, so the
                // literal must not gain any.
                const int length = (static_cast<unsigned char>(*c) >= 0xE0) ? 3 : 1;
                result.chinese.emplace_back(c, static_cast<size_t>(length));
                c += length;
            }
            return result;
        }();
        return v;
    }

    // A sentence of 6 to 19 words. It ends in a full stop and a space, so that sentences can be
    // joined without a separator.
    std::string englishSentence(Sequence &seq)
    {
        const Vocabulary &v = vocabulary();
        std::string s;
        const std::uint32_t words = 6 + seq.next(14);
        for (std::uint32_t i = 0; i < words; ++i) {
            std::string w = v.english[seq.next(static_cast<std::uint32_t>(v.english.size()))];
            // Capitalizes by ASCII arithmetic, so each word in the list must begin with a
            // lower-case letter.
            if (i == 0)
                w[0] = static_cast<char>(w[0] - 'a' + 'A');
            s += w;
            // After a word comes a comma one time in eight, otherwise a space; the last word takes
            // the full stop and makes no draw.
            s += i + 1 < words ? (seq.next(8) == 0 ? ", " : " ") : ". ";
        }
        return s;
    }

    // A sentence of 8 to 31 characters, not counting punctuation. The comma and full stop are
    // full-width and also take three bytes each, so every multiple of three bytes is a character
    // boundary.
    std::string chineseSentence(Sequence &seq)
    {
        const Vocabulary &v = vocabulary();
        std::string s;
        const std::uint32_t characters = 8 + seq.next(24);
        for (std::uint32_t i = 0; i < characters; ++i) {
            s += v.chinese[seq.next(static_cast<std::uint32_t>(v.chinese.size()))];
            if (i + 1 < characters && seq.next(10) == 0)
                s += "，";
        }
        return s + "。";
    }

    // The w14 declaration has to stay as long as mc:Ignorable names that prefix: an ignorable
    // prefix without a namespace makes the document invalid.
    const char kNamespaces[]
        = "xmlns:wpc=\"http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas\" "
          "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
          "xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
          "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\" "
          "xmlns:v=\"urn:schemas-microsoft-com:vml\" "
          "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
          "xmlns:w10=\"urn:schemas-microsoft-com:office:word\" "
          "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
          "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" "
          "xmlns:wpg=\"http://schemas.microsoft.com/office/word/2010/wordprocessingGroup\" "
          "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
          "mc:Ignorable=\"w14\"";

    // Eight hexadecimal digits, the first two always 00. Drawn afresh for each use, they add the
    // kind of attribute noise that hardly compresses.
    std::string rsid(Sequence &seq)
    {
        static const char hex[] = "0123456789ABCDEF";
        std::string s = "00";
        for (int i = 0; i < 6; ++i)
            s += hex[seq.next(16)];
        return s;
    }

    // The text is inserted as it is, so it must hold no < or &. xml:space="preserve" keeps the
    // space that ends an English sentence; without it the sentences of neighbouring runs could
    // close up.
    void run(std::string &xml, const std::string &text, bool chinese, bool bold)
    {
        xml += "<w:r><w:rPr>";
        if (chinese)
            xml += "<w:rFonts w:hint=\"eastAsia\"/>";
        if (bold)
            xml += "<w:b/><w:bCs/>";
        xml += "</w:rPr><w:t xml:space=\"preserve\">";
        xml += text;
        xml += "</w:t></w:r>";
    }

    // Paragraph 0 and every 25th after it is a heading of one Chinese sentence. The others hold 1
    // to 4 runs, each Chinese half of the time and bold one time in five, so that a paragraph's
    // text is spread over runs of different formatting.
    void paragraph(std::string &xml, Sequence &seq, int index)
    {
        // The w:pPr element is left open here; the heading branch and the body branch each close
        // it with their own properties.
        xml += "<w:p w:rsidR=\"" + rsid(seq) + "\" w:rsidRDefault=\"" + rsid(seq) + "\"><w:pPr>";
        if (index % 25 == 0) {
            xml += "<w:pStyle w:val=\"Heading1\"/></w:pPr>";
            run(xml, chineseSentence(seq), true, false);
            xml += "</w:p>";
            return;
        }
        xml += "<w:spacing w:after=\"120\" w:line=\"360\" w:lineRule=\"auto\"/><w:ind "
               "w:firstLineChars=\"200\" "
               "w:firstLine=\"420\"/></w:pPr>";
        const std::uint32_t runs = 1 + seq.next(4);
        for (std::uint32_t i = 0; i < runs; ++i) {
            const bool chinese = seq.next(2) == 0;
            const bool bold = seq.next(5) == 0;
            run(xml, chinese ? chineseSentence(seq) : englishSentence(seq), chinese, bold);
        }
        xml += "</w:p>";
    }

    // Appends one table of shape.rows by shape.columns, its first row in bold. The grid must list
    // as many columns as each row has cells, so both loops run over shape.columns.
    void table(std::string &xml, Sequence &seq, const LargeDocumentShape &shape)
    {
        xml += "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/>"
               "<w:tblLook w:val=\"04A0\" w:firstRow=\"1\" w:lastRow=\"0\" w:firstColumn=\"1\" "
               "w:lastColumn=\"0\" "
               "w:noHBand=\"0\" w:noVBand=\"1\"/></w:tblPr><w:tblGrid>";
        for (int c = 0; c < shape.columns; ++c)
            xml += "<w:gridCol w:w=\"1659\"/>";
        xml += "</w:tblGrid>";
        for (int r = 0; r < shape.rows; ++r) {
            xml += "<w:tr w:rsidR=\"" + rsid(seq) + "\">";
            for (int c = 0; c < shape.columns; ++c) {
                xml += "<w:tc><w:tcPr><w:tcW w:w=\"1659\" w:type=\"dxa\"/></w:tcPr><w:p>";
                const bool chinese = seq.next(2) == 0;
                // A cell holds a few words, not a sentence.
                const std::string text = chinese ? chineseSentence(seq).substr(0, 3 * (2 + seq.next(6)))
                                                 : englishSentence(seq).substr(0, 4 + seq.next(20));
                run(xml, text, chinese, r == 0);
                xml += "</w:p></w:tc>";
            }
            xml += "</w:tr>";
        }
        xml += "</w:tbl>";
    }

    // Leaves w:body open for the caller's paragraphs and tables; closeDocument() must follow,
    // once, after the last of them.
    void openDocument(std::string &xml)
    {
        xml += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<w:document ";
        xml += kNamespaces;
        xml += "><w:body>";
    }

    // The section properties have to be the last child of w:body, so nothing may be appended after
    // this call.
    void closeDocument(std::string &xml)
    {
        xml += "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1800\" "
               "w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/>"
               "<w:cols w:space=\"425\"/><w:docGrid w:type=\"lines\" w:linePitch=\"312\"/></w:sectPr>"
               "</w:body></w:document>";
    }

    std::string documentXml(const LargeDocumentShape &shape)
    {
        Sequence seq;
        std::string xml;
        // An estimate per paragraph that saves most of the regrowing of a large string; a wrong
        // guess costs time or memory, not correctness.
        xml.reserve(static_cast<size_t>(shape.paragraphs) * 600);
        openDocument(xml);
        // The tables are spread evenly: 100 paragraphs and 3 tables give 33, so a table follows
        // paragraphs 33, 66 and 99. With more tables than paragraphs the division gives 0 and no
        // table is written.
        const int every = shape.tables > 0 ? shape.paragraphs / shape.tables : 0;
        int tables = 0;
        for (int i = 0; i < shape.paragraphs; ++i) {
            paragraph(xml, seq, i);
            // The count is checked too because the division rounds down: 10 paragraphs and 4
            // tables give every second paragraph, which would make a fifth table after the tenth.
            if (every > 0 && (i + 1) % every == 0 && tables < shape.tables) {
                table(xml, seq, shape);
                ++tables;
            }
        }
        closeDocument(xml);
        return xml;
    }

    // A paragraph of one plain run.
    void plainParagraph(std::string &xml, const std::string &text)
    {
        xml += "<w:p>";
        run(xml, text, false, false);
        xml += "</w:p>";
    }

    // Paragraphs that recur across a folder: letterheads, confidentiality notes, signature blocks.
    const std::vector<std::string> &boilerplate()
    {
        static const std::vector<std::string> texts = [] {
            // A sequence of its own, so that the texts are the same whichever document asks first
            // and whatever its seed.
            Sequence seq(7);
            std::vector<std::string> list;
            // 40 texts of two sentences each, English at even indexes and Chinese at odd ones.
            for (int i = 0; i < 40; ++i)
                list.push_back(i % 2 ? chineseSentence(seq) + chineseSentence(seq)
                                     : englishSentence(seq) + englishSentence(seq));
            return list;
        }();
        return texts;
    }

    // Code points of UTF-8 text.
    int codePointsOf(const std::string &text)
    {
        int n = 0;
        for (unsigned char c : text)
            n += (c & 0xC0) != 0x80;
        return n;
    }

    // Writes paragraphs until about the given number of code points is reached; markup is not
    // counted. The letterhead goes in whatever the target, and shared paragraphs go in whole, so
    // the total can pass the target.
    std::string folderDocumentXml(std::uint32_t seed, int characters)
    {
        Sequence seq(seed);
        const std::vector<std::string> &shared = boilerplate();
        std::string xml;
        openDocument(xml);
        int written = 0;
        // Appends a paragraph and counts it in one step, so that written always matches the text
        // in xml.
        const auto add = [&](const std::string &text) {
            plainParagraph(xml, text);
            written += codePointsOf(text);
        };
        // Documents whose seeds differ by a multiple of five get the same letterhead: seeds 2 and
        // 7 both take text 2.
        add(shared.at(seed % 5)); // a letterhead of five
        while (written < characters) {
            // One paragraph in eight, on average, repeats a shared text, which gives the documents
            // of a folder texts in common.
            if (seq.next(8) == 0) {
                add(shared.at(seq.next(static_cast<std::uint32_t>(shared.size()))));
                continue;
            }
            std::string text;
            const std::uint32_t sentences = 1 + seq.next(4);
            for (std::uint32_t s = 0; s < sentences; ++s)
                text += seq.next(2) ? chineseSentence(seq) : englishSentence(seq);
            if (written + codePointsOf(text) > characters && written > 0) {
                // The last paragraph is cut to the size asked for: bytes, then back to a whole
                // character (the last one, whole or not, goes).
                text.resize(static_cast<size_t>(characters - written));
                while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
                    text.pop_back();
                if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0)
                    text.pop_back();
            }
            // Only the cut can empty the text: with 3 left, a Chinese character of three bytes is
            // removed whole. Stopping here leaves the document a few characters short rather than
            // adding an empty paragraph.
            if (text.empty())
                break;
            add(text);
        }
        closeDocument(xml);
        return xml;
    }

    // An array, not a std::string, so it is wrapped in one before literals are added to it. The
    // document part does not use it, since openDocument() writes its own declaration.
    const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

} // namespace

namespace {

    // Writes the zip package around documentXml, replacing a file already at path. False when the
    // archive cannot be opened, a part cannot be added or the final write fails.
    bool writePackage(const QString &path, const std::string &documentXml)
    {
        // The archive reads these strings only when it is closed, so the list must outlive
        // zip_close() and must not change once the first source has been made.
        std::vector<std::pair<std::string, std::string>> parts;
        // Names the content type of each part: the relationship parts by their extension, the
        // others by an override. A part added to the package needs an entry here unless a default
        // fits it.
        parts.emplace_back("[Content_Types].xml",
            std::string(kDeclaration)
                + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                  "<Default Extension=\"rels\" "
                  "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                  "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                  "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
                  "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
                  "<Override PartName=\"/word/styles.xml\" ContentType=\"application/"
                  "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
                  "<Override PartName=\"/docProps/core.xml\" "
                  "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
                  "</Types>");
        parts.emplace_back("_rels/.rels",
            std::string(kDeclaration)
                + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                  "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                  "2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
                  "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/"
                  "relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
                  "</Relationships>");
        // Targets are relative to the folder of the part they belong to, so styles.xml here means
        // word/styles.xml.
        parts.emplace_back("word/_rels/document.xml.rels",
            std::string(kDeclaration)
                + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                  "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                  "2006/relationships/styles\" Target=\"styles.xml\"/></Relationships>");
        parts.emplace_back("word/document.xml", documentXml);
        // The style ids Heading1 and TableGrid must match those that paragraph() and table() refer
        // to.
        parts.emplace_back("word/styles.xml",
            std::string(kDeclaration)
                + "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                  "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Calibri\" w:eastAsia=\"SimSun\" "
                  "w:hAnsi=\"Calibri\" w:cs=\"Times New Roman\"/><w:sz w:val=\"21\"/><w:lang w:val=\"en-US\" "
                  "w:eastAsia=\"zh-CN\"/></w:rPr></w:rPrDefault></w:docDefaults>"
                  "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name "
                  "w:val=\"Normal\"/></w:style>"
                  "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
                  "<w:basedOn w:val=\"Normal\"/><w:pPr><w:keepNext/><w:outlineLvl w:val=\"0\"/></w:pPr>"
                  "<w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr></w:style>"
                  "<w:style w:type=\"table\" w:styleId=\"TableGrid\"><w:name w:val=\"Table Grid\"/><w:tblPr>"
                  "<w:tblBorders><w:top w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
                  "<w:left w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
                  "<w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
                  "<w:right w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
                  "<w:insideH w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
                  "<w:insideV w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/></w:tblBorders>"
                  "</w:tblPr></w:style></w:styles>");
        parts.emplace_back("docProps/core.xml",
            std::string(kDeclaration)
                + "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/"
                  "metadata/core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                  "<dc:title>Benchmark document</dc:title></cp:coreProperties>");

        int errorCode = 0;
        // ZIP_TRUNCATE drops the entries of an existing file; without it, parts of an older
        // package would still be in the archive.
        zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &errorCode);
        if (!archive)
            return false;
        for (const auto &part : parts) {
            // The last argument, 0, leaves the buffer with the caller: libzip neither copies nor
            // frees it.
            zip_source_t *source = zip_source_buffer(archive, part.second.data(), part.second.size(), 0);
            const zip_int64_t index = source ? zip_file_add(archive, part.first.c_str(), source, 0) : -1;
            if (index < 0) {
                // A successful zip_file_add() hands the source to the archive; after a failed one
                // it is still ours to free.
                if (source)
                    zip_source_free(source);
                // Drops the archive without writing anything to path.
                zip_discard(archive);
                return false;
            }
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6);
        }
        // The compression and the writing happen here, so errors such as a full disk show up only
        // in this result.
        return zip_close(archive) == 0;
    }

} // namespace

// Takes no seed: two calls with the same shape ask for the same document.
bool writeLargeDocument(const QString &path, const LargeDocumentShape &shape)
{
    return writePackage(path, documentXml(shape));
}

// The seed picks the letterhead and the document's own text; characters is the target length in
// code points. The shared paragraphs do not depend on the seed, so they recur from one document to
// another.
bool writeFolderDocument(const QString &path, std::uint32_t seed, int characters)
{
    return writePackage(path, folderDocumentXml(seed, characters));
}

// A text of 20 to 200 UTF-16 units that begins with number, so different numbers give different
// texts even if the random parts agree. It holds just digits, spaces, lower-case letters and
// Chinese characters for the numbers bench_workbook passes, which lets that benchmark put it
// between tags unescaped.
QString segment(QRandomGenerator &random, qint64 number)
{
    static const QString chinese = QStringLiteral(
        "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种"
        "面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本"
        "去把性好应开它合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比"
        "或但质气第向道命此变条只没结解问意建月公无系军很情者最立代想已通并提直题党程展五果料象员革位入常文总"
        "次品式活设及管特件长求老头基资边流路级少图山统接知较将组见计别她手角期根论运农指几九区强放决西被干做"
        "必战先回则任取据处队南给色光门即保治北造百规热领七海口东导器压志世金增争济阶油思术极交受联什认六共权"
        "收证改清己美再采转更单风切打白教速花带安场身车例真务具万每目至达走积示议声报斗完类八离华名确才科张信"
        "马节话米整空元况今集温传土许步群广石记需段研界拉林律叫且究观越织装影算低持音众书布复容儿须际商非验连"
        "断深难近矿千周委素技备半办青省列习响约支般史感劳便团往酸历市克何除消构府称太准精值号率族维划选标写存"
        "候毛亲快效斯院查江型眼王按格养易置派层片始却专状育厂京识适属圆包火住调满县局照参红细引听该铁价严");
    // At least 20, so that the longest positive qint64, 19 digits, and the space after it are
    // never cut.
    const int length = 20 + random.bounded(181);
    QString text = QString::number(number) + QLatin1Char(' ');
    while (text.size() < length) {
        // One step in four adds a single Chinese character; the others add a word of 3 to 8
        // letters and a space. Each Chinese character is one QChar, so at() never returns half of
        // one.
        if (random.bounded(4) == 0) {
            text += chinese.at(random.bounded(chinese.size()));
        } else {
            for (int i = 3 + random.bounded(6); i > 0; --i)
                text += QChar(u'a' + random.bounded(26));
            text += QLatin1Char(' ');
        }
    }
    // The last word can overshoot: with a length of 25 and 24 units written, a word of five
    // letters and its space make 30, and the cut leaves one letter of it.
    text.truncate(length);
    return text;
}

} // namespace bench
