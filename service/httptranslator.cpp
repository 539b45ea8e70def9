/*
 * Turns each translate() call into one signed form POST on the least loaded of several network
 * managers, and tracks it in a shared Pending record until the reply finishes. The reply's
 * finished() signal leads to finish(), which drops the record, frees the manager's slot and calls
 * done. The deadline timer and cancelAll() do not answer by themselves: they set a flag on the
 * record and abort the reply, and finish() reads the flag. The shared state has no lock and relies
 * on everything running on one thread.
 */
#include "service/httptranslator.h"

#include "service/reply.h"
#include "service/signing.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <vector>

namespace service {

namespace {

    const QByteArray kPath = QByteArrayLiteral("/api/trans/vip/translate");
    // An HTTP/1.1 client keeps at most six connections to one host per manager.
    constexpr int kConnectionsPerManager = 6;

    // Encodes the separators too, so text cannot break the form apart: "a&b\nc" becomes
    // "a%26b%0Ac".
    QByteArray formValue(const QString &value)
    {
        return QUrl::toPercentEncoding(value);
    }

    TranslateResult failure(TranslateError::Kind kind, const QString &detail)
    {
        TranslateResult result;
        result.error.kind = kind;
        result.error.detail = detail;
        return result;
    }

} // namespace

QByteArray formBody(const QString &appid, const QString &secretKey, const TranslateRequest &request, int salt)
{
    const QString q = request.texts.join(QLatin1Char('\n'));
    const QString saltText = QString::number(salt);
    // The salt field and the signature must use the same saltText, and the signature the same q
    // that is sent, or the two would not match.
    QByteArray body = QByteArrayLiteral("appid=") + formValue(appid) + QByteArrayLiteral("&q=") + formValue(q)
        + QByteArrayLiteral("&from=") + formValue(request.from) + QByteArrayLiteral("&to=")
        + formValue(request.to) + QByteArrayLiteral("&salt=") + saltText.toLatin1()
        + QByteArrayLiteral("&sign=") + signature(appid, q, saltText, secretKey).toLatin1();
    if (request.termBase)
        body += QByteArrayLiteral("&needIntervene=1");
    return body;
}

struct HttpTranslator::Private
{
    QString appid;
    QString secretKey;
    HttpOptions options;
    std::vector<std::unique_ptr<QNetworkAccessManager>> managers;
    // Runs parallel to managers: translate() raises an entry and finish() lowers it, once per
    // posted request.
    std::vector<int> load; // requests on the wire per manager
    struct Pending
    {
        QNetworkReply *reply;
        int manager;
        Done done;
        bool timedOut = false;
        bool cancelled = false;
    };
    std::vector<std::shared_ptr<Pending>> pending;
    // Declared last, so destroyed first: no reply's signal reaches a half-destroyed translator.
    QObject context;

    void finish(const std::shared_ptr<Pending> &p, const QStringList &texts);
};

// Runs once per reply. The record and the load are settled before done is called, so a done that
// calls translate() again finds the slot already free.
void HttpTranslator::Private::finish(const std::shared_ptr<Pending> &p, const QStringList &texts)
{
    pending.erase(std::remove(pending.begin(), pending.end(), p), pending.end());
    --load[static_cast<size_t>(p->manager)];
    QNetworkReply *reply = p->reply;
    // The reply is still emitting finished() here, so it must not be deleted directly.
    reply->deleteLater();

    if (p->cancelled) {
        p->done(failure(TranslateError::Kind::Interrupted, QString()));
        return;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A timed-out reply may already hold a status and part of a body, so the flag is tested before
    // anything is read as an answer.
    if (!p->timedOut && carriesAnswer(reply)) {
        TranslateResult result = readTranslateReply(reply->readAll(), texts);
        // A page that is not the service's answer (a gateway's 502) is named by its status.
        if (result.error.kind == TranslateError::Kind::BadReply && status.toInt() != 200)
            result.error.detail = QStringLiteral("HTTP ") + status.toString()
                + (result.error.detail.isEmpty() ? QString() : QStringLiteral(": ") + result.error.detail);
        p->done(result);
        return;
    }
    if (p->timedOut) {
        TranslateResult result = failure(TranslateError::Kind::Network, QString());
        result.error.cause = TranslateError::Cause::TimedOut;
        result.error.timeoutMs = options.timeoutMs;
        p->done(result);
        return;
    }
    QString detail = reply->errorString();
    if (status.isValid())
        detail = QStringLiteral("HTTP ") + status.toString() + QStringLiteral(": ") + detail;
    p->done(failure(TranslateError::Kind::Network, detail));
}

HttpTranslator::HttpTranslator(const QString &appid, const QString &secretKey, const HttpOptions &options)
    : d(std::make_unique<Private>())
{
    d->appid = appid;
    d->secretKey = secretKey;
    d->options = options;
    // Rounds up: 24 connections give (24 + 5) / 6 = 4 managers, 25 give 5. At least one is kept
    // even for 0, because translate() needs an entry in load to pick.
    const int managers
        = std::max(1, (options.connections + kConnectionsPerManager - 1) / kConnectionsPerManager);
    for (int i = 0; i < managers; ++i)
        d->managers.push_back(std::make_unique<QNetworkAccessManager>());
    d->load.assign(d->managers.size(), 0);
}

HttpTranslator::~HttpTranslator()
{
    // Disconnecting first keeps abort() from reaching finish(), which would erase from the list
    // this loop walks. Requests still pending here are dropped without a call to done.
    for (const auto &p : d->pending) {
        p->reply->disconnect();
        p->reply->abort();
    }
}

void HttpTranslator::translate(const TranslateRequest &request, Done done)
{
    const int count = static_cast<int>(request.texts.size());
    const QStringList texts = request.texts;
    const QUrl url(apiBase() + QString::fromLatin1(kPath), QUrl::StrictMode);
    if (count == 0 || !url.isValid()) {
        // Nothing to send, or an address that must never be sent: answered later, as promised.
        TranslateResult result;
        if (count != 0) {
            result = failure(TranslateError::Kind::Network, apiBase());
            result.error.cause = TranslateError::Cause::BadAddress;
        }
        QTimer::singleShot(0, &d->context, [done = std::move(done), result] { done(result); });
        return;
    }

    // On a tie the first manager wins: loads {2, 1, 1} pick index 1.
    const auto least = std::min_element(d->load.begin(), d->load.end());
    const int manager = static_cast<int>(least - d->load.begin());
    ++*least;

    QNetworkRequest httpRequest(url);
    httpRequest.setHeader(
        QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    const QByteArray body = formBody(d->appid, d->secretKey, request, drawSalt());
    QNetworkReply *reply = d->managers[static_cast<size_t>(manager)]->post(httpRequest, body);

    if (request.departed) {
        const std::function<void()> departed = request.departed;
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [departed](qint64 sent, qint64 total) {
            // Reported once, when the body's last byte has gone.
            if (total > 0 && sent == total)
                departed();
        });
    }
    // The list and the handlers below share this record, so it outlives its removal from pending
    // while finish() is still using it.
    auto p = std::make_shared<Private::Pending>();
    p->reply = reply;
    p->manager = manager;
    p->done = std::move(done);
    d->pending.push_back(p);

    // As a child of the reply, the timer goes with it and cannot fire for a deleted one.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [p] {
        // Set before abort(), which emits finished() at once and so runs finish() inside this
        // call.
        p->timedOut = true;
        p->reply->abort();
    });
    // Counts from the post, so time spent waiting for a free connection is included.
    deadline->start(d->options.timeoutMs);

    Private *self = d.get();
    QObject::connect(
        reply, &QNetworkReply::finished, &d->context, [self, p, texts] { self->finish(p, texts); });
}

void HttpTranslator::cancelAll()
{
    // Works on a copy because each abort() makes finish() erase from d->pending. A request that a
    // done callback starts meanwhile is not in the copy and is not cancelled.
    const auto pending = d->pending;
    for (const auto &p : pending) {
        p->cancelled = true;
        // Emits finished() at once, which answers Interrupted.
        p->reply->abort();
    }
}

} // namespace service
