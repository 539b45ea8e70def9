#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// A stand-in for the translation service on 127.0.0.1, for tests. It serves on a thread of its own,
// so it answers whatever the test's thread is doing (waiting on a modal box, blocked in a probe...).
// It checks every request like the real service: path, the six keys (in their order for a GET, in any
// order in the form body of a POST), the signature over appid + q + salt + secret key; a request that
// fails these checks gets an error reply (54001 for a wrong signature, 52003 for an unknown APPID,
// 54000 for a missing or misplaced key). A good request gets one trans_result entry per line of q,
// unless a tier limit or an error code set by the test applies.
class FakeService
{
public:
    // What the service does with one request. Each request takes the next behaviour queued with
    // enqueue(); when the queue is empty it answers normally (Translate).
    enum class Behaviour {
        Translate, // {"from":"en","to":…,"trans_result":[{"src":line,"dst":translate(line,to)}…]}
        Drop, // closes the connection in the middle of the answer
        Html, // HTTP 502 with an HTML page
        EmptyBody, // HTTP 200 with an empty body
        ErrorReply, // {"error_code":"54001","error_msg":"Invalid Sign"} (whatever the signature)
        Transient, // {"error_code":"54003","error_msg":"Invalid Access Limit"}
        NotAnObject, // [1, 2, 3]
        WrongShape, // {"trans_result":"oops"}
        NoDst, // {"trans_result":[{"src":"x"}]}
        EmptyObject, // {}
        NullResult, // {"trans_result":null}
        ShortResult, // like Translate, without the last entry
        ExtraResult, // like Translate, with one more entry "extra"
        Stall, // reads the request and never answers
        Reordered, // like Translate, with the entries in reverse order (each with its own src)
        Merged, // like Translate, the first two lines in one entry and an empty entry at the end
        EmptyDst, // like Translate, with an empty dst for the first line
    };

    struct Request
    {
        QByteArray target; // the raw request-target of the request line, as received
        QString appid, q, from, to, salt, sign;
        bool signatureOk = false;
        bool keysInOrder = false; // a GET's six keys, in their fixed order
        bool keysPresent = false; // the six keys, each once, in any order
        bool post = false;
        QString needIntervene; // as sent; empty when absent
        QByteArray contentType; // of a POST
    };

    FakeService(const QString &appid, const QString &secretKey);
    ~FakeService();

    // Listens on 127.0.0.1 (any port) and points the program at it through DOCX_TRANSLATOR_API_BASE.
    bool start();
    QString baseUrl() const;

    void enqueue(Behaviour behaviour, int times = 1);
    // Replaces the translation of one line (default: "<to>:" + line).
    void setTranslator(std::function<QString(const QString &line, const QString &to)> translator);
    // Word by word, as a service that translates each word on its own: every word (a stretch between
    // blanks) with a letter becomes "<to>:" + word, so the translation of any part of a line appears inside
    // the line's. Words are joined by a blank, or by nothing when `spaced` is false (as Chinese writes);
    // Reversed also turns their order round.
    enum class WordOrder { Kept, Reversed };
    static QString wordByWord(const QString &line, const QString &to, WordOrder order, bool spaced);
    void setWordByWord(WordOrder order, bool spaced = true);
    // Context: a line of at most kContextWords words (a bold word, a link, sent on its own) comes
    // back in another form than the same words inside a longer line, as a real service inflects,
    // capitalises or chooses a word by its context: its translation's first letter in upper case and
    // an "e" after its last letter ("de:quick" alone becomes "De:quicke"). Longer lines come back as
    // they would without it; a line without letters comes back as it is. It applies over the plain,
    // word-by-word and custom translations.
    // Longer: each translation about 40 % longer than its line, as English runs in German: "<to>:",
    // the line, then a blank and the line's own first characters (cycled) until it is 7/5 of the
    // line's length, so that it breaks where the source breaks and keeps its script's widths
    // ("de:Quarterly sales report Quart").
    static QString longer(const QString &line, const QString &to);
    void setLonger();
    static constexpr int kContextWords = 3;
    static QString inContext(const QString &line, const QString &translation);
    void setContext(bool on);
    // A custom reply body for the next request (HTTP 200, application/json).
    void enqueueBody(const QByteArray &body);

    QList<Request> requests() const;
    void clearRequests();
    // Drops the behaviours and error codes queued and not yet used.
    void clearQueue();

    // The account's tier: a request that would make more than qps within one second gets 54003 (the
    // refused ones count too, as the service's own counter does); a q of more than maxChars code
    // points gets 54000. 0 lifts a limit.
    void setLimits(double qps, int maxChars);
    // How the service counts its second. Open: a request counts those that came less than a second
    // before it. Strict: one that came exactly a second before too, so that requests spaced exactly
    // 1/qps apart are one too many as soon as the network's timing brings two a hair closer.
    enum class Window { Open, Strict };
    void setWindow(Window window);
    // An account whose limit was lowered under its tier's: beyond this many requests a second the
    // service answers 54003, whatever setLimits() says. 0 lifts it.
    void setLoweredQps(double qps);
    // The next `times` well-formed requests get this error code.
    void enqueueError(int code, int times = 1);
    // Every well-formed request after the first `after` ones (counted from now) gets this code; 0
    // as code turns it off.
    void setErrorAfter(int code, int after = 0);
    // Every answer leaves this many milliseconds after its request came in; other connections are
    // served meanwhile.
    void setLatency(int milliseconds);

    int requestCount() const;
    qint64 characterCount() const; // code points of q, over every request
    int limitedCount() const; // 54003 answers

private:
    class Private;
    std::unique_ptr<Private> d;
};
