#include "support/fakeservice.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <deque>

namespace {

const QByteArray kPath = QByteArrayLiteral("/api/trans/vip/translate");
const QByteArray kEnvBase = QByteArrayLiteral("DOCX_TRANSLATOR_API_BASE");

struct Step
{
    FakeService::Behaviour behaviour = FakeService::Behaviour::Translate;
    QByteArray body; // the reply body, when customBody is set
    bool customBody = false;
};

QByteArray httpResponse(const QByteArray &status, const QByteArray &contentType, const QByteArray &body)
{
    return QByteArrayLiteral("HTTP/1.1 ") + status + QByteArrayLiteral("\r\nContent-Type: ") + contentType
        + QByteArrayLiteral("\r\nContent-Length: ") + QByteArray::number(body.size())
        + QByteArrayLiteral("\r\nConnection: close\r\n\r\n") + body;
}

QByteArray jsonResponse(const QByteArray &body)
{
    return httpResponse(QByteArrayLiteral("200 OK"), QByteArrayLiteral("application/json"), body);
}

QByteArray errorBody(const char *code, const char *message)
{
    QJsonObject o;
    o.insert(QStringLiteral("error_code"), QString::fromLatin1(code));
    o.insert(QStringLiteral("error_msg"), QString::fromLatin1(message));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

class FakeService::Private
{
public:
    QString appid;
    QString secretKey;

    mutable QMutex mutex; // guards everything below, shared with the server's thread
    std::deque<Step> steps;
    QList<Request> requests;
    std::function<QString(const QString &, const QString &)> translator;

    QThread thread;
    QObject *context = nullptr; // lives on `thread`; owns the server and its sockets
    quint16 port = 0;
    bool envSet = false;

    Step nextStep()
    {
        QMutexLocker lock(&mutex);
        if (steps.empty())
            return Step();
        Step s = steps.front();
        steps.pop_front();
        return s;
    }

    Request parse(const QByteArray &target, bool *pathOk) const
    {
        Request r;
        r.target = target;
        const int qm = target.indexOf('?');
        *pathOk = target.left(qm < 0 ? target.size() : qm) == kPath;
        const QByteArray query = qm < 0 ? QByteArray() : target.mid(qm + 1);
        static const QList<QByteArray> order = { "appid", "q", "from", "to", "salt", "sign" };
        const QList<QByteArray> pairs = query.isEmpty() ? QList<QByteArray>() : query.split('&');
        bool inOrder = pairs.size() == order.size();
        for (int i = 0; i < pairs.size(); ++i) {
            const int eq = pairs[i].indexOf('=');
            const QByteArray key = eq < 0 ? pairs[i] : pairs[i].left(eq);
            const QString value = eq < 0
                ? QString()
                : QString::fromUtf8(QByteArray::fromPercentEncoding(pairs[i].mid(eq + 1)));
            if (i >= order.size() || key != order[i] || eq < 0)
                inOrder = false;
            if (key == "appid")
                r.appid = value;
            else if (key == "q")
                r.q = value;
            else if (key == "from")
                r.from = value;
            else if (key == "to")
                r.to = value;
            else if (key == "salt")
                r.salt = value;
            else if (key == "sign")
                r.sign = value;
        }
        r.keysInOrder = inOrder;
        const QByteArray expected
            = QCryptographicHash::hash((r.appid + r.q + r.salt + secretKey).toUtf8(), QCryptographicHash::Md5)
                  .toHex();
        r.signatureOk = inOrder && r.sign.toLatin1() == expected;
        return r;
    }

    QByteArray translateBody(const Request &r, int drop, bool extra) const
    {
        std::function<QString(const QString &, const QString &)> tr;
        {
            QMutexLocker lock(&mutex);
            tr = translator;
        }
        // The service answers one entry per line of the query; an empty query has no lines.
        QStringList lines = r.q.isEmpty() ? QStringList() : r.q.split(QLatin1Char('\n'));
        QJsonArray result;
        for (int i = 0; i < lines.size() - drop; ++i) {
            QJsonObject entry;
            entry.insert(QStringLiteral("src"), lines[i]);
            entry.insert(QStringLiteral("dst"), tr ? tr(lines[i], r.to) : r.to + QLatin1Char(':') + lines[i]);
            result.append(entry);
        }
        if (extra) {
            QJsonObject entry;
            entry.insert(QStringLiteral("src"), QStringLiteral("extra"));
            entry.insert(QStringLiteral("dst"), QStringLiteral("extra"));
            result.append(entry);
        }
        QJsonObject o;
        o.insert(QStringLiteral("from"), QStringLiteral("en"));
        o.insert(QStringLiteral("to"), r.to);
        o.insert(QStringLiteral("trans_result"), result);
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
    }

    // The answer to one complete request head. *cut asks to close the connection after writing it
    // (an incomplete answer), *stall to send nothing and keep the connection open.
    QByteArray answer(const QByteArray &head, bool *cut, bool *stall)
    {
        *cut = false;
        *stall = false;
        const int lineEnd = head.indexOf("\r\n");
        const QList<QByteArray> requestLine = head.left(lineEnd).split(' ');
        const QByteArray target = requestLine.size() >= 2 ? requestLine.at(1) : QByteArray();
        bool pathOk = false;
        const Request r = parse(target, &pathOk);
        {
            QMutexLocker lock(&mutex);
            requests.append(r);
        }
        const Step step = nextStep();
        if (step.customBody)
            return jsonResponse(step.body);

        using B = Behaviour;
        switch (step.behaviour) {
        case B::Drop:
            // Cut the connection in the middle of the answer: an answer that never started would be
            // resent by the HTTP client on its own, so one queued Drop would not be one lost attempt.
            *cut = true;
            return QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                     "Content-Length: 1000\r\nConnection: close\r\n\r\n{\"trans");
        case B::Html:
            return httpResponse(QByteArrayLiteral("502 Bad Gateway"), QByteArrayLiteral("text/html"),
                QByteArrayLiteral("<html><body><h1>502 Bad Gateway</h1></body></html>"));
        case B::EmptyBody:
            return httpResponse(
                QByteArrayLiteral("200 OK"), QByteArrayLiteral("application/json"), QByteArray());
        case B::ErrorReply:
            return jsonResponse(errorBody("54001", "Invalid Sign"));
        case B::Transient:
            return jsonResponse(errorBody("54003", "Invalid Access Limit"));
        case B::NotAnObject:
            return jsonResponse(QByteArrayLiteral("[1, 2, 3]"));
        case B::WrongShape:
            return jsonResponse(QByteArrayLiteral("{\"trans_result\":\"oops\"}"));
        case B::NoDst:
            return jsonResponse(QByteArrayLiteral("{\"trans_result\":[{\"src\":\"x\"}]}"));
        case B::EmptyObject:
            return jsonResponse(QByteArrayLiteral("{}"));
        case B::NullResult:
            return jsonResponse(QByteArrayLiteral("{\"trans_result\":null}"));
        case B::Stall:
            *stall = true;
            return QByteArray();
        case B::Translate:
        case B::ShortResult:
        case B::ExtraResult:
            break;
        }
        if (!pathOk)
            return httpResponse(QByteArrayLiteral("404 Not Found"), QByteArrayLiteral("text/html"),
                QByteArrayLiteral("<html><body>Not Found</body></html>"));
        if (!r.keysInOrder)
            return jsonResponse(errorBody("54000", "PARAM_FROM_TO_OR_Q_EMPTY"));
        if (r.appid != appid)
            return jsonResponse(errorBody("52003", "UNAUTHORIZED USER"));
        if (!r.signatureOk)
            return jsonResponse(errorBody("54001", "Invalid Sign"));
        return jsonResponse(
            translateBody(r, step.behaviour == B::ShortResult ? 1 : 0, step.behaviour == B::ExtraResult));
    }

    void onConnection(QTcpServer *server)
    {
        while (QTcpSocket *socket = server->nextPendingConnection()) {
            socket->setParent(context);
            auto buffer = std::make_shared<QByteArray>();
            auto done = std::make_shared<bool>(false);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, done] {
                buffer->append(socket->readAll());
                if (*done || !buffer->contains("\r\n\r\n"))
                    return;
                *done = true;
                bool cut = false;
                bool stall = false;
                const QByteArray reply = answer(buffer->left(buffer->indexOf("\r\n\r\n")), &cut, &stall);
                if (stall)
                    return;
                socket->write(reply);
                if (cut) {
                    socket->flush();
                    socket->abort();
                } else {
                    socket->disconnectFromHost();
                }
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }
};

FakeService::FakeService(const QString &appid, const QString &secretKey)
    : d(std::make_unique<Private>())
{
    d->appid = appid;
    d->secretKey = secretKey;
}

FakeService::~FakeService()
{
    if (d->context) {
        QObject::connect(&d->thread, &QThread::finished, d->context, &QObject::deleteLater);
        d->thread.quit();
        d->thread.wait();
    }
    if (d->envSet && qgetenv(kEnvBase.constData()) == baseUrl().toUtf8())
        qunsetenv(kEnvBase.constData());
}

bool FakeService::start()
{
    if (d->context)
        return d->port != 0;
    d->context = new QObject;
    d->context->moveToThread(&d->thread);
    d->thread.setObjectName(QStringLiteral("FakeService"));
    d->thread.start();
    Private *p = d.get();
    QMetaObject::invokeMethod(
        d->context,
        [p] {
            auto *server = new QTcpServer(p->context);
            QObject::connect(
                server, &QTcpServer::newConnection, server, [p, server] { p->onConnection(server); });
            if (server->listen(QHostAddress::LocalHost, 0))
                p->port = server->serverPort();
        },
        Qt::BlockingQueuedConnection);
    if (d->port == 0)
        return false;
    qputenv(kEnvBase.constData(), baseUrl().toUtf8());
    d->envSet = true;
    return true;
}

QString FakeService::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(d->port);
}

void FakeService::enqueue(Behaviour behaviour, int times)
{
    QMutexLocker lock(&d->mutex);
    for (int i = 0; i < times; ++i) {
        Step s;
        s.behaviour = behaviour;
        d->steps.push_back(s);
    }
}

void FakeService::setTranslator(std::function<QString(const QString &, const QString &)> translator)
{
    QMutexLocker lock(&d->mutex);
    d->translator = std::move(translator);
}

void FakeService::enqueueBody(const QByteArray &body)
{
    QMutexLocker lock(&d->mutex);
    Step s;
    s.customBody = true;
    s.body = body;
    d->steps.push_back(s);
}

QList<FakeService::Request> FakeService::requests() const
{
    QMutexLocker lock(&d->mutex);
    return d->requests;
}

void FakeService::clearRequests()
{
    QMutexLocker lock(&d->mutex);
    d->requests.clear();
}
