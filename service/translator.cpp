#include "service/translator.h"

#include "service/codes.h"

#include <algorithm>

namespace service {

int codePoints(const QString &text)
{
    int n = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

qint64 queryChars(const QStringList &texts)
{
    if (texts.isEmpty())
        return 0;
    qint64 n = texts.size() - 1;
    for (const QString &text : texts)
        n += codePoints(text);
    return n;
}

TranslateError lineCountError(int sent, int received)
{
    TranslateError error;
    if (sent != received) {
        error.kind = TranslateError::Kind::Mismatch;
        error.detail = QStringLiteral("发送 %1 行，收到 %2 条译文").arg(sent).arg(received);
    }
    return error;
}

TranslateError entryError(
    const QStringList &sent, const QStringList &sources, const QStringList &translations)
{
    TranslateError error;
    for (int i = 0; i < sent.size() && i < translations.size(); ++i) {
        const QString line = sent.at(i).trimmed();
        const QString source = sources.value(i);
        if (!source.isNull() && source.trimmed() != line) {
            error.kind = TranslateError::Kind::Mismatch;
            error.detail = QStringLiteral("第 %1 行的回复属于另一行").arg(i + 1);
            return error;
        }
        const bool letters = std::any_of(line.begin(), line.end(), [](QChar c) { return c.isLetter(); });
        if (letters && translations.at(i).trimmed().isEmpty()) {
            error.kind = TranslateError::Kind::Mismatch;
            error.detail = QStringLiteral("第 %1 行的译文为空").arg(i + 1);
            return error;
        }
    }
    return error;
}

CodeKind TranslateError::codeKind() const
{
    return kind == Kind::Service ? service::codeKind(serviceCode) : CodeKind::Unknown;
}

bool TranslateError::temporary() const
{
    switch (kind) {
    case Kind::Network:
    case Kind::BadReply:
        return true;
    case Kind::Service:
        return isTemporaryCode(serviceCode);
    case Kind::None:
    case Kind::Mismatch:
    case Kind::Interrupted:
    case Kind::Memory:
        break;
    }
    return false;
}

QString TranslateError::message() const
{
    const QString seen = detail.isEmpty() ? QString() : QStringLiteral("（") + detail + QStringLiteral("）");
    switch (kind) {
    case Kind::None:
        return QString();
    case Kind::Network:
        return QStringLiteral("网络错误，翻译服务没有应答或连接中断") + seen
            + QStringLiteral(": 检查网络连接后重新运行");
    case Kind::BadReply:
        return QStringLiteral("翻译服务的回复无法识别") + seen
            + QStringLiteral(": 稍后重新运行；若一直如此，检查网络代理设置");
    case Kind::Mismatch:
        return QStringLiteral("翻译服务返回的译文与请求的行对不上") + seen
            + QStringLiteral(": 拆开逐行重新发送后仍不符；为免译文错位，含这一行的文档未保存");
    case Kind::Interrupted:
        return QStringLiteral("翻译已中断");
    case Kind::Memory:
        return QStringLiteral("翻译记忆库无法保存已付费的译文") + seen
            + QStringLiteral(": 翻译已停止；腾出磁盘空间或换一个可写的缓存文件后重新运行");
    case Kind::Service:
        break;
    }
    const QString code = QStringLiteral(" (") + QString::number(serviceCode) + QStringLiteral(")");
    if (const ServiceCode *row = findServiceCode(serviceCode))
        return QString::fromUtf8(row->meaning) + code + QStringLiteral(": ") + QString::fromUtf8(row->action);
    return QStringLiteral("翻译服务返回错误") + code + seen
        + QStringLiteral(": 查阅服务的错误码说明后重新运行");
}

} // namespace service
