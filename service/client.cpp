#include "service/client.h"

#include "service/codes.h"
#include "service/diagnostics.h"
#include "service/languages.h"
#include "service/pause.h"
#include "service/reply.h"
#include "service/signing.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <atomic>

namespace service {

const QStringList DST = windowTargets();

namespace {

    std::atomic<int> g_timeoutMs { 30000 };
    std::atomic<int> g_probeTimeoutMs { 10000 };

    constexpr int kAttempts = 7;
    constexpr int kRetryPauseMs = 10000;
    constexpr int kErrorReplyPauseMs = 2000;
    // How often a waiting request looks whether its thread has been asked to stop.
    constexpr int kPollMs = 50;

    // The results that stand in place of translations; see isPlaceholder().
    const QString kNetworkError = QStringLiteral("网络错误");
    const QString kAuthError = QStringLiteral("鉴权错误");

    bool interrupted()
    {
        return QThread::currentThread()->isInterruptionRequested();
    }

    // One GET of the URL as built. Returns true with the body when an HTTP answer arrived (whatever its
    // status), false when the request failed, ran past the time limit, or the thread was asked to stop.
    bool fetch(
        const QByteArray &encodedUrl, QByteArray *body, QEventLoop::ProcessEventsFlags flags, int timeoutMs)
    {
        const QUrl url = QUrl::fromEncoded(encodedUrl, QUrl::StrictMode);
        // An invalid URL would go out with an empty request target.
        if (!url.isValid())
            return false;

        QNetworkAccessManager manager;
        QNetworkRequest request(url);
        request.setTransferTimeout(timeoutMs);
        QNetworkReply *reply = manager.get(request);

        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // The transfer limit restarts with every byte; the deadline bounds the whole request.
        const QDeadlineTimer deadline(timeoutMs);
        QTimer poll;
        poll.setInterval(kPollMs);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (interrupted() || deadline.hasExpired())
                reply->abort();
        });
        poll.start();
        if (!reply->isFinished())
            loop.exec(flags);
        poll.stop();

        const bool ok = carriesAnswer(reply) && !interrupted();
        if (ok)
            *body = reply->readAll();
        delete reply;
        return ok;
    }

} // namespace

bool isPlaceholder(const QString &text)
{
    return text == kNetworkError || text == kAuthError;
}

int requestTimeout()
{
    return g_timeoutMs.load();
}

void setRequestTimeout(int milliseconds)
{
    g_timeoutMs.store(milliseconds);
}

int probeTimeout()
{
    return g_probeTimeoutMs.load();
}

void setProbeTimeout(int milliseconds)
{
    g_probeTimeoutMs.store(milliseconds);
}

QStringList translateBatch(const QStringList &texts, const QString &appid, const QString &secretKey,
    const QString &to, const std::function<void(const QString &)> &progress, const BatchLines &lines)
{
    const auto emitProgress = [&progress](const QString &line) {
        if (progress)
            progress(line);
    };

    printLine(lines.content, listForm(texts));
    const QString q = texts.join(QLatin1Char('\n'));
    // Built once: every attempt of this batch repeats the same salt and signature.
    const QByteArray url = requestUrl(appid, q, to, drawSalt(), secretKey);

    QStringList result;
    for (int failures = 0;;) {
        if (interrupted())
            return {};
        QByteArray body;
        const bool answered = fetch(url, &body, QEventLoop::AllEvents, requestTimeout());
        if (interrupted())
            return {};
        const Reply reply = answered ? readReply(body) : Reply();

        if (reply.kind == Reply::Kind::Translations) {
            result = reply.texts;
            break;
        }
        if (reply.kind == Reply::Kind::ErrorReply) {
            // The reply is the service's own text; it never holds the secret key.
            printLine(QString::fromUtf8(body));
            printLine(kAuthError);
            result = QStringList();
            for (int i = 0; i < texts.size(); ++i)
                result << kAuthError;
            pause(kErrorReplyPauseMs);
            break;
        }
        // No answer, a body that is not a usable reply, or a transient error of the service.
        ++failures;
        if (failures >= kAttempts) {
            emitProgress(lines.givingUp);
            for (int i = 0; i < texts.size(); ++i)
                result << kNetworkError;
            break;
        }
        printLine(lines.retrying);
        emitProgress(lines.retryingCount.arg(failures));
        pause(kRetryPauseMs);
    }
    if (interrupted())
        return {};
    printLine(lines.returned, listForm(result));
    return result;
}

ProbeResult probe(const QString &q, const QString &appid, const QString &secretKey)
{
    QByteArray body;
    // The window must take no clicks while it waits for the answer.
    if (!fetch(requestUrl(appid, q, QStringLiteral("en"), drawSalt(), secretKey), &body,
            QEventLoop::ExcludeUserInputEvents, std::min(probeTimeout(), requestTimeout())))
        return ProbeResult::Unreachable;
    const ParsedReply reply = parseReply(body);
    switch (reply.shape) {
    case ParsedReply::Shape::NotJson:
        return ProbeResult::Unreachable;
    case ParsedReply::Shape::Error:
        // A rate-limited account has a good key; the service is only busy.
        return isTemporaryCode(serviceCodeFromText(reply.code)) ? ProbeResult::Unreachable
                                                                : ProbeResult::Fail;
    case ParsedReply::Shape::Translations:
    case ParsedReply::Shape::Unusable:
        break;
    }
    return ProbeResult::Pass;
}

} // namespace service
