/*
 * Writes review units as XLIFF 1.2 and reads them back one at a time, so that a caller need not
 * hold them all. Writer puts out head, units and tail in that order; Reader takes its tokens
 * through step(), which turns parser errors and document types into one stored failure. A unit
 * whose content cannot be used still comes out with its problem set, while an error of the file
 * ends the reading. write() and read() do the same for a file held in memory, and checkBytes looks
 * at size, emptiness and encoding before parsing.
 */
#include "engine/review/xliff.h"

#include "engine/review/reviewbounds.h"
#include "service/languages.h"

#include <QBuffer>
#include <QSet>
#include <QXmlStreamReader>
#include <cstring>

namespace engine::xliff {

namespace {

    const char *const kNamespace = "urn:oasis:names:tc:xliff:document:1.2";
    // Our own attributes on <file>: what the memory keys the units by.
    const char *const kOwnNamespace = "urn:x-docx-translator:review";

    // A quotation mark needs escaping just inside an attribute, where it would end the value. The
    // greater-than sign is escaped everywhere, so the sequence that closes a CDATA section cannot
    // appear in text.
    QString escaped(const QString &text, bool attribute)
    {
        QString out;
        out.reserve(text.size() + text.size() / 8);
        for (const QChar c : text) {
            switch (c.unicode()) {
            case '&':
                out += QLatin1String("&amp;");
                break;
            case '<':
                out += QLatin1String("&lt;");
                break;
            case '>':
                out += QLatin1String("&gt;");
                break;
            case '"':
                out += attribute ? QLatin1String("&quot;") : QLatin1String("\"");
                break;
            case '\t':
            case '\n':
            case '\r':
                // Kept as characters by readers only when written as references in attributes, and
                // in text a carriage return would be read as a line feed.
                out += QStringLiteral("&#%1;").arg(c.unicode());
                break;
            default:
                out += c;
            }
        }
        return out;
    }

    // Starts with its own space, so results can be strung together right after an element's name
    // or be left out as an empty string. The name is written as given; the value is escaped.
    QString attribute(const char *name, const QString &value)
    {
        return QLatin1Char(' ') + QLatin1String(name) + QStringLiteral("=\"") + escaped(value, true)
            + QLatin1Char('"');
    }

    // Copies the text up to each code, then writes the code. For the text "ab" with a begin at 0,
    // an end at 1 and a point at 1, that gives an open g, a, the closing g, an x, then b. An end
    // carries no id in the markup and closes whichever g was opened last, so the codes must come
    // in order and properly nested.
    QString contentXml(const Content &content)
    {
        QString xml;
        int pos = 0;
        auto text = [&](int upTo) {
            // Keeps the position from running backwards or past the end: a code with such a
            // position is written where the text already stands, and no character is lost or
            // repeated.
            upTo = qBound(pos, upTo, content.text.size());
            xml += escaped(content.text.mid(pos, upTo - pos), false);
            pos = upTo;
        };
        for (const Code &code : content.codes) {
            text(code.pos);
            const QString id = attribute("id", QString::number(code.id));
            const QString ctype = code.ctype.isEmpty() ? QString() : attribute("ctype", code.ctype);
            switch (code.type) {
            case Code::Type::Begin:
                xml += QStringLiteral("<g") + id + ctype + QLatin1Char('>');
                break;
            case Code::Type::End:
                xml += QStringLiteral("</g>");
                break;
            case Code::Type::Point:
                xml += QStringLiteral("<x") + id + ctype + QStringLiteral("/>");
                break;
            }
        }
        // The text after the last code, or all of it when there are no codes.
        text(content.text.size());
        return xml;
    }

    // Gives a non-empty word when the bytes are blank or there are none, and an empty string as
    // soon as another byte is found. checkBytes just asks whether the result is empty, which here
    // means that there is content.
    QString onlyWhitespace(const QByteArray &bytes)
    {
        for (const char c : bytes) {
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return {};
        }
        return QStringLiteral("empty");
    }

} // namespace

namespace {

    // The service's code for a language attribute of a unit, read as a tag or a code; the attribute
    // itself when the service has no such language, so that the unit is refused naming it.
    QString languageCode(const QString &tag, bool source)
    {
        // A unit without a language of its own keeps an empty one, which is different from naming
        // an unknown language.
        if (tag.isEmpty())
            return tag;
        const QString code = source ? service::sourceCodeForTag(tag) : service::serviceCodeForTag(tag);
        return code.isEmpty() ? tag : code;
    }

} // namespace

Writer::Writer(QIODevice *device)
    : m_device(device)
{
}

// A failed or short write sticks: m_ok stays false, nothing more goes to the device, and each
// later call returns false. The result of the last call therefore speaks for all the writes before
// it.
bool Writer::put(const QString &xml)
{
    const QByteArray bytes = xml.toUtf8();
    m_ok = m_ok && m_device->write(bytes) == bytes.size();
    return m_ok;
}

// Leaves xliff, file and body open for the units, so it comes before add, and finish closes them.
// The source-language attribute names the detected language when there is one, while dt:from keeps
// the code asked for: with "auto" and a detected language, both are in the file and begin of the
// Reader gets "auto" back.
bool Writer::begin(const File &file)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    xml += QStringLiteral("<xliff version=\"1.2\"") + attribute("xmlns", QLatin1String(kNamespace))
        + attribute("xmlns:dt", QLatin1String(kOwnNamespace)) + QStringLiteral(">\n");
    xml += QStringLiteral("<file") + attribute("original", file.original)
        + attribute(
            "source-language", service::languageTag(file.detected.isEmpty() ? file.from : file.detected))
        + attribute("target-language", service::languageTag(file.to))
        + attribute("datatype", QStringLiteral("x-docx")) + attribute("dt:from", file.from)
        + attribute("dt:to", file.to)
        + attribute("dt:term-base", file.termBase ? QStringLiteral("1") : QStringLiteral("0"))
        + attribute("dt:inline-formatting", file.inlineFormatting ? QStringLiteral("1") : QStringLiteral("0"))
        + (file.documentPath.isEmpty() ? QString() : attribute("dt:document", file.documentPath))
        + QStringLiteral(">\n");
    xml += QStringLiteral(
        "<header><tool tool-id=\"docx-translator\" tool-name=\"docx-translator\"/></header>\n");
    xml += QStringLiteral("<body>\n");
    return put(xml);
}

// The unit is built as one string and written with a single put.
bool Writer::add(const Unit &unit)
{
    QString xml = QStringLiteral("<trans-unit") + attribute("id", unit.id)
        + attribute("xml:space", QStringLiteral("preserve")) + QStringLiteral(">\n");
    xml += QStringLiteral("<source xml:space=\"preserve\">") + contentXml(unit.source)
        + QStringLiteral("</source>\n");
    // A unit without a target gets no target element, while an empty target gets an empty one, so
    // readUnit can tell the two apart through hasTarget.
    if (unit.hasTarget) {
        xml += QStringLiteral("<target xml:space=\"preserve\"")
            + (unit.state.isEmpty() ? QString() : attribute("state", unit.state)) + QLatin1Char('>')
            + contentXml(unit.target) + QStringLiteral("</target>\n");
    }
    if (!unit.note.isEmpty())
        xml += QStringLiteral("<note>") + escaped(unit.note, false) + QStringLiteral("</note>\n");
    xml += QStringLiteral("</trans-unit>\n");
    return put(xml);
}

bool Writer::finish()
{
    return put(QStringLiteral("</body>\n</file>\n</xliff>\n"));
}

// The results of the steps are not looked at, since the buffer grows in memory as it is written
// to.
QByteArray write(const File &file)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Writer writer(&buffer);
    writer.begin(file);
    for (const Unit &unit : file.units)
        writer.add(unit);
    writer.finish();
    return bytes;
}

namespace {

    // An attribute by its local name, whatever prefix it has (none for XLIFF's own); namespace
    // declarations are not attributes.
    QString value(const QXmlStreamAttributes &attributes, QLatin1String name)
    {
        // The first match in the order of the attributes wins, and an absent attribute gives the
        // same empty string as an empty one.
        for (const QXmlStreamAttribute &attribute : attributes) {
            if (attribute.name() == name)
                return attribute.value().toString();
        }
        return {};
    }

    // Compares the name with its prefix, as needed for xml:lang, where a plain lang attribute must
    // not be taken for it.
    QString qualified(const QXmlStreamAttributes &attributes, QLatin1String name)
    {
        for (const QXmlStreamAttribute &attribute : attributes) {
            if (attribute.qualifiedName() == name)
                return attribute.value().toString();
        }
        return {};
    }

} // namespace

struct Reader::Private
{
    QXmlStreamReader xml;
    QByteArray head; // the first bytes, to tell a document type the parser could not read
    ReadFailure failure;
    // Negative values mean that the units are over: -1 when the file element closed without a
    // body, -2 after the end of the body. next() needs the difference to know whether the file
    // element is still open.
    int depthInBody = 0; // open <group>s inside <body>
    bool inBody = false;
    bool done = false;

    // The first failure is kept, so a later one that merely follows from it cannot hide the cause.
    // It returns false so that callers can fail and return in one statement; files stays -1 where
    // file elements were not counted.
    bool fail(ReadError kind, const QString &detail = QString(), qint64 offset = 0, int files = -1)
    {
        if (failure.error == ReadError::None) {
            failure.error = kind;
            failure.detail = detail;
            failure.offset = offset;
            failure.files = files;
        }
        done = true;
        return false;
    }

    // The next token, with a parse error (or a document type) turned into the file's error.
    QXmlStreamReader::TokenType step()
    {
        // After Invalid the caller has to return at once. For a document type the parser itself
        // has seen no error and would go on with the next token if asked.
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD) {
            fail(ReadError::Dtd);
            return QXmlStreamReader::Invalid;
        }
        if (token == QXmlStreamReader::Invalid) {
            // The parser can fail inside a document type before it reports one as a token; the
            // first bytes then still show that it was there, and the error names that instead of
            // bad XML.
            if (head.contains("<!DOCTYPE"))
                fail(ReadError::Dtd);
            else
                fail(ReadError::Malformed, xml.errorString(), xml.characterOffset());
        }
        return token;
    }

    // Skips the element just opened, to its end; false on an error.
    bool skip()
    {
        // Starts at 1 for the element already open: a child raises it to 2, the child's end brings
        // it back to 1, and the element's own end to 0. It must be called right after a start
        // element, before another step.
        for (int depth = 1; depth > 0;) {
            switch (step()) {
            case QXmlStreamReader::Invalid:
                return false;
            case QXmlStreamReader::StartElement:
                ++depth;
                break;
            case QXmlStreamReader::EndElement:
                --depth;
                break;
            default:
                break;
            }
        }
        return true;
    }

    // Reads the inline content of the element just opened, to its end, into *content; *problem gets
    // why it cannot be used (the first reason), the rest of the element is then read past. False on
    // an error of the file.
    bool readContent(Content *content, UnitProblem *problem, int depth = 0)
    {
        // Each call uses up exactly one end element beyond those its own calls and skips consume,
        // the one of the element it was called for. That is why it reads on after a problem: the
        // caller must find the parser just behind the element.
        while (true) {
            switch (step()) {
            case QXmlStreamReader::Invalid:
                return false;
            case QXmlStreamReader::EndElement:
                return true;
            case QXmlStreamReader::Characters:
                if (problem->isEmpty())
                    content->text += xml.text();
                break;
            case QXmlStreamReader::StartElement: {
                // After a problem nothing more is added, so the content may stop halfway and must
                // not be used while the problem is set.
                if (!problem->isEmpty()) {
                    if (!skip())
                        return false;
                    break;
                }
                // Each nested g or mrk is one more recursive call, so the depth of a file would
                // otherwise decide how much stack is used. Sixty-four open elements are accepted
                // and the next one inside them is not; skip() counts in a loop and can pass any
                // depth.
                if (depth >= 64) {
                    *problem = { UnitProblem::Kind::NestedTooDeep, QString() };
                    if (!skip())
                        return false;
                    break;
                }
                const QStringRef name = xml.name();
                // The nested call adds to the same content and leaves no code, so a, a mrk around
                // b, then c reads as "abc".
                if (name == QLatin1String("mrk")) {
                    // A reviewer's tool marks a term or a comment: its text is content.
                    if (!readContent(content, problem, depth + 1))
                        return false;
                    break;
                }
                // Taken before the next step, as name refers to the parser's current token and
                // does not outlive it.
                const bool g = name == QLatin1String("g");
                if (!g && name != QLatin1String("x")) {
                    *problem = { UnitProblem::Kind::NotACode, xml.qualifiedName().toString() };
                    if (!skip())
                        return false;
                    break;
                }
                const QXmlStreamAttributes attributes = xml.attributes();
                bool ok = false;
                const int id = value(attributes, QLatin1String("id")).toInt(&ok);
                // A missing id fails here like one that is no number, since an empty string does
                // not convert.
                if (!ok) {
                    *problem = { UnitProblem::Kind::NoNumericId, QString() };
                    if (!skip())
                        return false;
                    break;
                }
                Code code;
                code.id = id;
                // The length of the text read so far, so codes stand between characters and take
                // up none.
                code.pos = content->text.size();
                code.ctype = value(attributes, QLatin1String("ctype"));
                if (!g) {
                    code.type = Code::Type::Point;
                    content->codes.append(code);
                    // An <x> holds nothing.
                    Content inside;
                    UnitProblem within;
                    if (!readContent(&inside, &within, depth + 1))
                        return false;
                    if (!inside.text.isEmpty() || !inside.codes.isEmpty() || !within.isEmpty())
                        *problem = { UnitProblem::Kind::PointWithContent, QString() };
                    break;
                }
                code.type = Code::Type::Begin;
                // Added before what is inside is read, so the codes keep the order of the
                // document. For a, then a g around b, the text is "ab", with the begin at 1 and
                // the end at 2.
                content->codes.append(code);
                if (!readContent(content, problem, depth + 1))
                    return false;
                // When the inside had a problem the begin is left without an end, one more reason
                // why such content is not to be written or compared.
                if (problem->isEmpty())
                    content->codes.append(
                        { Code::Type::End, static_cast<int>(content->text.size()), id, QString() });
                break;
            }
            default:
                break; // comments and processing instructions are no content
            }
        }
    }

    // Reads a <trans-unit> just opened to its end.
    bool readUnit(Unit *unit)
    {
        *unit = Unit();
        // The attributes belong to the current token, so they are read before the first step; the
        // same holds for those of source and target below.
        unit->id = value(xml.attributes(), QLatin1String("id"));
        bool source = false;
        bool note = false;
        while (true) {
            switch (step()) {
            case QXmlStreamReader::Invalid:
                return false;
            case QXmlStreamReader::EndElement:
                return true;
            case QXmlStreamReader::StartElement: {
                const QStringRef name = xml.name();
                // Just direct children count, and of each name the first. Other elements are
                // skipped whole, so a source or target nested in one of them, such as alt-trans,
                // does not replace the unit's own.
                if (name == QLatin1String("source") && !source) {
                    source = true;
                    unit->sourceLanguage
                        = languageCode(qualified(xml.attributes(), QLatin1String("xml:lang")), true);
                    if (!readContent(&unit->source, &unit->problem))
                        return false;
                } else if (name == QLatin1String("target") && !unit->hasTarget) {
                    unit->hasTarget = true;
                    const QXmlStreamAttributes attributes = xml.attributes();
                    unit->state = value(attributes, QLatin1String("state"));
                    unit->targetLanguage
                        = languageCode(qualified(attributes, QLatin1String("xml:lang")), false);
                    // Kept apart from the source's problem: readContent would add nothing to the
                    // target if it were handed one already set. The source's problem comes first
                    // when both have one.
                    UnitProblem problem;
                    if (!readContent(&unit->target, &problem))
                        return false;
                    if (unit->problem.isEmpty())
                        unit->problem = problem;
                } else if (name == QLatin1String("note") && !note) {
                    note = true;
                    // The note's text up to anything else in it.
                    Content text;
                    // What readContent objects to in a note is dropped, so a note cannot make its
                    // unit unusable.
                    UnitProblem other;
                    if (!readContent(&text, &other))
                        return false;
                    unit->note = text.text;
                } else if (!skip()) {
                    return false;
                }
                break;
            }
            default:
                break;
            }
        }
    }
};

Reader::Reader(QIODevice *device)
    : d(new Private)
{
    // Peeked, not read, and before the parser takes anything, so the parser still starts at the
    // first byte.
    d->head = device->peek(4096);
    setXmlInput(&d->xml, device);
    d->xml.setNamespaceProcessing(true);
}

Reader::~Reader() = default;

// Reads up to the start of the units and must succeed before next() is called. *failure is written
// just when it fails.
ReadError Reader::begin(File *file, ReadFailure *failure)
{
    *file = File();
    const auto failed = [&]() {
        *failure = d->failure;
        return d->failure.error;
    };
    // The root.
    QXmlStreamReader::TokenType token;
    while ((token = d->step()) != QXmlStreamReader::StartElement) {
        if (token == QXmlStreamReader::Invalid)
            return failed();
        if (token == QXmlStreamReader::EndDocument) {
            d->fail(ReadError::NotXliff);
            return failed();
        }
    }
    // The version has to be exactly 1.2; the root is known by its local name, with or without a
    // prefix.
    if (d->xml.name() != QLatin1String("xliff")
        || value(d->xml.attributes(), QLatin1String("version")) != QLatin1String("1.2")) {
        d->fail(ReadError::NotXliff);
        return failed();
    }
    // The first <file>, up to its <body>.
    bool inFile = false;
    while (!d->inBody) {
        token = d->step();
        if (token == QXmlStreamReader::Invalid)
            return failed();
        // Elements of no interest are skipped to their ends, so an end met here closes the root,
        // when no file element was found, or the file element itself.
        if (token == QXmlStreamReader::EndElement) {
            if (!inFile) {
                d->fail(ReadError::NotXliff, QString(), 0, 0);
                return failed();
            }
            // A <file> without a <body>: no units; other <file>s are counted by next().
            d->inBody = true;
            d->depthInBody = -1;
            break;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringRef name = d->xml.name();
        if (!inFile && name == QLatin1String("file")) {
            inFile = true;
            const QXmlStreamAttributes attributes = d->xml.attributes();
            file->original = value(attributes, QLatin1String("original"));
            file->documentPath = value(attributes, QLatin1String("document"));
            file->from = value(attributes, QLatin1String("from"));
            file->to = value(attributes, QLatin1String("to"));
            // Another tool's file names its languages by tag only.
            if (file->from.isEmpty())
                file->from = languageCode(value(attributes, QLatin1String("source-language")), true);
            if (file->to.isEmpty())
                file->to = languageCode(value(attributes, QLatin1String("target-language")), false);
            // A missing term-base reads as off and a missing inline-formatting as on, which is
            // what a file without our own attributes gets.
            file->termBase = value(attributes, QLatin1String("term-base")) == QLatin1String("1");
            file->inlineFormatting
                = value(attributes, QLatin1String("inline-formatting")) != QLatin1String("0");
        } else if (inFile && name == QLatin1String("body")) {
            d->inBody = true;
        } else if (!d->skip()) {
            return failed();
        }
    }
    return ReadError::None;
}

// False means the end or a failure, and error() tells which. A failure may come after units were
// handed out, so they are not final until next() has returned false and error() is None.
bool Reader::next(Unit *unit)
{
    while (!d->done) {
        if (d->depthInBody < 0) {
            // Past the first <file>'s units: the rest of the document must be well-formed and hold
            // no other <file>.
            int files = 1;
            // After the body the file element is still open, so its end brings the depth from 1 to
            // 0, and a file element opening there is a second one. Without a body that end was
            // already read, and counting starts at 0.
            int depth = d->depthInBody == -1 ? 0 : 1; // below the root: past </file>, or inside <file>
            while (true) {
                const QXmlStreamReader::TokenType token = d->step();
                if (token == QXmlStreamReader::Invalid)
                    return false;
                if (token == QXmlStreamReader::EndDocument)
                    break;
                if (token == QXmlStreamReader::StartElement) {
                    if (depth == 0 && d->xml.name() == QLatin1String("file"))
                        ++files;
                    ++depth;
                } else if (token == QXmlStreamReader::EndElement) {
                    --depth;
                }
            }
            // Two file elements, for example, end in NotXliff with files at 2, after the units of
            // the first were already returned.
            if (files != 1)
                return d->fail(ReadError::NotXliff, QString(), 0, files);
            d->done = true;
            return false;
        }
        const QXmlStreamReader::TokenType token = d->step();
        if (token == QXmlStreamReader::Invalid)
            return false;
        // The end of a group or of the body: units and skipped elements have used up their own
        // ends before this.
        if (token == QXmlStreamReader::EndElement) {
            if (d->depthInBody == 0)
                d->depthInBody = -2; // </body>
            else
                --d->depthInBody;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringRef name = d->xml.name();
        if (name == QLatin1String("group")) {
            // A group is entered, not skipped, so units at any depth of groups come out in the
            // order of the document.
            ++d->depthInBody;
        } else if (name == QLatin1String("trans-unit")) {
            return d->readUnit(unit);
        } else if (!d->skip()) {
            return false;
        }
    }
    return false;
}

ReadError Reader::error() const
{
    return d->failure.error;
}

ReadFailure Reader::failure() const
{
    return d->failure;
}

// Meant to run before a Reader on the same device. It puts the position back where it found it,
// since the Reader starts from there.
ReadError checkBytes(QIODevice *device, ReadFailure *failure)
{
    *failure = ReadFailure();
    // Asked before any byte is read, so a file that is too large costs no reading.
    if (device->size() > kMaxBytes)
        return failure->error = ReadError::TooLarge;
    Utf8Scan scan;
    bool content = false;
    const qint64 start = device->pos();
    QByteArray chunk;
    // Read in pieces of 1048576 bytes, so the memory used does not grow with the file.
    while (!(chunk = device->read(1 << 20)).isEmpty()) {
        content = content || onlyWhitespace(chunk).isEmpty();
        scan.add(chunk.constData(), chunk.size());
    }
    device->seek(start);
    // Comes before the encoding, so a blank or empty file is reported as Empty.
    if (!content)
        return failure->error = ReadError::Empty;
    // The scan's result is the line of the first bad sequence and is kept in the failure; 0 means
    // there was none.
    if ((failure->line = scan.finish()))
        return failure->error = ReadError::NotUtf8;
    return ReadError::None;
}

ReadError read(const QByteArray &bytes, File *file, ReadFailure *failure)
{
    *file = File();
    // QBuffer wants a pointer to an array it may change, which the const parameter cannot give;
    // the copy shares the bytes and does not duplicate them.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    ReadError error = checkBytes(&buffer, failure);
    if (error != ReadError::None)
        return error;
    Reader reader(&buffer);
    error = reader.begin(file, failure);
    if (error != ReadError::None)
        return error;
    Unit unit;
    // When a later part of the file fails, the units read before it stay in *file, so the returned
    // error has to be looked at before they are used.
    while (reader.next(&unit))
        file->units.append(unit);
    *failure = reader.failure();
    return reader.error();
}

} // namespace engine::xliff
