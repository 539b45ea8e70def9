#pragma once

// XLIFF 1.2 review files as plain values: one <file> per document, one <trans-unit> per paragraph
// sent, inline formatting as codes (<g id> pairs around text, <x id/> at a point). Writing and
// reading only; what the units mean for a document and the memory is engine/review/review's.

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <memory>

namespace engine::xliff {

// A code of inline content, at a position of its text.
struct Code
{
    enum class Type {
        Begin, // <g id> opens
        End, // </g> closes the <g> of the same id
        Point, // <x id/>
    };
    Type type = Type::Point;
    int pos = 0; // in Content::text
    int id = 0;
    QString ctype; // for Begin and Point: "bold", "link", "lb", "x-tab" ...
};

// Text with its codes, in document order (at one position, in the order they stand).
struct Content
{
    QString text;
    QList<Code> codes;
};

// Why a unit's content cannot be used as it stands.
struct UnitProblem
{
    enum class Kind {
        None,
        NestedTooDeep, // codes nested deeper than the reader follows
        NotACode, // an element that is neither <g> nor <x> (element: its name)
        NoNumericId, // a code without a numeric id
        PointWithContent, // an <x> that holds something
    };
    Kind kind = Kind::None;
    QString element;
    bool isEmpty() const { return kind == Kind::None; }
};

struct Unit
{
    QString id;
    Content source;
    bool hasTarget = false;
    Content target;
    QString state; // the target's state
    QString sourceLanguage; // xml:lang of <source>, when given
    QString targetLanguage; // xml:lang of <target>, when given
    QString note;
    // Set by read(): why the unit cannot be used as it stands; empty when fine.
    UnitProblem problem;
};

// Units by document. from, to and termBase are the memory's keys of the units' translations.
struct File
{
    QString original; // the document's file name
    QString documentPath; // dt:document: the document's file name (an absolute path in older files)
    // The languages as the memory keys them ("auto" included): dt:from and dt:to, else read from the
    // source-language and target-language tags ("und" is "auto").
    QString from;
    QString to;
    // Written only: the language the service detected in every unit's source (its code), when from
    // is "auto" and the memory's entries of all units agree; source-language names it, else "und".
    QString detected;
    bool termBase = false;
    bool inlineFormatting = true; // whether the document's spans were given as codes
    QList<Unit> units;
};

// The file as XLIFF 1.2 in UTF-8. Every <source> and <target> carries xml:space="preserve".
QByteArray write(const File &file);

// write() unit by unit to a device, so that a long document's units are never held at once: the
// file's head (its units aside), each unit, the end. Each call returns false once a write failed.
class Writer
{
public:
    explicit Writer(QIODevice *device);
    bool begin(const File &file);
    bool add(const Unit &unit);
    bool finish();

private:
    bool put(const QString &xml);
    QIODevice *m_device;
    bool m_ok = true;
};

enum class ReadError {
    None,
    Empty, // no bytes, or only whitespace
    TooLarge, // over kMaxBytes
    Malformed, // not well-formed XML
    Dtd, // declares a document type: refused, its entities are never expanded or fetched
    NotXliff, // well-formed, but not an XLIFF 1.2 document with one <file>
    NotUtf8, // a byte sequence that is not UTF-8 (see ReadFailure::line)
};

// Why a file could not be read, with what the front ends need to word it.
struct ReadFailure
{
    ReadError error = ReadError::None;
    QString detail; // Malformed: what the parser said
    qint64 offset = 0; // Malformed: the character where the parser stopped
    int line = 0; // NotUtf8: the line of the first sequence that is not UTF-8
    int files = -1; // NotXliff: the <file> elements of an XLIFF 1.2 document; -1: not XLIFF 1.2
};

// Files larger than this are refused before they are parsed.
inline constexpr qint64 kMaxBytes = qint64(512) * 1024 * 1024;

// Reads an XLIFF 1.2 document holding one <file>. On failure returns the error and sets *failure.
// Problems of single units do not fail the file: see Unit::problem.
ReadError read(const QByteArray &bytes, File *file, ReadFailure *failure);

// What read() checks of the bytes before they are parsed (Empty, TooLarge, NotUtf8 with its line),
// read from the device in parts; the device is left where it was.
ReadError checkBytes(QIODevice *device, ReadFailure *failure);

// read() unit by unit from a device, so that a long file's units are never held at once. A file
// that turns out bad after some units (not well-formed further on, a second <file>) fails at the
// end: its units must not be used before next() has returned false with error() None.
class Reader
{
public:
    explicit Reader(QIODevice *device);
    ~Reader();
    // Reads up to the first <file>'s units: its attributes into *file (no units).
    ReadError begin(File *file, ReadFailure *failure);
    // The next unit; false at the end of the file or on an error (then error() and failure()).
    bool next(Unit *unit);
    ReadError error() const;
    ReadFailure failure() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace engine::xliff
