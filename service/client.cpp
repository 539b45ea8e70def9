#include "service/client.h"

#include "service/codes.h"
#include "service/diagnostics.h"
#include "service/languages.h"
#include "service/pause.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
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

    const QString kNetworkError = QStringLiteral("网络错误");
    const QString kAuthError = QStringLiteral("鉴权错误");

    bool isTransientCode(const QString &code)
    {
        return isTemporaryCode(serviceCodeFromText(code));
    }

    // The service writes its codes as strings; a number is read the same way.
    QString codeText(const QJsonValue &value)
    {
        if (value.isString())
            return value.toString();
        if (value.isDouble()) {
            const double d = value.toDouble();
            const qint64 n = static_cast<qint64>(d);
            return static_cast<double>(n) == d ? QString::number(n) : QString::number(d);
        }
        return QString();
    }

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

bool carriesAnswer(const QNetworkReply *reply)
{
    const QNetworkReply::NetworkError error = reply->error();
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    // Errors 201-299 and 401-499 only report the HTTP status of an answer that did arrive; the body of
    // such an answer is read like any other. Everything else means no complete answer.
    const bool statusOnly
        = (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
    return answered && (error == QNetworkReply::NoError || statusOnly);
}

bool isPlaceholder(const QString &text)
{
    return text == kNetworkError || text == kAuthError;
}

QString apiBase()
{
    const QByteArray fromEnv = qgetenv("DOCX_TRANSLATOR_API_BASE");
    if (!fromEnv.isEmpty())
        return QString::fromUtf8(fromEnv);
    return QStringLiteral("http://api.fanyi.baidu.com");
}

QByteArray percentEncode(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        const auto byte = static_cast<unsigned char>(ch);
        const bool safe = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z')
            || (byte >= '0' && byte <= '9') || byte == '_' || byte == '.' || byte == '-' || byte == '/';
        if (safe) {
            out += ch;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    return out;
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

Reply readReply(const QByteArray &body)
{
    Reply reply;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return reply;
    const QJsonObject object = doc.object();

    const auto code = object.constFind(QStringLiteral("error_code"));
    if (code != object.constEnd() && codeText(*code) != QLatin1String("52000")) {
        reply.kind = isTransientCode(codeText(*code)) ? Reply::Kind::Transient : Reply::Kind::ErrorReply;
        return reply;
    }

    const QJsonValue result = object.value(QStringLiteral("trans_result"));
    if (result.isUndefined() || result.isNull()) {
        reply.kind = Reply::Kind::Translations;
        return reply;
    }
    if (!result.isArray())
        return reply;
    QStringList texts;
    for (const QJsonValue &entry : result.toArray()) {
        const QJsonValue dst = entry.toObject().value(QStringLiteral("dst"));
        if (!dst.isString())
            return reply;
        texts << dst.toString();
    }
    reply.kind = Reply::Kind::Translations;
    reply.texts = texts;
    return reply;
}

TranslateResult readTranslateReply(const QByteArray &body, int count)
{
    TranslateResult result;
    TranslateError &error = result.error;
    // What was seen, short and on one line, for the message; the body never holds the secret key.
    const QString seen = QString::fromUtf8(body.left(120)).simplified();

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        error.kind = TranslateError::Kind::BadReply;
        error.detail = seen.isEmpty() ? QStringLiteral("空回复") : seen;
        return result;
    }
    const QJsonObject object = doc.object();
    const auto code = object.constFind(QStringLiteral("error_code"));
    const QString codeString = code != object.constEnd() ? codeText(*code) : QString();
    if (code != object.constEnd() && codeString != QLatin1String("52000")) {
        error.kind = TranslateError::Kind::Service;
        error.serviceCode = serviceCodeFromText(codeString);
        error.detail = object.value(QStringLiteral("error_msg")).toString();
        if (error.serviceCode == 0)
            error.detail = codeString + QLatin1Char(' ') + error.detail;
        return result;
    }
    const Reply reply = readReply(body);
    if (reply.kind != Reply::Kind::Translations) {
        error.kind = TranslateError::Kind::BadReply;
        error.detail = seen;
        return result;
    }
    error = lineCountError(count, reply.texts.size());
    if (!error.ok())
        return result;
    result.texts = reply.texts;
    return result;
}

QStringList translateBatch(const QStringList &texts, const QString &appid, const QString &secretKey,
    const QString &to, const std::function<void(const QString &)> &progress)
{
    const auto emitProgress = [&progress](const QString &line) {
        if (progress)
            progress(line);
    };

    printLine(QStringLiteral("内容："), listForm(texts));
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
            emitProgress(QStringLiteral("放弃这一段，┭┮﹏┭┮"));
            for (int i = 0; i < texts.size(); ++i)
                result << kNetworkError;
            break;
        }
        printLine(QStringLiteral("网络错误,正在重试"));
        emitProgress(QStringLiteral("网络错误,正在重试(") + QString::number(failures) + QLatin1Char(')'));
        pause(kRetryPauseMs);
    }
    if (interrupted())
        return {};
    printLine(QStringLiteral("返回:"), listForm(result));
    return result;
}

ProbeResult probe(const QString &q, const QString &appid, const QString &secretKey)
{
    QByteArray body;
    // The window must take no clicks while it waits for the answer.
    if (!fetch(requestUrl(appid, q, QStringLiteral("en"), drawSalt(), secretKey), &body,
            QEventLoop::ExcludeUserInputEvents, std::min(probeTimeout(), requestTimeout())))
        return ProbeResult::Unreachable;
    QJsonParseError parseError;
    QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return ProbeResult::Unreachable;
    switch (readReply(body).kind) {
    case Reply::Kind::ErrorReply:
        return ProbeResult::Fail;
    case Reply::Kind::Transient:
        // A rate-limited account has a good key; the service is only busy.
        return ProbeResult::Unreachable;
    case Reply::Kind::Translations:
    case Reply::Kind::Unusable:
        break;
    }
    return ProbeResult::Pass;
}

} // namespace service
