#pragma once

#include "service/translator.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

class QNetworkReply;

namespace service {

// Target-language codes of the service, indexed by the job's dstindex.
extern const QStringList DST;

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

// Transfer time limit of one request, 30 s unless a test changes it.
int requestTimeout();
void setRequestTimeout(int milliseconds);

// The credential probe's own time limit, 10 s unless a test changes it: the window takes no input
// while the probe waits. The probe waits no longer than requestTimeout() either.
int probeTimeout();
void setProbeTimeout(int milliseconds);

// Whether a finished reply carries an answer of the service to read: an HTTP status arrived, and any
// error only reports that status (a gateway's page, the service's JSON still say what went wrong).
bool carriesAnswer(const QNetworkReply *reply);

// Whether text is one of the batch call's placeholders ("网络错误", "鉴权错误"), which must never be
// taken, or kept, as a translation.
bool isPlaceholder(const QString &text);

// The batch call: joins texts with '\n', sends one signed request to translate into `to`, retries
// failed attempts (seven in all, 10 s apart), and returns one text per line of the reply, an empty
// list, or a placeholder ("网络错误" or "鉴权错误") once per text. Progress lines of the retries go
// to `progress`; diagnostic lines are printed. Blocks the calling thread; returns early (with an
// empty list) when interruption of the current QThread is requested.
QStringList translateBatch(const QStringList &texts, const QString &appid, const QString &secretKey,
    const QString &to, const std::function<void(const QString &)> &progress);

// How one reply body reads. Unusable (not JSON, or JSON of the wrong shape) and Transient (an error
// code that the service documents as temporary) count as failed attempts; ErrorReply is a JSON
// object whose top-level "error_code" is not "52000"; Translations carries the "dst" values in
// order (none when "trans_result" is absent or null).
struct Reply
{
    enum class Kind { Translations, ErrorReply, Transient, Unusable };
    Kind kind = Kind::Unusable;
    QStringList texts;
};
Reply readReply(const QByteArray &body);

// How the fast job reads one reply body to a request of `count` texts: the translations, or a typed
// error. A body that is not the service's JSON is BadReply; an "error_code" other than 52000 is
// Service with that code and the reply's error_msg; a number of entries other than count is Mismatch
// (the entries are not returned, so that they can never be written shifted).
TranslateResult readTranslateReply(const QByteArray &body, int count);

enum class ProbeResult { Pass, Fail, Unreachable };

// The credential probe: one request for q into "en", no retry, no pause, no output. Pass for a JSON
// reply that is not an error reply, Fail for an error reply, Unreachable for no answer within the
// time limit (the shorter of probeTimeout() and requestTimeout()), a body that is not JSON, or a
// transient error of the service. While it waits, user
// input events are not processed.
ProbeResult probe(const QString &q, const QString &appid, const QString &secretKey);

} // namespace service
