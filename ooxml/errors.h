#pragma once

// The document layer's errors as values: one kind per cause, so that callers can tell them apart,
// with the detail a sentence needs. The layer words none of them: each front end words the kinds in
// its own language.

#include <QList>
#include <QString>

namespace ooxml {

struct Error
{
    enum class Kind {
        None,
        // Opening the file and its package.
        FileMissing,
        IsFolder,
        NotRegularFile,
        Unreadable,
        EmptyFile,
        FileTooLarge,
        NotZip,
        Damaged,
        Encrypted,
        LegacyDoc, // an old binary Word file (.doc)
        MissingMainPart,
        EntryTooLarge,
        UnsupportedCompression,
        DuplicateEntry, // detail: the name two entries of the package share
        // Reading a part: the main part (the document cannot open) or another (it opens without it).
        BadXml,
        DoctypeDeclared,
        StrictOoxml,
        NotWordDocument,
        NotPresentation, // a presentation's package whose main part is of another kind (a Word document's)
        NotWorkbook, // a workbook's package whose main part is of another kind
        InvalidText, // detail: the part whose text is not valid UTF-8
        PartMissing,
        UnexpectedPart,
        RelationshipCycle,
        NestedTooDeep, // content nested deeper than the layer follows: left out
        StringOutOfRange, // detail: the cell that names a shared string the workbook lacks (kept)
        OutOfMemory,
        // Laying the body out side by side.
        NoBody,
        UnplaceableContent, // detail: the element that cannot stand in a table cell
        // Saving. From FolderMissing on, the file cannot be written, and the kind says why.
        OverwritesInput,
        PackFailed,
        FolderMissing,
        TargetIsFolder,
        TargetIsLink, // a symbolic link stands at the name: nothing is written through it
        NoPermission,
        CannotCreate, // detail: the system's reason
        WriteFailed,
    };

    Error() = default;
    Error(Kind kind, const QString &detail = QString())
        : kind(kind)
        , detail(detail)
    {
    }

    Kind kind = Kind::None;
    QString detail; // what the kind's words name, for the kinds that say they take one

    bool ok() const { return kind == Kind::None; }
    // The kind's name for scripts: "bad-xml", "encrypted" ...; empty for None.
    QString code() const;

    bool operator==(const Error &other) const { return kind == other.kind && detail == other.detail; }
    bool operator!=(const Error &other) const { return !(*this == other); }
};

// A part of the package that could not be read, or whose content was left out in part: the document
// opens without it. name is the part's entry name, empty when the cause concerns the whole list (an
// exhausted memory).
struct SkippedPart
{
    QString name;
    Error error;

    bool operator==(const SkippedPart &other) const { return name == other.name && error == other.error; }
};

// Text a reader sees that a format's room leaves as it is, since translating it would break the
// file: counted per reason, so that the front ends can say how much and why.
struct KeptText
{
    enum class Reason {
        FormulaCompared, // cells whose text a formula, a list or a rule of the workbook compares
        TableHeader, // a table's header cells whose column names cannot follow a translation safely
    };
    Reason reason = Reason::FormulaCompared;
    int count = 0; // cells
};

} // namespace ooxml
