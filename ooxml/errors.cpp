/*
 * Turns the kind of an error into a short fixed code that scripts can test. Error::code() has
 * rowOf() search a constant table and converts the code of the row it finds; no state changes, so
 * calls can come in any order.
 */
#include "ooxml/errors.h"

namespace ooxml {

namespace {

    using Kind = Error::Kind;

    // One row per kind: its code for scripts. The front ends word the kinds in their own language.
    struct KindRow
    {
        Kind kind;
        // Scripts compare against this text, so changing an existing code breaks them, while the
        // wording shown to people can change freely.
        const char *code;
    };

    // clang-format off
    const KindRow kRows[] = {
        { Kind::FileMissing,            "file-missing" },
        { Kind::IsFolder,               "is-folder" },
        { Kind::NotRegularFile,         "not-regular-file" },
        { Kind::Unreadable,             "unreadable" },
        { Kind::EmptyFile,              "empty-file" },
        { Kind::FileTooLarge,           "file-too-large" },
        { Kind::NotZip,                 "not-zip" },
        { Kind::Damaged,                "damaged" },
        { Kind::Encrypted,              "encrypted" },
        { Kind::LegacyDoc,              "legacy-doc" },
        { Kind::MissingMainPart,        "missing-main-part" },
        { Kind::EntryTooLarge,          "entry-too-large" },
        { Kind::UnsupportedCompression, "unsupported-compression" },
        { Kind::DuplicateEntry,         "duplicate-entry" },
        { Kind::BadXml,                 "bad-xml" },
        { Kind::DoctypeDeclared,        "doctype-declared" },
        { Kind::StrictOoxml,            "strict-ooxml" },
        { Kind::NotWordDocument,        "not-word-document" },
        { Kind::NotPresentation,        "not-presentation" },
        { Kind::NotWorkbook,            "not-workbook" },
        { Kind::InvalidText,            "invalid-text" },
        { Kind::PartMissing,            "part-missing" },
        { Kind::UnexpectedPart,         "unexpected-part" },
        { Kind::RelationshipCycle,      "relationship-cycle" },
        { Kind::NestedTooDeep,          "nested-too-deep" },
        { Kind::StringOutOfRange,       "string-out-of-range" },
        { Kind::OutOfMemory,            "out-of-memory" },
        { Kind::NoBody,                 "no-body" },
        { Kind::UnplaceableContent,     "unplaceable-content" },
        { Kind::OverwritesInput,        "overwrites-input" },
        { Kind::PackFailed,             "pack-failed" },
        { Kind::FolderMissing,          "folder-missing" },
        { Kind::TargetIsFolder,         "target-is-folder" },
        { Kind::TargetIsLink,           "target-is-link" },
        { Kind::NoPermission,           "no-permission" },
        { Kind::CannotCreate,           "cannot-create" },
        { Kind::WriteFailed,            "write-failed" },
    };
    // clang-format on

    const KindRow *rowOf(Kind kind)
    {
        // Matches the kind stored in the row and does not use it as an index, so the order of the
        // rows need not follow that of the enum. Should a kind be listed twice, its first row
        // counts.
        for (const KindRow &row : kRows) {
            if (row.kind == kind)
                return &row;
        }
        // Reached for a kind without a row; the caller has to test for null.
        return nullptr;
    }

} // namespace

QString Error::code() const
{
    // FileMissing gives "file-missing". A kind missing from the table gives a null QString and no
    // other sign, so a new kind needs its row in kRows as well.
    const KindRow *row = rowOf(kind);
    return row ? QString::fromLatin1(row->code) : QString();
}

} // namespace ooxml
