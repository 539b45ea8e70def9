/*
 * Serves canned or computed translation replies over HTTP from a thread of its own while the
 * test's thread sets them up. start() creates a Listener on that thread and waits for its port;
 * each connection then collects one request, which answer() parses, records, matches with the next
 * queued Step and, for steps without a fixed reply, checks against keys, signature and limits
 * before translating. Both threads share the state in Private under one non-recursive mutex, so
 * code that holds it must not call a method that locks it again. The setters work before or after
 * start().
 */
#include "support/fakeservice.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <mutex>

namespace {

// Compared byte for byte with the undecoded target up to its '?', so a percent-encoded spelling of
// the same path gets the 404 page.
const QByteArray kPath = QByteArrayLiteral("/api/trans/vip/translate");
// start() sets this variable for the whole process and the destructor takes it away again.
const QByteArray kEnvBase = QByteArrayLiteral("DOCX_TRANSLATOR_API_BASE");

// One queued instruction for one request. With customBody set, body is sent as it stands and
// behaviour is ignored; the flag is separate so that an empty body can be queued too.
struct Step
{
    FakeService::Behaviour behaviour = FakeService::Behaviour::Translate;
    QByteArray body; // the reply body, when customBody is set
    bool customBody = false;
};

// The length counts the bytes of body, so text must already be encoded. The reply announces the
// end of the connection because onConnection() handles a single request on each socket.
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

// The code goes out as a JSON string, "54001" and not 54001. Errors travel with HTTP status 200,
// so a client has to look into the body to see them.
QByteArray errorBody(const char *code, const char *message)
{
    QJsonObject o;
    o.insert(QStringLiteral("error_code"), QString::fromLatin1(code));
    o.insert(QStringLiteral("error_msg"), QString::fromLatin1(message));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// For the numeric codes limitOrError() returns. A code without a case here is still sent, with the
// message "ERROR", so a test may queue any number.
QByteArray errorBody(int code)
{
    const char *message = "ERROR";
    switch (code) {
    case 54000:
        message = "PARAM_FROM_TO_OR_Q_EMPTY";
        break;
    case 54003:
        message = "Invalid Access Limit";
        break;
    case 54004:
        message = "Account Balance Is Insufficient";
        break;
    case 52001:
        message = "TIMEOUT";
        break;
    case 52002:
        message = "SYSTEM ERROR";
        break;
    default:
        break;
    }
    return errorBody(QByteArray::number(code).constData(), message);
}

// A form value: '+' is a blank, then percent-decoding over UTF-8.
QString formDecode(QByteArray value)
{
    value.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(value));
}

// Counts a surrogate pair once: a letter followed by an emoji outside the basic plane is 2 here,
// while QString::size() gives 3. The maxChars limit and characterCount() both rest on this count.
qint64 codePoints(const QString &text)
{
    return text.toUcs4().size();
}

// The language the service says it detected in a request asked "auto": Chinese when its first line
// holds a CJK ideograph, else English.
QString detectedLanguage(const QStringList &lines)
{
    // value(0) yields an empty string when there are no lines, so an empty query is reported as
    // English. One ideograph is enough: "Q3 中" gives "zh", and lines after the first have no say.
    for (const QChar c : lines.value(0)) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return QStringLiteral("zh");
    }
    return QStringLiteral("en");
}

// The value of one header of a request head, by its lowercase name.
QByteArray headerValue(const QByteArray &head, const QByteArray &name)
{
    // Splitting at '\n' leaves a '\r' on the lines, which trimmed() removes. The loop starts at 1
    // to pass over the request line, and only the first colon separates, so a value may hold
    // colons itself. The first matching header wins.
    const QList<QByteArray> lines = head.split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon > 0 && lines[i].left(colon).trimmed().toLower() == name)
            return lines[i].mid(colon + 1).trimmed();
    }
    return QByteArray();
}

// The order matters: parse() compares a GET's pairs with this list position by position. For a
// POST it serves only as the set of required keys.
const QList<QByteArray> kKeys = { "appid", "q", "from", "to", "salt", "sign" };

} // namespace

namespace {

// The service's end on its own thread. The test's thread starts it by name (string-based calls
// carry nothing built in the caller's code), and hands it what it needs under its mutex: Qt's
// queues order these hand-overs with locks of their own, which a ThreadSanitizer build cannot see.
class Listener : public QObject
{
    Q_OBJECT

public:
    // Runs on the test's thread. The lock pairs with the one in listen(), which reads the callback
    // on the service's thread.
    explicit Listener(std::function<void(QTcpServer *)> onConnection)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_onConnection = std::move(onConnection);
    }

    // 0 until listen() has run, and still 0 if it could not bind.
    quint16 port() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_port;
    }

public slots:
    // Must run on the service's thread: the server made here belongs to the thread that creates
    // it, and its signals and sockets are handled there.
    void listen()
    {
        // Copied out so that the lambda below owns its callback and needs no lock for each
        // connection.
        std::function<void(QTcpServer *)> onConnection;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            onConnection = m_onConnection;
        }
        // As a child of the listener, the server is destroyed with it, on the service's thread.
        auto *server = new QTcpServer(this);
        connect(server, &QTcpServer::newConnection, server, [server, onConnection] { onConnection(server); });
        // Asking for port 0 lets the system pick a free one, so several services can run side by
        // side. A failed listen is reported as port 0.
        const quint16 port = server->listen(QHostAddress::LocalHost, 0) ? server->serverPort() : 0;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_port = port;
    }

private:
    mutable std::mutex m_mutex;
    std::function<void(QTcpServer *)> m_onConnection;
    quint16 m_port = 0;
};

} // namespace

class FakeService::Private
{
public:
    // appid and secretKey are set in the constructor, before the thread exists, and not changed
    // afterwards; that is why parse() and answer() read them without the mutex.
    QString appid;
    QString secretKey;

    mutable std::mutex mutex; // guards everything below, shared with the server's thread
    std::deque<Step> steps;
    QList<Request> requests;
    std::function<QString(const QString &, const QString &)> translator;
    // Kept apart from translator so that translateBody() can apply it on top of whichever
    // translation is set.
    bool inContext = false; // see FakeService::inContext

    double qps = 0;
    double loweredQps = 0;
    bool strictWindow = false;
    int maxChars = 0;
    std::deque<int> errors; // codes for the next well-formed requests
    // The pair behind setErrorAfter(): errorAfterLeft counts down the requests still let through,
    // then errorAfterCode stays in force until it is changed. A code of 0 means off.
    int errorAfterCode = 0;
    int errorAfterLeft = 0;
    int latencyMs = 0;
    // Holds every request received, refused ones included. Entries older than a second are dropped
    // by limitOrError(), and only while a rate limit is on.
    std::deque<qint64> arrivals; // of the last second, by `elapsed`
    int requestCount = 0;
    qint64 characterCount = 0;
    int limitedCount = 0;
    QElapsedTimer elapsed;

    // The members from here down are used by start(), baseUrl() and the destructor without the
    // mutex; the code that runs on the server's thread does not touch them.
    QThread thread;
    QObject *context = nullptr; // lives on `thread`; owns the server, which owns its sockets
    quint16 port = 0;
    bool envSet = false;

    // Locks the mutex itself, so it must not be called with it held. An empty queue gives a
    // default Step, which is a plain Translate.
    Step nextStep()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (steps.empty())
            return Step();
        Step s = steps.front();
        steps.pop_front();
        return s;
    }

    // Reads the keys from the query of a GET or the body of a POST and judges their form, but
    // refuses nothing: answer() decides from the flags, so that a bad request can be recorded as
    // well. Any method other than POST is read like a GET.
    Request parse(const QByteArray &method, const QByteArray &target, const QByteArray &body,
        const QByteArray &contentType, bool *pathOk) const
    {
        Request r;
        r.target = target;
        r.post = method == "POST";
        r.contentType = contentType;
        // A POST passes the path check only without a '?', since its keys belong in the body.
        const int qm = target.indexOf('?');
        *pathOk = target.left(qm < 0 ? target.size() : qm) == kPath && (!r.post || qm < 0);
        const QByteArray query = r.post ? body : qm < 0 ? QByteArray() : target.mid(qm + 1);
        const QList<QByteArray> pairs = query.isEmpty() ? QList<QByteArray>() : query.split('&');
        // A GET needs exactly six pairs to count as ordered, so one that also sends needIntervene
        // fails. A POST may carry such extra keys, because keysPresent looks at the required ones
        // alone.
        bool inOrder = !r.post && pairs.size() == kKeys.size();
        QList<QByteArray> seen;
        bool once = true;
        for (int i = 0; i < pairs.size(); ++i) {
            const int eq = pairs[i].indexOf('=');
            const QByteArray key = eq < 0 ? pairs[i] : pairs[i].left(eq);
            const QByteArray raw = eq < 0 ? QByteArray() : pairs[i].mid(eq + 1);
            // A '+' means a blank only in a form body. In a GET it stays a plus: "a+b" is read as
            // "a b" from a POST and as "a+b" from a target.
            const QString value
                = r.post ? formDecode(raw) : QString::fromUtf8(QByteArray::fromPercentEncoding(raw));
            // The index test comes first because a request may have more pairs than kKeys has
            // entries. A key without '=' breaks the order too, even in its right place.
            if (i >= kKeys.size() || key != kKeys[i] || eq < 0)
                inOrder = false;
            if (kKeys.contains(key)) {
                // Turns false for good on a repeated key or one without '='. While it holds, seen
                // has no duplicates, so six entries in it mean that each required key came once.
                once = once && eq >= 0 && !seen.contains(key);
                seen << key;
            }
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
            else if (key == "needIntervene")
                r.needIntervene = value;
        }
        r.keysInOrder = inOrder;
        r.keysPresent = once && seen.size() == kKeys.size();
        // The signature covers the decoded values as UTF-8, not their percent-encoded form.
        // toHex() writes lowercase digits and the comparison is exact, so an uppercase signature
        // is refused.
        const QByteArray expected
            = QCryptographicHash::hash((r.appid + r.q + r.salt + secretKey).toUtf8(), QCryptographicHash::Md5)
                  .toHex();
        r.signatureOk = (r.post ? r.keysPresent : inOrder) && r.sign.toLatin1() == expected;
        return r;
    }

    // The error code a well-formed request gets from the tier's limits and the codes the test set,
    // or 0. Called with the mutex held.
    int limitOrError(const Request &r, qint64 arrival)
    {
        // The smaller of the limits that are switched on. With qps 10 and loweredQps 2 it is 2;
        // with qps 0, meaning no limit, loweredQps alone counts.
        const double limit = loweredQps > 0 && (qps <= 0 || loweredQps < qps) ? loweredQps : qps;
        if (limit > 0) {
            // The two windows differ only for an arrival exactly 1000 ms old. With a limit of 1
            // and requests at 0 and 1000, Open drops the first and lets the second pass, while
            // Strict keeps both and refuses the second.
            while (!arrivals.empty()
                && (strictWindow ? arrivals.front() < arrival - 1000 : arrivals.front() <= arrival - 1000))
                arrivals.pop_front();
            // answer() has already added the current request to arrivals, hence "greater than": at
            // a limit of 2, the third request within a second is the first one refused.
            if (static_cast<double>(arrivals.size()) > limit)
                return 54003;
        }
        // Reached only by requests within the rate limit, so a 54003 from above does not use up a
        // queued code.
        if (!errors.empty()) {
            const int code = errors.front();
            errors.pop_front();
            return code;
        }
        // After setErrorAfter(54004, 2), two requests pass and count down to 0, and the third and
        // later ones get 54004. Requests answered by the rate limit or a queued code do not count
        // down.
        if (errorAfterCode != 0) {
            if (errorAfterLeft == 0)
                return errorAfterCode;
            --errorAfterLeft;
        }
        if (maxChars > 0 && codePoints(r.q) > maxChars)
            return 54000;
        return 0;
    }

    // Locks the mutex, so answer() calls it after releasing its own lock. drop leaves out that
    // many entries at the end, extra adds one, and shape rearranges the entries once they are all
    // built.
    QByteArray translateBody(const Request &r, int drop, bool extra, FakeService::Behaviour shape) const
    {
        // The translator is copied and called outside the lock, so it may itself call the
        // service's methods without a deadlock. It runs on the service's thread, so whatever it
        // captures must allow for that.
        std::function<QString(const QString &, const QString &)> tr;
        bool contextOn = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            tr = translator;
            contextOn = inContext;
        }
        // The service answers one entry per line of the query; an empty query has no lines.
        QStringList lines = r.q.isEmpty() ? QStringList() : r.q.split(QLatin1Char('\n'));
        QJsonArray result;
        // With no lines and drop 1 the bound is -1 and the loop does not run.
        for (int i = 0; i < lines.size() - drop; ++i) {
            QJsonObject entry;
            entry.insert(QStringLiteral("src"), lines[i]);
            const QString dst = tr ? tr(lines[i], r.to) : r.to + QLatin1Char(':') + lines[i];
            entry.insert(QStringLiteral("dst"), contextOn ? FakeService::inContext(lines[i], dst) : dst);
            result.append(entry);
        }
        using B = FakeService::Behaviour;
        // Whole entries change places, so each dst stays beside its own src and a client can still
        // pair them by src, though not by position.
        if (shape == B::Reordered) {
            QJsonArray reversed;
            for (auto it = result.end(); it != result.begin();)
                reversed.append(*--it);
            result = reversed;
        } else if (shape == B::Merged && result.size() >= 2) {
            // Lines A, B, C become "A B", "C" and an empty entry. Removing the first entry and
            // overwriting the new first one replaces A and B by their union, and the hole restores
            // the count, so comparing the number of entries with the number of lines shows nothing
            // amiss. A single line is answered as by Translate.
            QJsonObject merged;
            merged.insert(QStringLiteral("src"), QString(lines[0] + QLatin1Char(' ') + lines[1]));
            merged.insert(QStringLiteral("dst"),
                QString(result[0].toObject().value(QStringLiteral("dst")).toString() + QLatin1Char(' ')
                    + result[1].toObject().value(QStringLiteral("dst")).toString()));
            result.removeFirst();
            result[0] = merged;
            QJsonObject hole;
            hole.insert(QStringLiteral("src"), QString());
            hole.insert(QStringLiteral("dst"), QString());
            result.append(hole);
        } else if (shape == B::EmptyDst && !result.isEmpty()) {
            QJsonObject first = result[0].toObject();
            first.insert(QStringLiteral("dst"), QString());
            result[0] = first;
        }
        if (extra) {
            QJsonObject entry;
            entry.insert(QStringLiteral("src"), QStringLiteral("extra"));
            entry.insert(QStringLiteral("dst"), QStringLiteral("extra"));
            result.append(entry);
        }
        QJsonObject o;
        // The language translated from: the one asked for, or the one detected as the service does
        // (here: Chinese when the first line holds a CJK character, else English).
        o.insert(QStringLiteral("from"), r.from != QLatin1String("auto") ? r.from : detectedLanguage(lines));
        o.insert(QStringLiteral("to"), r.to);
        o.insert(QStringLiteral("trans_result"), result);
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
    }

    // The answer to one complete request head. *cut asks to close the connection after writing it
    // (an incomplete answer), *stall to send nothing and keep the connection open.
    QByteArray answer(const QByteArray &head, const QByteArray &body, bool *cut, bool *stall)
    {
        *cut = false;
        *stall = false;
        // The request line is method, target and version separated by blanks. Without a target the
        // path check fails later instead of an index going out of range.
        const int lineEnd = head.indexOf("\r\n");
        const QList<QByteArray> requestLine = head.left(lineEnd).split(' ');
        const QByteArray method = requestLine.value(0);
        const QByteArray target = requestLine.size() >= 2 ? requestLine.at(1) : QByteArray();
        bool pathOk = false;
        const Request r = parse(method, target, body, headerValue(head, "content-type"), &pathOk);
        qint64 arrival = 0;
        {
            // Recorded before any check, so requests(), the counters and the rate window include
            // requests that are then refused, cut off or left unanswered.
            std::lock_guard<std::mutex> lock(mutex);
            requests.append(r);
            ++requestCount;
            characterCount += codePoints(r.q);
            arrival = elapsed.elapsed();
            arrivals.push_back(arrival);
        }
        // Taken before the path and keys are checked: a malformed request uses up a queued step as
        // well.
        const Step step = nextStep();
        if (step.customBody)
            return jsonResponse(step.body);
        // Counted here because the switch returns this reply at once and does not reach the count
        // beside limitOrError().
        if (step.behaviour == Behaviour::Transient) {
            std::lock_guard<std::mutex> lock(mutex);
            ++limitedCount;
        }

        using B = Behaviour;
        switch (step.behaviour) {
        case B::Drop:
            // Cut the connection in the middle of the answer: an answer that never started would be
            // resent by the HTTP client on its own, so one queued Drop would not be one lost attempt.
            *cut = true;
            // Announces 1000 bytes and sends seven, so the client can tell that the answer was cut
            // and does not take it for a short but complete body.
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
        // These shape a real translation, so unlike the fixed replies above they go on through the
        // checks and limits below and may end in an error reply instead.
        case B::Translate:
        case B::ShortResult:
        case B::ExtraResult:
        case B::Reordered:
        case B::Merged:
        case B::EmptyDst:
            break;
        }
        // The checks run in a fixed order: path, keys, account, signature, then limits. The first
        // failure decides the reply, so an unknown appid gives 52003 even if the signature is
        // wrong too.
        if (!pathOk)
            return httpResponse(QByteArrayLiteral("404 Not Found"), QByteArrayLiteral("text/html"),
                QByteArrayLiteral("<html><body>Not Found</body></html>"));
        if (!(r.post ? r.keysPresent : r.keysInOrder))
            return jsonResponse(errorBody("54000", "PARAM_FROM_TO_OR_Q_EMPTY"));
        if (r.appid != appid)
            return jsonResponse(errorBody("52003", "UNAUTHORIZED USER"));
        if (!r.signatureOk)
            return jsonResponse(errorBody("54001", "Invalid Sign"));
        {
            // limitOrError() changes the arrivals and the error queues and relies on this lock.
            // The block ends before translateBody(), which takes the lock again.
            std::lock_guard<std::mutex> lock(mutex);
            if (const int code = limitOrError(r, arrival)) {
                if (code == 54003)
                    ++limitedCount;
                return jsonResponse(errorBody(code));
            }
        }
        return jsonResponse(translateBody(
            r, step.behaviour == B::ShortResult ? 1 : 0, step.behaviour == B::ExtraResult, step.behaviour));
    }

    void onConnection(QTcpServer *server)
    {
        // One signal may stand for several waiting connections, so all of them are taken.
        while (QTcpSocket *socket = server->nextPendingConnection()) {
            socket->setParent(server);
            // A request can arrive in several pieces. The buffer and the done flag live as long as
            // the slot below that holds them, which goes with the socket.
            auto buffer = std::make_shared<QByteArray>();
            auto done = std::make_shared<bool>(false);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, done] {
                buffer->append(socket->readAll());
                const int headEnd = buffer->indexOf("\r\n\r\n");
                // done keeps bytes that arrive after the request from producing a second reply on
                // the same connection.
                if (*done || headEnd < 0)
                    return;
                const QByteArray head = buffer->left(headEnd);
                // Without the header, or with one that is no number, the length is 0, which suits
                // a GET: its request ends with the blank line.
                const int length = headerValue(head, "content-length").toInt();
                // The 4 is the length of the "\r\n\r\n" between head and body. Until the announced
                // bytes are all there, the next readyRead tries again.
                if (buffer->size() < headEnd + 4 + length)
                    return;
                *done = true;
                bool cut = false;
                bool stall = false;
                const QByteArray reply = answer(head, buffer->mid(headEnd + 4, length), &cut, &stall);
                // The socket stays open and silent until the client gives up or the service is
                // destroyed.
                if (stall)
                    return;
                int latency = 0;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    latency = latencyMs;
                }
                // flush() hands the partial answer to the system before abort(), which throws away
                // what is still buffered. disconnectFromHost() instead waits until the reply is
                // written.
                const auto send = [socket, reply, cut] {
                    socket->write(reply);
                    if (cut) {
                        socket->flush();
                        socket->abort();
                    } else {
                        socket->disconnectFromHost();
                    }
                };
                // A timer, not a sleep: the other connections are served meanwhile.
                if (latency > 0)
                    QTimer::singleShot(latency, socket, send);
                else
                    send();
            });
            // Frees the socket when its connection ends, rather than holding it until the server
            // goes.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }
};

FakeService::FakeService(const QString &appid, const QString &secretKey)
    : d(std::make_unique<Private>())
{
    d->appid = appid;
    d->secretKey = secretKey;
    d->elapsed.start();
}

FakeService::~FakeService()
{
    // context is set only by start(), so a service that was never started has no thread to end.
    if (d->context) {
        // Connected by name, for the same reason as Listener's calls.
        QObject::connect(&d->thread, SIGNAL(finished()), d->context, SLOT(deleteLater()));
        // The listener, with its server and sockets, is deleted as the thread finishes. wait()
        // must come before Private is freed, because the slots on that thread use it.
        d->thread.quit();
        d->thread.wait();
    }
    // Removed only if it still points here: when another service was started later and set its own
    // address, that one stays in force.
    if (d->envSet && qgetenv(kEnvBase.constData()) == baseUrl().toUtf8())
        qunsetenv(kEnvBase.constData());
}

bool FakeService::start()
{
    // A second call does nothing but repeat the first one's result; a failed start is not tried
    // again.
    if (d->context)
        return d->port != 0;
    Private *p = d.get();
    auto *listener = new Listener([p](QTcpServer *server) { p->onConnection(server); });
    d->context = listener;
    // Done before the thread starts and from the thread that created the listener, as Qt asks: an
    // object can only be pushed away from its own thread.
    d->context->moveToThread(&d->thread);
    d->thread.setObjectName(QStringLiteral("FakeService"));
    d->thread.start();
    // Blocks until listen() has run, so the port can be read right after. The thread must already
    // be started, or the call would wait forever.
    QMetaObject::invokeMethod(d->context, "listen", Qt::BlockingQueuedConnection);
    d->port = listener->port();
    if (d->port == 0)
        return false;
    // Set only once the server is listening, so a failed start leaves the environment as it was.
    // Programs and code that read the variable earlier do not see it.
    qputenv(kEnvBase.constData(), baseUrl().toUtf8());
    d->envSet = true;
    return true;
}

// Holds port 0 before a successful start(), so it is usable only afterwards.
QString FakeService::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(d->port);
}

// Adds to the same queue as enqueueBody(), so the two can be mixed and are used up in the order of
// the calls.
void FakeService::enqueue(Behaviour behaviour, int times)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    for (int i = 0; i < times; ++i) {
        Step s;
        s.behaviour = behaviour;
        d->steps.push_back(s);
    }
}

void FakeService::setTranslator(std::function<QString(const QString &, const QString &)> translator)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->translator = std::move(translator);
}

QString FakeService::wordByWord(const QString &line, const QString &to, WordOrder order, bool spaced)
{
    // Runs of blanks count as one and those at the ends vanish. For "Sales 2024 up" and "de",
    // Reversed gives "de:up 2024 de:Sales" when spaced and "de:up2024de:Sales" when not.
    QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString &word : words) {
        // Numbers and symbols come back as they are, as the service returns them.
        if (std::any_of(word.begin(), word.end(), [](QChar c) { return c.isLetter(); }))
            word = to + QLatin1Char(':') + word;
    }
    if (order == WordOrder::Reversed)
        std::reverse(words.begin(), words.end());
    return words.join(spaced ? QStringLiteral(" ") : QString());
}

void FakeService::setWordByWord(WordOrder order, bool spaced)
{
    setTranslator([order, spaced](const QString &line, const QString &to) {
        return wordByWord(line, to, order, spaced);
    });
}

QString FakeService::longer(const QString &line, const QString &to)
{
    QString translation = to + QLatin1Char(':') + line;
    // Seven fifths of the length, rounded up: 22 characters give (154 + 4) / 5 = 31.
    const int target = (line.size() * 7 + 4) / 5;
    // The + 1 leaves room for the blank and at least one character after it. A 22-character line
    // with "de:" is 25 long, so a blank and five characters bring it to 31. "Hi" has a target of 3
    // and "de:Hi" is already longer, so it stays.
    if (translation.size() + 1 < target && !line.isEmpty()) {
        translation += QLatin1Char(' ');
        for (int i = 0; translation.size() < target; ++i)
            translation += line.at(i % line.size());
    }
    return translation;
}

void FakeService::setLonger()
{
    setTranslator(longer);
}

QString FakeService::inContext(const QString &line, const QString &translation)
{
    // The words of the source line are counted, not those of the translation, so a prefix or
    // missing blanks in the translation make no difference.
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty() || words.size() > kContextWords)
        return translation;
    QString changed = translation;
    const auto first = std::find_if(changed.begin(), changed.end(), [](QChar c) { return c.isLetter(); });
    if (first == changed.end())
        return translation; // numbers and symbols come back as they are
    *first = first->toUpper();
    // Needs no lower bound, because a letter was found above. The "e" goes right after the last
    // letter and before closing punctuation: "de:quick." becomes "De:quicke.".
    int last = changed.size() - 1;
    while (!changed.at(last).isLetter())
        --last;
    changed.insert(last + 1, QLatin1Char('e'));
    return changed;
}

void FakeService::setContext(bool on)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->inContext = on;
}

// The body is sent without looking at the path, keys or signature, and limitedCount() ignores it
// even when it holds a 54003.
void FakeService::enqueueBody(const QByteArray &body)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    Step s;
    s.customBody = true;
    s.body = body;
    d->steps.push_back(s);
}

QList<FakeService::Request> FakeService::requests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->requests;
}

// Forgets the recorded requests only; requestCount() and characterCount() go on from where they
// were.
void FakeService::clearRequests()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->requests.clear();
}

// An error set with setErrorAfter() is not queued and stays in force.
void FakeService::clearQueue()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->steps.clear();
    d->errors.clear();
}

void FakeService::setLimits(double qps, int maxChars)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->qps = qps;
    d->maxChars = maxChars;
    d->arrivals.clear(); // the new limits count from now
}

void FakeService::setWindow(Window window)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->strictWindow = window == Window::Strict;
}

// Unlike setLimits() this keeps the arrivals already recorded, so requests of the last second
// count against the new limit at once.
void FakeService::setLoweredQps(double qps)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->loweredQps = qps;
}

void FakeService::enqueueError(int code, int times)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    for (int i = 0; i < times; ++i)
        d->errors.push_back(code);
}

void FakeService::setErrorAfter(int code, int after)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->errorAfterCode = code;
    d->errorAfterLeft = after;
}

// Read when a reply is ready, so a change applies to later replies and not to those already
// waiting on their timer.
void FakeService::setLatency(int milliseconds)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->latencyMs = milliseconds;
}

int FakeService::requestCount() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->requestCount;
}

qint64 FakeService::characterCount() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->characterCount;
}

// Counts the replies of Transient and the 54003 codes from limitOrError(), whether they come from
// the rate limit or were set by the test.
int FakeService::limitedCount() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->limitedCount;
}

#include "fakeservice.moc"
