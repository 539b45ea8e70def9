#include "service/signing.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUrl>

namespace service {

QString apiBase()
{
    const QByteArray fromEnv = qgetenv("DOCX_TRANSLATOR_API_BASE");
    if (!fromEnv.isEmpty())
        return QString::fromUtf8(fromEnv);
    return QStringLiteral("http://api.fanyi.baidu.com");
}

QByteArray percentEncode(const QString &text)
{
    // Qt keeps the unreserved set (letters, digits, "-._~"); '/' stays as well and '~' is encoded.
    return QUrl::toPercentEncoding(text, QByteArrayLiteral("/"), QByteArrayLiteral("~"));
}

QString signature(const QString &appid, const QString &q, const QString &salt, const QString &secretKey)
{
    const QByteArray digest
        = QCryptographicHash::hash((appid + q + salt + secretKey).toUtf8(), QCryptographicHash::Md5);
    return QString::fromLatin1(digest.toHex());
}

int drawSalt()
{
    return static_cast<int>(QRandomGenerator::global()->bounded(32768, 65537));
}

QByteArray requestUrl(
    const QString &appid, const QString &q, const QString &to, int salt, const QString &secretKey)
{
    const QString saltText = QString::number(salt);
    // The APPID is encoded like q, so that a typed '&', '#' or '=' cannot cut the query or add keys;
    // the signature covers it as typed.
    return apiBase().toUtf8() + QByteArrayLiteral("/api/trans/vip/translate?appid=") + percentEncode(appid)
        + QByteArrayLiteral("&q=") + percentEncode(q) + QByteArrayLiteral("&from=auto&to=")
        + percentEncode(to) + QByteArrayLiteral("&salt=") + saltText.toLatin1() + QByteArrayLiteral("&sign=")
        + signature(appid, q, saltText, secretKey).toLatin1();
}

} // namespace service
