#pragma once

// The messages of the layer, one per cause, short and in Chinese: the caller shows them to the user
// as they stand.

#include <QString>

namespace docx::errors {

inline QString fileMissing()
{
    return QStringLiteral("文件不存在");
}
inline QString isFolder()
{
    return QStringLiteral("这是一个文件夹，不是 docx 文件");
}
inline QString notRegularFile()
{
    return QStringLiteral("这不是一个普通文件");
}
inline QString unreadable()
{
    return QStringLiteral("无法读取文件");
}
inline QString emptyFile()
{
    return QStringLiteral("文件是空的");
}
inline QString fileTooLarge()
{
    return QStringLiteral("文件过大");
}
inline QString notZip()
{
    return QStringLiteral("不是有效的 docx 文件");
}
inline QString damaged()
{
    return QStringLiteral("文件已损坏或不完整");
}
inline QString encrypted()
{
    return QStringLiteral("文档受密码保护");
}
inline QString legacyDoc()
{
    return QStringLiteral("这是旧版 Word（.doc）文件，请先另存为 .docx");
}
inline QString missingMainPart()
{
    return QStringLiteral("文档缺少 word/document.xml");
}
inline QString entryTooLarge()
{
    return QStringLiteral("文档中的条目过大");
}
inline QString unsupportedCompression()
{
    return QStringLiteral("文档使用了不支持的压缩方式");
}
inline QString badXml()
{
    return QStringLiteral("文档内容不是有效的 XML");
}
inline QString doctypeDeclared()
{
    return QStringLiteral("文档含有 DTD 声明（DOCTYPE），Word 不接受这样的文件");
}
inline QString strictOoxml()
{
    return QStringLiteral("不支持 Strict OOXML 格式的文档");
}
inline QString notWordDocument()
{
    return QStringLiteral("这不是 Word 文档");
}
inline QString outOfMemory()
{
    return QStringLiteral("内存不足，无法处理文档");
}

// Parts other than the main part that cannot be read: the document opens without them.
inline QString partMissing()
{
    return QStringLiteral("文档中没有这个部件");
}
inline QString unexpectedPart()
{
    return QStringLiteral("部件的内容不是预期的类型");
}
inline QString relationshipCycle()
{
    return QStringLiteral("关系指向主文档部件本身，形成循环");
}
inline QString nestedTooDeep()
{
    return QStringLiteral("表格或文本框嵌套过深，更深处的内容未列出");
}
// One line of the list of skipped parts: the part's name and why.
inline QString skippedPart(const QString &name, const QString &reason)
{
    return name + QStringLiteral("：") + reason;
}

// Saving.
inline QString overwritesInput()
{
    return QStringLiteral("不能覆盖原文件，请换一个保存位置");
}
inline QString cannotWrite(const QString &reason)
{
    return QStringLiteral("无法写入文件：") + reason;
}
inline QString folderMissing()
{
    return QStringLiteral("文件夹不存在");
}
inline QString targetIsFolder()
{
    return QStringLiteral("已有同名的文件夹");
}
inline QString noPermission()
{
    return QStringLiteral("没有写入权限");
}
inline QString cannotCreate(const QString &systemReason)
{
    return QStringLiteral("无法创建文件（") + systemReason + QStringLiteral("）");
}
inline QString writeFailed()
{
    return QStringLiteral("写入出错，磁盘可能已满");
}
inline QString packFailed()
{
    return QStringLiteral("无法生成文档");
}

} // namespace docx::errors
