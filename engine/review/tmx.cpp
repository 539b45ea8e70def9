/*
 * Carries translation memories out to TMX files and back. Both exports share writeHead(),
 * writeVariant() and finishDocument() and write through a QSaveFile, so the old file stays until
 * the new one is complete. The import reads the file twice: once to check its encoding, then
 * through TmxReader, which hands over one tu at a time to a callback that fills batches for the
 * memory. TmxReader tracks its place by element depth alone, and begin() must succeed before
 * next() is called. Errors from the reader and the callback meet in one TmxImport result, where
 * the reader keeps the first.
 */
#include "engine/review/tmx.h"

#include "engine/review/reviewbounds.h"
#include "service/languages.h"
#include "service/memory.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QVector>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cstdio>
#include <cstring>

namespace engine {

namespace {

    const char *const kCreationTool = "docx-translator";
    // The memory's source code for entries whose language was detected. It is also the value of
    // the "x-from" prop, so the writer and the reader must use the same text.
    const QString kAuto = QStringLiteral("auto");

    // BCP 47 for a service code, "und" for a detected source.
    QString tagOf(const QString &code)
    {
        const QString tag = service::languageTag(code);
        return tag.isEmpty() ? code : tag;
    }

    // The service code for a tag of the file; "auto" for an undetermined source; empty when the
    // service has no such language.
    QString codeOf(const QString &tag, bool source)
    {
        if (source && tag == QLatin1String("*all*"))
            return kAuto;
        return source ? service::sourceCodeForTag(tag) : service::serviceCodeForTag(tag);
    }

    // TMX dates: "YYYYMMDDThhmmssZ", in UTC. Read and written by hand: QDateTime's formats cost some
    // ten microseconds a call, and a memory holds hundreds of thousands of dates.
    QString tmxDate(qint64 seconds)
    {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
        const QDate date = at.date();
        const QTime time = at.time();
        char text[32];
        // The epoch itself comes out as "19700101T000000Z": 16 characters, well within the buffer.
        std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02dZ", date.year(), date.month(), date.day(),
            time.hour(), time.minute(), time.second());
        return QString::fromLatin1(text);
    }

    // Seconds since the epoch, or 0 for a date that is missing, misshapen or before 1970; callers
    // take 0 as "unknown". The form must match to the last character: "20240229T101500Z" is read,
    // while "20240229" and a date with a zone offset give 0.
    qint64 secondsOf(const char *date)
    {
        int field[6] = {};
        const int widths[6] = { 4, 2, 2, 2, 2, 2 };
        const char *at = date;
        for (int f = 0; f < 6; ++f) {
            // The "T" stands only before the fourth field, the hour; the comparison also steps
            // past it.
            if (f == 3 && *at++ != 'T')
                return 0;
            // A string that ends early stops here, because its terminating zero is no digit, so
            // nothing past the end is read.
            for (int i = 0; i < widths[f]; ++i, ++at) {
                if (*at < '0' || *at > '9')
                    return 0;
                field[f] = field[f] * 10 + (*at - '0');
            }
        }
        if (*at != 'Z' || at[1] != '\0')
            return 0;
        const QDate day(field[0], field[1], field[2]);
        const QTime time(field[3], field[4], field[5]);
        // Digits in the right places need not make a date: "20230229T000000Z" passes the loop, but
        // 2023 has no 29 February.
        if (!day.isValid() || !time.isValid())
            return 0;
        return qMax<qint64>(0, QDateTime(day, time, Qt::UTC).toSecsSinceEpoch());
    }

    // The document's start up to <body> opened, for a memory whose source language is srclang.
    void writeHead(QXmlStreamWriter &xml, const QString &srclang)
    {
        xml.setAutoFormatting(true);
        xml.setAutoFormattingIndent(1);
        xml.writeStartDocument();
        xml.writeStartElement(QStringLiteral("tmx"));
        xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.4"));
        xml.writeStartElement(QStringLiteral("header"));
        xml.writeAttribute(QStringLiteral("creationtool"), QLatin1String(kCreationTool));
        xml.writeAttribute(QStringLiteral("creationtoolversion"), QStringLiteral(DOCX_TRANSLATOR_VERSION));
        xml.writeAttribute(QStringLiteral("segtype"), QStringLiteral("paragraph"));
        xml.writeAttribute(QStringLiteral("o-tmf"), QLatin1String(kCreationTool));
        xml.writeAttribute(QStringLiteral("adminlang"), QStringLiteral("en-US"));
        // The import finds the source variant of a tu by this value, so it has to equal the
        // xml:lang written on those variants, or be "*all*".
        xml.writeAttribute(QStringLiteral("srclang"), srclang);
        xml.writeAttribute(QStringLiteral("datatype"), QStringLiteral("plaintext"));
        xml.writeAttribute(QStringLiteral("creationdate"), tmxDate(QDateTime::currentSecsSinceEpoch()));
        xml.writeEndElement();
        xml.writeStartElement(QStringLiteral("body"));
    }

    // Closes <body> and <tmx> and puts the file in its place; on failure, counts nothing written.
    void finishDocument(QXmlStreamWriter &xml, QSaveFile &file, TmxExport *result)
    {
        xml.writeEndElement();
        xml.writeEndElement();
        xml.writeEndDocument();
        // Without commit() the QSaveFile drops its temporary file and leaves what stood at the
        // path. A writer error is therefore tested first, and commit() is not reached after one.
        if (xml.hasError() || !file.commit()) {
            result->error = TmxError::CannotWrite;
            result->detail = file.errorString();
            result->units = result->pairs = 0;
        }
    }

    void writeVariant(
        QXmlStreamWriter &xml, const QString &lang, const QString &text, qint64 created, qint64 changed)
    {
        xml.writeStartElement(QStringLiteral("tuv"));
        xml.writeAttribute(QStringLiteral("xml:lang"), lang);
        // 0 stands for an unknown date; written out, it would come back as a real day in 1970.
        if (created > 0)
            xml.writeAttribute(QStringLiteral("creationdate"), tmxDate(created));
        if (changed > 0)
            xml.writeAttribute(QStringLiteral("changedate"), tmxDate(changed));
        // The segment's spaces and line breaks are its own: a reader must not re-indent them.
        xml.writeTextElement(QStringLiteral("seg"), text);
        xml.writeEndElement();
    }

    // Whether XML 1.0 can carry every character of text.
    bool writable(const QString &text)
    {
        // Control characters other than tab, line feed and carriage return cannot stand in XML
        // 1.0, not even as character references, so such a text has to be left out of the file.
        for (int i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            const ushort u = c.unicode();
            if (u < 0x20 && u != 0x9 && u != 0xA && u != 0xD)
                return false;
            if (u == 0xFFFE || u == 0xFFFF)
                return false;
            // A surrogate counts only as half of a pair: D83D DE00 is one character and both units
            // are stepped over, while D83D alone fails the text.
            if (c.isHighSurrogate()) {
                if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                    return false;
                ++i;
            } else if (c.isLowSurrogate()) {
                return false;
            }
        }
        return true;
    }

    // One language variant of a tu.
    struct Variant
    {
        QString lang;
        QString text;
        // Seconds since the epoch, 0 when unknown; readVariant() fills a 0 from the tu's own
        // dates.
        qint64 created = 0;
        qint64 changed = 0;
    };

    // One tu as read.
    struct Unit
    {
        // A tu without an "x-origin" prop, as another tool writes it, counts as a human
        // translation.
        service::Origin origin = service::Origin::Human;
        bool keptAsDetected = false; // an entry of ours asked of "auto", its source's language detected
        qint64 created = 0;
        qint64 changed = 0;
        QVector<Variant> variants;
    };

    // A TMX file read tu by tu, so that a long memory is never held whole.
    class TmxReader
    {
    public:
        explicit TmxReader(QIODevice *device)
        {
            // Elements are told by their plain names, and attributes such as "xml:lang" by their
            // qualified ones. With namespaces off, a prefix the file never declares does not end
            // the parse.
            m_xml.setNamespaceProcessing(false);
            setXmlInput(&m_xml, device);
        }

        // Reads up to the first tu: the header's source language. False with error() set when the
        // file is not a TMX document.
        bool begin(TmxImport *result)
        {
            // step() and fail() write to this result, so it must be set before the first token is
            // read and must outlive the reader.
            m_result = result;
            while (!m_xml.atEnd()) {
                const QXmlStreamReader::TokenType token = step();
                if (token == QXmlStreamReader::Invalid)
                    return false;
                if (token != QXmlStreamReader::StartElement)
                    continue;
                // step() has already counted the element just opened, so the root is at depth 1,
                // the header and the body at 2, and a tu at 3.
                if (m_depth == 1 && m_xml.name() != QLatin1String("tmx"))
                    return fail(TmxError::NotTmx, m_xml.qualifiedName().toString());
                // The header is left open and the loop goes on inside it; its children, at depth
                // 3, fall through to skip(). A second header is skipped whole.
                if (m_depth == 2 && m_xml.name() == QLatin1String("header") && !m_header) {
                    m_header = true;
                    m_sourceLanguage
                        = m_xml.attributes().value(QLatin1String("srclang")).toString().trimmed();
                } else if (m_depth == 2 && m_xml.name() == QLatin1String("body") && !m_body) {
                    m_body = true;
                    // Returns with <body> still open, so that next() goes on from inside it.
                    return true;
                } else if (m_depth > 1 && !skip()) {
                    return false;
                }
            }
            // The document ended without a body. If an earlier error is on record, fail() keeps
            // that one.
            return fail(TmxError::NotTmx, QString());
        }

        QString sourceLanguage() const { return m_sourceLanguage; }

        // The next tu of the body; false at its end (the rest of the file read) or on an error.
        bool next(Unit *unit)
        {
            // Runs on after the last tu to the end of the document, so damage behind the body is
            // found too. A false return covers both outcomes, and failed() tells them apart.
            while (!m_xml.atEnd()) {
                const QXmlStreamReader::TokenType token = step();
                if (token == QXmlStreamReader::Invalid)
                    return false;
                if (token != QXmlStreamReader::StartElement)
                    continue;
                // readUnit() returns with the tu closed and the depth back at 2, ready for the
                // next call.
                if (m_depth == 3 && m_body && m_xml.name() == QLatin1String("tu"))
                    return readUnit(unit);
                if (!skip())
                    return false;
            }
            return false;
        }

        bool failed() const { return m_result->error != TmxError::None; }

    private:
        // The first error stays: later ones tend to follow from it and would hide the cause. The
        // return value is false so that callers can return the call itself.
        bool fail(TmxError error, const QString &detail)
        {
            if (m_result->error == TmxError::None) {
                m_result->error = error;
                m_result->detail = detail;
            }
            return false;
        }

        // Every token is read here, since a readNext() elsewhere would leave m_depth wrong and
        // with it each test of where the reader stands.
        QXmlStreamReader::TokenType step()
        {
            const QXmlStreamReader::TokenType token = m_xml.readNext();
            switch (token) {
            case QXmlStreamReader::StartElement:
                ++m_depth;
                break;
            case QXmlStreamReader::EndElement:
                --m_depth;
                break;
            case QXmlStreamReader::DTD:
                // The standard's own reference (<!DOCTYPE tmx SYSTEM "tmx14.dtd">) declares nothing and
                // is never fetched; a DTD with declarations of its own (entities) is refused.
                if (m_xml.text().contains(QLatin1Char('['))) {
                    fail(TmxError::Doctype, QString());
                    // The parser itself sees no error here, so Invalid is returned in place of the
                    // token to make callers stop as for a malformed file.
                    return QXmlStreamReader::Invalid;
                }
                break;
            case QXmlStreamReader::Invalid:
                // Set before fail() records the error, so the offset belongs to the first error
                // and is not moved by a later one.
                if (m_result->error == TmxError::None)
                    m_result->offset = m_xml.characterOffset();
                fail(TmxError::Malformed, m_xml.errorString());
                break;
            default:
                break;
            }
            return token;
        }

        // Reads past the element just opened.
        bool skip()
        {
            // The end tag takes the depth below where it started: skipping an element at depth 3
            // ends at 2. Nested elements raise and lower it in between, and an empty element works
            // the same, as the parser reports a start and an end for it.
            for (const int depth = m_depth; m_depth >= depth;) {
                if (step() == QXmlStreamReader::Invalid)
                    return false;
            }
            return true;
        }

        // The text of the element just opened, to its end: its characters and those of <hi> and
        // <sub>, without the native codes that <bpt>, <ept>, <ph>, <it> and <ut> carry. first: only
        // the characters before its first child element, as a <prop>'s value is read.
        bool readText(QString *text, bool first = false)
        {
            // For "a<hi>b</hi><ph>c</ph>d" this appends "abd": <hi> is read by a nested call, <ph>
            // is skipped, and both leave the depth where it was. With first set, the result is
            // "a".
            const int depth = m_depth;
            bool child = false;
            while (m_depth >= depth) {
                const QXmlStreamReader::TokenType token = step();
                if (token == QXmlStreamReader::Invalid)
                    return false;
                if (token == QXmlStreamReader::Characters && m_depth == depth && !(first && child))
                    text->append(m_xml.text());
                if (token == QXmlStreamReader::StartElement) {
                    child = true;
                    if (first
                        || (m_xml.name() != QLatin1String("hi") && m_xml.name() != QLatin1String("sub"))) {
                        if (!skip())
                            return false;
                    } else if (!readText(text)) {
                        // The nested call leaves first at false, as only a reading that wants all
                        // the text gets here.
                        return false;
                    }
                }
            }
            return true;
        }

        // Reads the element just opened to its end, handing each child element to handle as it
        // opens (which reads it to its end); false on an error.
        template <typename Handle> bool readChildren(Handle &&handle)
        {
            // A handler that left its child open would be handed the grandchildren as if they were
            // children of this element.
            const int depth = m_depth;
            while (m_depth >= depth) {
                const QXmlStreamReader::TokenType token = step();
                if (token == QXmlStreamReader::Invalid
                    || (token == QXmlStreamReader::StartElement && !handle()))
                    return false;
            }
            return true;
        }

        // The caller passes the same Unit for each tu, so it is reset first; otherwise variants
        // and origin of the tu before would carry over.
        bool readUnit(Unit *unit)
        {
            *unit = Unit();
            // Taken before readChildren() moves the parser on, because the attributes belong to
            // the current start tag.
            const QXmlStreamAttributes attributes = m_xml.attributes();
            // The temporary byte array lives until the end of the statement, long enough for
            // secondsOf() to read through the pointer.
            unit->created = secondsOf(attributes.value(QLatin1String("creationdate")).toLatin1().constData());
            unit->changed = secondsOf(attributes.value(QLatin1String("changedate")).toLatin1().constData());
            return readChildren([&] {
                if (m_xml.name() == QLatin1String("tuv"))
                    return readVariant(unit);
                if (m_xml.name() != QLatin1String("prop"))
                    return skip();
                // Kept as a string of its own, since readText() below moves past the start tag
                // that carries it.
                const QString type = m_xml.attributes().value(QLatin1String("type")).toString();
                QString value;
                if (!readText(&value, true))
                    return false;
                value = value.trimmed();
                // Another value leaves the default, Human. Props of other types are read to their
                // end and have no effect.
                if (type == QLatin1String("x-origin") && value == QLatin1String("machine"))
                    unit->origin = service::Origin::Machine;
                if (type == QLatin1String("x-from") && value == kAuto)
                    unit->keptAsDetected = true;
                return true;
            });
        }

        bool readVariant(Unit *unit)
        {
            Variant variant;
            const QXmlStreamAttributes attributes = m_xml.attributes();
            variant.lang = attributes.value(QLatin1String("xml:lang")).toString();
            if (!attributes.hasAttribute(QLatin1String("xml:lang")))
                variant.lang = attributes.value(QLatin1String("lang")).toString(); // TMX 1.1
            variant.lang = variant.lang.trimmed();
            variant.created
                = secondsOf(attributes.value(QLatin1String("creationdate")).toLatin1().constData());
            variant.changed = secondsOf(attributes.value(QLatin1String("changedate")).toLatin1().constData());
            // The tu's dates were read before its children, so they are there to fall back on.
            if (!variant.created)
                variant.created = unit->created;
            if (!variant.changed)
                variant.changed = unit->changed;
            bool seg = false;
            const bool read = readChildren([&] {
                // Only the first <seg> counts; a second one, and children such as <note> or
                // <prop>, are skipped.
                if (m_xml.name() != QLatin1String("seg") || seg)
                    return skip();
                seg = true;
                return readText(&variant.text);
            });
            // Appended even without a <seg>. Its text is then empty, and importTmx() passes over
            // it as a target or refuses the tu when it is the source.
            unit->variants.append(variant);
            return read;
        }

        QXmlStreamReader m_xml;
        // Owned by the caller of begin(); null until then, so failed() may not be asked earlier.
        TmxImport *m_result = nullptr;
        // Elements now open, the current one included.
        int m_depth = 0;
        bool m_header = false;
        bool m_body = false;
        QString m_sourceLanguage;
    };

} // namespace

// An empty from or to leaves that side open, so two empty codes export the whole memory.
TmxExport exportTmx(
    const QString &path, const service::TranslationMemory &memory, const QString &from, const QString &to)
{
    TmxExport result;
    QVector<QPair<QString, QString>> pairs;
    for (const auto &pair : memory.pairs()) {
        if ((from.isEmpty() || pair.first == from) && (to.isEmpty() || pair.second == to))
            pairs.append(pair);
    }
    // pairs() returns no status of its own, so the error text tells a failed read from a memory
    // that has nothing to export. It is asked before the file is opened.
    if (!memory.lastError().isEmpty()) {
        result.error = TmxError::MemoryFailed;
        result.detail = memory.lastError();
        return result;
    }
    // The header names the one source language of every tu, else "*all*": an entry asked of "auto"
    // is in the language the service detected in it ("und" when it named none).
    QString sourceLanguage;
    for (const auto &pair : pairs) {
        // A pair with a fixed source gets a list of one empty code, which makes the loop below run
        // once with the pair's own language.
        const QStringList detected = pair.first == kAuto ? memory.detectedLanguages(pair.first, pair.second)
                                                         : QStringList { QString() };
        // Tags "en", "en" leave "en"; a "de" after them turns it into "*all*", which equals no
        // later tag and so stays.
        for (const QString &code : detected) {
            const QString tag = tagOf(code.isEmpty() ? pair.first : code);
            sourceLanguage
                = sourceLanguage.isEmpty() || sourceLanguage == tag ? tag : QStringLiteral("*all*");
        }
    }
    // No pair matched, or no language was reported for those that did; the header still needs a
    // value.
    if (sourceLanguage.isEmpty())
        sourceLanguage = from.isEmpty() ? QStringLiteral("*all*") : tagOf(from);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        result.error = TmxError::CannotWrite;
        result.detail = file.errorString();
        return result;
    }
    QXmlStreamWriter xml(&file);
    writeHead(xml, sourceLanguage);
    const auto writeTuv = [&xml](const QString &lang, const QString &text, qint64 created, qint64 changed) {
        writeVariant(xml, lang, text, created, changed);
    };
    for (const auto &pair : qAsConst(pairs)) {
        const QString sourceTag = tagOf(pair.first);
        const QString targetTag = tagOf(pair.second);
        int written = 0;
        const bool read
            = memory.forEachEntry(pair.first, pair.second, [&](const service::MemoryRecord &record) {
                  const service::MemoryEntry &entry = record.entry;
                  // Decided before the tu is opened, so a text left out leaves no half-written
                  // element. The entry is counted in notWritable, and returning true goes on to
                  // the next one.
                  if (!writable(record.source) || !writable(entry.translation)) {
                      ++result.notWritable;
                      return true;
                  }
                  xml.writeStartElement(QStringLiteral("tu"));
                  if (entry.createdAt > 0)
                      xml.writeAttribute(QStringLiteral("creationdate"), tmxDate(entry.createdAt));
                  if (entry.changedAt > 0)
                      xml.writeAttribute(QStringLiteral("changedate"), tmxDate(entry.changedAt));
                  xml.writeStartElement(QStringLiteral("prop"));
                  xml.writeAttribute(QStringLiteral("type"), QStringLiteral("x-origin"));
                  xml.writeCharacters(entry.origin == service::Origin::Human ? QStringLiteral("human")
                                                                             : QStringLiteral("machine"));
                  xml.writeEndElement();
                  // The source's language as detected, and the memory's key it is kept under.
                  const bool detected
                      = pair.first == kAuto && !tagOf(entry.detected).isEmpty() && entry.detected != kAuto;
                  // An entry under "auto" detected as German is written with a German source
                  // variant plus this prop. An import without an asked source reads the prop and
                  // files the entry under "auto" again, with German as the detected language,
                  // instead of under German.
                  if (detected) {
                      xml.writeStartElement(QStringLiteral("prop"));
                      xml.writeAttribute(QStringLiteral("type"), QStringLiteral("x-from"));
                      xml.writeCharacters(kAuto);
                      xml.writeEndElement();
                  }
                  // The source variant gets no change date of its own, since it is the translation
                  // that changes.
                  writeTuv(detected ? tagOf(entry.detected) : sourceTag, record.source, entry.createdAt, 0);
                  writeTuv(targetTag, entry.translation, entry.createdAt, entry.changedAt);
                  xml.writeEndElement();
                  ++written;
                  return true;
              });
        // Part of the export may be written by now; cancelWriting() makes sure it cannot replace
        // the file at the path.
        if (!read) {
            file.cancelWriting();
            result.error = TmxError::MemoryFailed;
            result.detail = memory.lastError();
            return result;
        }
        result.units += written;
        // Language pairs are counted only when at least one of their entries reached the file.
        if (written > 0)
            ++result.pairs;
    }
    finishDocument(xml, file, &result);
    return result;
}

// Writes texts that have no memory entry behind them, so no dates and no origin go out;
// importTmx() reads such units as human translations of unknown date.
TmxExport writeTmxPairs(const QString &path, const QString &from, const QString &to,
    const QVector<QPair<QString, QString>> &pairs)
{
    TmxExport result;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        result.error = TmxError::CannotWrite;
        result.detail = file.errorString();
        return result;
    }
    const QString sourceTag = tagOf(from);
    const QString targetTag = tagOf(to);
    QXmlStreamWriter xml(&file);
    writeHead(xml, sourceTag);
    for (const auto &pair : pairs) {
        if (!writable(pair.first) || !writable(pair.second)) {
            ++result.notWritable;
            continue;
        }
        xml.writeStartElement(QStringLiteral("tu"));
        writeVariant(xml, sourceTag, pair.first, 0, 0);
        writeVariant(xml, targetTag, pair.second, 0, 0);
        xml.writeEndElement();
        ++result.units;
    }
    // The pairs of the result are language pairs, not text pairs, and one call writes a single
    // one.
    result.pairs = result.units > 0 ? 1 : 0;
    finishDocument(xml, file, &result);
    return result;
}

// An empty askedFrom lets the file's own languages decide, "auto" files everything under "auto",
// and another code must be the source of each tu that gets that far, or the whole import is
// dropped.
TmxImport importTmx(
    const QString &path, service::TranslationMemory &memory, bool preferImport, const QString &askedFrom)
{
    TmxImport result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = TmxError::CannotRead;
        result.detail = file.errorString();
        return result;
    }
    // UTF-8 checked in parts, then the file read tu by tu straight into one transaction of the
    // memory, which is abandoned when the file turns out bad further on.
    Utf8Scan scan;
    // The return value of add() is not needed: once bad, the scan stays bad, and finish() reports
    // the line. An empty chunk means the end or a failed read, which the check after the loop
    // tells apart.
    for (QByteArray chunk; !(chunk = file.read(1 << 20)).isEmpty();)
        scan.add(chunk.constData(), chunk.size());
    if (file.error() != QFileDevice::NoError) {
        result.error = TmxError::CannotRead;
        result.detail = file.errorString();
        return result;
    }
    if (const int line = scan.finish()) {
        result.error = TmxError::NotUtf8;
        result.detail = QString::number(line);
        return result;
    }
    // The scan left the file at its end; the reader looks at the first bytes again and needs it
    // rewound.
    if (file.size() == 0 || !file.seek(0)) {
        result.error = TmxError::Malformed;
        return result;
    }
    TmxReader reader(&file);
    if (!reader.begin(&result))
        return result;
    const QString headerSource = reader.sourceLanguage();

    // Source and target texts met so far, those later found oversized or skipped included, so the
    // test for equal texts looks at the whole file and not only at what would be stored.
    int pairs = 0;
    int same = 0;
    Unit unit;
    // Called for one batch after another. It returns true while the file may hold more and false
    // when it is done, with abandon set if nothing may be kept. The state between calls lives in
    // the reader and the captured counters, so a batch goes on where the last one stopped.
    const auto nextBatch = [&](QVector<service::MemoryRecord> *records, bool *abandon) {
        // A soft limit, tested between tus: one with several targets may take the batch past 1000.
        while (records->size() < 1000) {
            if (!reader.next(&unit)) {
                // The end: a file bad further on, or a memory of texts paired with themselves, is
                // stored nothing of.
                if (!reader.failed() && pairs > 0 && 2 * same >= pairs) {
                    result.error = TmxError::SameText;
                    result.samePairs = same;
                    result.pairsRead = pairs;
                }
                *abandon = result.error != TmxError::None;
                return false;
            }
            ++result.units;
            const QVector<Variant> &variants = unit.variants;
            // The source is the header's source language when it names one, else the first variant.
            int source = 0;
            if (!headerSource.isEmpty() && headerSource != QLatin1String("*all*")) {
                for (int i = 0; i < variants.size(); ++i) {
                    // The whole tag must match apart from case: a header with "en" does not find a
                    // variant in "en-US", and the first variant is then the source.
                    if (variants.at(i).lang.compare(headerSource, Qt::CaseInsensitive) == 0) {
                        source = i;
                        break;
                    }
                }
            }
            // The count is tested first, since at(source) needs a variant to be there.
            if (variants.size() < 2 || variants.at(source).text.isEmpty()
                || variants.at(source).lang.isEmpty()) {
                ++result.refused;
                continue;
            }
            const Variant &from = variants.at(source);
            QString fromCode = codeOf(from.lang, true);
            // Stored under "auto", a source in a language of the table keeps it as the one detected.
            const QString detected = fromCode == kAuto ? QString() : fromCode;
            // The detected code was copied above, before fromCode is overwritten here. Once "auto"
            // is asked for, a source language the service does not know is no longer a reason to
            // skip the pair; it is stored with no detected language.
            if (askedFrom == kAuto || (askedFrom.isEmpty() && unit.keptAsDetected && !fromCode.isEmpty())) {
                fromCode = kAuto;
            } else if (!askedFrom.isEmpty() && fromCode != askedFrom) {
                // One tu in another language ends the import, and abandon gives up the batches
                // before it too.
                result.error = TmxError::SourceLanguage;
                result.detail = from.lang;
                result.asked = tagOf(askedFrom);
                *abandon = true;
                return false;
            }
            bool any = false;
            for (int i = 0; i < variants.size(); ++i) {
                if (i == source)
                    continue;
                const Variant &target = variants.at(i);
                if (target.text.isEmpty())
                    continue;
                const QString toCode = codeOf(target.lang, false);
                // Set before the checks on length and language, so a tu whose targets all fail
                // those is counted as oversized or skipped and not as refused as well.
                any = true;
                ++pairs;
                if (target.text == from.text)
                    ++same;
                // A source of 5 characters allows 10 * 5 + 1000 = 1050. Length comes before
                // language, so a pair that fails both counts only as oversized.
                if (oversizedTarget(from.text.size(), target.text.size())) {
                    ++result.oversized;
                    continue;
                }
                if (fromCode.isEmpty() || toCode.isEmpty() || fromCode == toCode) {
                    ++result.skipped;
                    const QString pair = from.lang + QStringLiteral(" → ") + target.lang;
                    // The counter grows with each pair, while the list names a combination of
                    // languages once.
                    if (!result.skippedPairs.contains(pair))
                        result.skippedPairs.append(pair);
                    continue;
                }
                // Filled by position, so the order must follow the fields of MemoryRecord and
                // MemoryEntry. A target without a change date takes its creation date, and a
                // detected language goes only with "auto".
                records->append({ fromCode, toCode, false, from.text,
                    { target.text, unit.origin, target.created,
                        target.changed ? target.changed : target.created, QString(),
                        fromCode == kAuto ? detected : QString() } });
            }
            if (!any)
                ++result.refused;
        }
        return true;
    };
    service::StoreCounts counts;
    if (!memory.storeBatches(nextBatch, &counts, preferImport)) {
        // The store also fails when the callback abandons it, and then the reason is already in
        // the result. Only without one is the failure the memory's own.
        if (result.error == TmxError::None) {
            result.error = TmxError::MemoryFailed;
            result.detail = memory.lastError();
        }
        return result;
    }
    // Copied only after the store succeeded, so a failed import reports nothing as added or
    // replaced.
    result.added = counts.added;
    result.replaced = counts.replaced;
    result.unchanged = counts.unchanged;
    result.keptHuman = counts.keptHuman;
    result.conflicts = counts.conflicts;
    return result;
}

} // namespace engine
