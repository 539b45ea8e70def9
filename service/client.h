#pragma once

// The desktop window's client of the service: its batch call and its credential probe. Signing lives in
// service/signing.h, reading replies in service/reply.h.

#include <QString>
#include <QStringList>
#include <functional>

namespace service {

// Target-language codes of the service, indexed by the job's dstindex.
extern const QStringList DST;

// Transfer time limit of one request, 30 s unless a test changes it.
int requestTimeout();
void setRequestTimeout(int milliseconds);

// The credential probe's own time limit, 10 s unless a test changes it: the window takes no input
// while the probe waits. The probe waits no longer than requestTimeout() either.
int probeTimeout();
void setProbeTimeout(int milliseconds);

// Whether text is one of the batch call's placeholders ("网络错误", "鉴权错误"), which must never be
// taken, or kept, as a translation. They are values the call returns in place of translations (the
// window's job writes them into the document, and the memory recognises them), not lines shown.
bool isPlaceholder(const QString &text);

// The diagnostic and progress lines of the batch call, in the words of the window that shows them.
struct BatchLines
{
    QString content; // diagnostic, before the texts sent
    QString retrying; // diagnostic, after a failed attempt
    QString retryingCount; // progress, after a failed attempt: %1 is the number of failures so far
    QString givingUp; // progress, after the last failed attempt
    QString returned; // diagnostic, before the result
};

// The batch call: joins texts with '\n', sends one signed request to translate into `to`, retries
// failed attempts (seven in all, 10 s apart), and returns one text per line of the reply, an empty
// list, or a placeholder ("网络错误" or "鉴权错误") once per text. Progress lines of the retries go
// to `progress`; diagnostic lines are printed, both worded by lines. Blocks the calling thread;
// returns early (with an empty list) when interruption of the current QThread is requested.
QStringList translateBatch(const QStringList &texts, const QString &appid, const QString &secretKey,
    const QString &to, const std::function<void(const QString &)> &progress, const BatchLines &lines);

enum class ProbeResult { Pass, Fail, Unreachable };

// The credential probe: one request for q into "en", no retry, no pause, no output. Pass for a JSON
// reply that is not an error reply, Fail for an error reply, Unreachable for no answer within the
// time limit (the shorter of probeTimeout() and requestTimeout()), a body that is not JSON, or a
// transient error of the service. While it waits, user
// input events are not processed.
ProbeResult probe(const QString &q, const QString &appid, const QString &secretKey);

} // namespace service
