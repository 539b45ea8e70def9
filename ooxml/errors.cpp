#include "ooxml/errors.h"

namespace docx {

namespace {

    using Kind = Error::Kind;

    // One row per kind: its code for scripts and its sentence. A sentence with %1 names the error's
    // detail there.
    struct KindRow
    {
        Kind kind;
        const char *code;
        const char *message;
    };

    // clang-format off
    const KindRow kRows[] = {
        { Kind::FileMissing,            "file-missing",            "文件不存在" },
        { Kind::IsFolder,               "is-folder",               "这是一个文件夹，不是 docx 文件" },
        { Kind::NotRegularFile,         "not-regular-file",        "这不是一个普通文件" },
        { Kind::Unreadable,             "unreadable",              "无法读取文件" },
        { Kind::EmptyFile,              "empty-file",              "文件是空的" },
        { Kind::FileTooLarge,           "file-too-large",          "文件过大" },
        { Kind::NotZip,                 "not-zip",                 "不是有效的 docx 文件" },
        { Kind::Damaged,                "damaged",                 "文件已损坏或不完整" },
        { Kind::Encrypted,              "encrypted",               "文档受密码保护" },
        { Kind::LegacyDoc,              "legacy-doc",              "这是旧版 Word（.doc）文件，请先另存为 .docx" },
        { Kind::MissingMainPart,        "missing-main-part",       "文档缺少 word/document.xml" },
        { Kind::EntryTooLarge,          "entry-too-large",         "文档中的条目过大" },
        { Kind::UnsupportedCompression, "unsupported-compression", "文档使用了不支持的压缩方式" },
        { Kind::DuplicateEntry,         "duplicate-entry",         "文档中有两个同名的条目（%1），无法确定哪一个是真的" },
        { Kind::BadXml,                 "bad-xml",                 "文档内容不是有效的 XML" },
        { Kind::DoctypeDeclared,        "doctype-declared",        "文档含有 DTD 声明（DOCTYPE），Word 不接受这样的文件" },
        { Kind::StrictOoxml,            "strict-ooxml",            "不支持 Strict OOXML 格式的文档" },
        { Kind::NotWordDocument,        "not-word-document",       "这不是 Word 文档" },
        { Kind::InvalidText,            "invalid-text",            "文档部件 %1 含有不是有效 UTF-8 的文字" },
        { Kind::PartMissing,            "part-missing",            "文档中没有这个部件" },
        { Kind::UnexpectedPart,         "unexpected-part",         "部件的内容不是预期的类型" },
        { Kind::RelationshipCycle,      "relationship-cycle",      "关系指向主文档部件本身，形成循环" },
        { Kind::NestedTooDeep,          "nested-too-deep",         "表格或文本框嵌套过深，更深处的内容未列出" },
        { Kind::StringOutOfRange,       "string-out-of-range",     "单元格 %1 引用的共享字符串不存在，该单元格保持原样" },
        { Kind::OutOfMemory,            "out-of-memory",           "内存不足，无法处理文档" },
        { Kind::NoBody,                 "no-body",                 "文档没有正文，无法生成左右对照版本" },
        { Kind::UnplaceableContent,     "unplaceable-content",     "正文含有无法放进表格的内容（%1），未生成左右对照版本" },
        { Kind::OverwritesInput,        "overwrites-input",        "不能覆盖原文件，请换一个保存位置" },
        { Kind::PackFailed,             "pack-failed",             "无法生成文档" },
        { Kind::FolderMissing,          "folder-missing",          "无法写入文件：文件夹不存在" },
        { Kind::TargetIsFolder,         "target-is-folder",        "无法写入文件：已有同名的文件夹" },
        { Kind::TargetIsLink,           "target-is-link",          "无法写入文件：这个名字是一个符号链接，不会写到它指向的文件" },
        { Kind::NoPermission,           "no-permission",           "无法写入文件：没有写入权限" },
        { Kind::CannotCreate,           "cannot-create",           "无法写入文件：无法创建文件（%1）" },
        { Kind::WriteFailed,            "write-failed",            "无法写入文件：写入出错，磁盘可能已满" },
    };
    // clang-format on

    const KindRow *rowOf(Kind kind)
    {
        for (const KindRow &row : kRows) {
            if (row.kind == kind)
                return &row;
        }
        return nullptr;
    }

} // namespace

QString Error::message() const
{
    const KindRow *row = rowOf(kind);
    if (!row)
        return QString();
    const QString sentence = QString::fromUtf8(row->message);
    return sentence.contains(QLatin1String("%1")) ? sentence.arg(detail) : sentence;
}

QString Error::code() const
{
    const KindRow *row = rowOf(kind);
    return row ? QString::fromLatin1(row->code) : QString();
}

QString SkippedPart::message() const
{
    return name.isEmpty() ? error.message() : name + QStringLiteral("：") + error.message();
}

} // namespace docx
