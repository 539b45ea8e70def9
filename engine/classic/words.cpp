/*
 * Turns the document layer's error causes into Chinese sentences and supplies the fixed lines that
 * a batch call shows while it sends. WorkThread places a sentence between its own prefix, such as
 * "-----无法打开文档：", and closing dashes, so the sentences carry no final punctuation. The batch lines
 * go from here through baidutrans() into service::translateBatch(). Neither function changes any
 * state after the lines are first built.
 */
#include "engine/classic/words.h"

namespace engine::classic {

// The sentence depends on error.kind alone; error.detail is read only by the sentences that have a
// %1 place.
QString documentErrorWords(const ooxml::Error &error)
{
    using Kind = ooxml::Error::Kind;
    // There is no default label, so a kind without a case of its own falls through to the empty
    // string at the end, and the progress line would then name no cause.
    switch (error.kind) {
    case Kind::None:
        break;
    case Kind::FileMissing:
        return QStringLiteral("文件不存在");
    case Kind::IsFolder:
        return QStringLiteral("这是一个文件夹，不是 docx 文件");
    case Kind::NotRegularFile:
        return QStringLiteral("这不是一个普通文件");
    case Kind::Unreadable:
        return QStringLiteral("无法读取文件");
    case Kind::EmptyFile:
        return QStringLiteral("文件是空的");
    case Kind::FileTooLarge:
        return QStringLiteral("文件过大");
    case Kind::NotZip:
        return QStringLiteral("不是有效的 docx 文件");
    case Kind::Damaged:
        return QStringLiteral("文件已损坏或不完整");
    case Kind::Encrypted:
        return QStringLiteral("文档受密码保护");
    case Kind::LegacyDoc:
        return QStringLiteral("这是旧版 Word（.doc）文件，请先另存为 .docx");
    case Kind::MissingMainPart:
        return QStringLiteral("文档缺少 word/document.xml");
    case Kind::EntryTooLarge:
        return QStringLiteral("文档中的条目过大");
    case Kind::UnsupportedCompression:
        return QStringLiteral("文档使用了不支持的压缩方式");
    case Kind::DuplicateEntry:
        // With detail "a.xml" the brackets read （a.xml）; an empty detail leaves them empty, as in
        // the other sentences with %1.
        return QStringLiteral("文档中有两个同名的条目（%1），无法确定哪一个是真的").arg(error.detail);
    case Kind::BadXml:
        return QStringLiteral("文档内容不是有效的 XML");
    case Kind::DoctypeDeclared:
        return QStringLiteral("文档含有 DTD 声明（DOCTYPE），Word 不接受这样的文件");
    case Kind::StrictOoxml:
        return QStringLiteral("不支持 Strict OOXML 格式的文档");
    case Kind::NotWordDocument:
        return QStringLiteral("这不是 Word 文档");
    case Kind::NotPresentation:
        return QStringLiteral("这不是 PowerPoint 演示文稿");
    case Kind::NotWorkbook:
        return QStringLiteral("这不是 Excel 工作簿");
    case Kind::InvalidText:
        return QStringLiteral("文档部件 %1 含有不是有效 UTF-8 的文字").arg(error.detail);
    case Kind::PartMissing:
        return QStringLiteral("文档中没有这个部件");
    case Kind::UnexpectedPart:
        return QStringLiteral("部件的内容不是预期的类型");
    case Kind::RelationshipCycle:
        return QStringLiteral("关系指向主文档部件本身，形成循环");
    case Kind::NestedTooDeep:
        return QStringLiteral("表格或文本框嵌套过深，更深处的内容未列出");
    case Kind::StringOutOfRange:
        return QStringLiteral("单元格 %1 引用的共享字符串不存在，该单元格保持原样").arg(error.detail);
    case Kind::OutOfMemory:
        return QStringLiteral("内存不足，无法处理文档");
    case Kind::NoBody:
        return QStringLiteral("文档没有正文，无法生成左右对照版本");
    case Kind::UnplaceableContent:
        return QStringLiteral("正文含有无法放进表格的内容（%1），未生成左右对照版本").arg(error.detail);
    case Kind::OverwritesInput:
        return QStringLiteral("不能覆盖原文件，请换一个保存位置");
    case Kind::PackFailed:
        return QStringLiteral("无法生成文档");
    case Kind::FolderMissing:
        return QStringLiteral("无法写入文件：文件夹不存在");
    case Kind::TargetIsFolder:
        return QStringLiteral("无法写入文件：已有同名的文件夹");
    case Kind::TargetIsLink:
        return QStringLiteral("无法写入文件：这个名字是一个符号链接，不会写到它指向的文件");
    case Kind::NoPermission:
        return QStringLiteral("无法写入文件：没有写入权限");
    case Kind::CannotCreate:
        return QStringLiteral("无法写入文件：无法创建文件（%1）").arg(error.detail);
    case Kind::WriteFailed:
        return QStringLiteral("无法写入文件：写入出错，磁盘可能已满");
    }
    // Reached by None, whose case breaks out of the switch.
    return QString();
}

const service::BatchLines &batchLines()
{
    // Built once, on the first call, and kept until the program ends. The strings are matched by
    // position, so their order matters. The %1 stays unfilled here.
    static const service::BatchLines lines { QStringLiteral("内容："), QStringLiteral("网络错误,正在重试"),
        QStringLiteral("网络错误,正在重试(%1)"), QStringLiteral("放弃这一段，┭┮﹏┭┮"),
        QStringLiteral("返回:") };
    // The reference stays valid after the call because the object is static.
    return lines;
}

} // namespace engine::classic
