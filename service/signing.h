#pragma once

// Signed requests to the service: where it is, how a request is signed, and the window's request URL.

#include <QByteArray>
#include <QString>

namespace service {

// "http://api.fanyi.baidu.com", or the value of DOCX_TRANSLATOR_API_BASE when it is set.
QString apiBase();

// Percent-encoding over UTF-8: ASCII letters, digits, '_', '.', '-' and '/' stay, every other byte
// becomes %XX with uppercase hex digits.
QByteArray percentEncode(const QString &text);

// MD5 over the UTF-8 bytes of appid + q + salt + secretKey, as 32 lowercase hex digits.
QString signature(const QString &appid, const QString &q, const QString &salt, const QString &secretKey);

// A salt from 32768 to 65536, both ends included.
int drawSalt();

// The whole request URL, with appid and q percent-encoded and the six keys in their fixed order.
QByteArray requestUrl(
    const QString &appid, const QString &q, const QString &to, int salt, const QString &secretKey);

} // namespace service
