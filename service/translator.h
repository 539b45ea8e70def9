#pragma once

// The seam between the fast job and the translation service. The job sees one Translator: the sender,
// or the pacing decorator around it; the job asks the translation cache itself. Tests hand it a fake.

#include "service/codes.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace service {

// Why a request brought back no usable translation: a kind, the service's code and what was seen,
// which each front end words in its own language.
struct TranslateError
{
    enum class Kind {
        None,
        Network, // no answer, a dropped connection, a time-out
        BadReply, // an answer that is not the service's JSON of the expected shape
        Mismatch, // a reply whose entries do not answer the request's lines one by one, in order
        Service, // the service answered an error code (serviceCode)
        Interrupted, // the job was stopped before the answer came
        Memory, // the translations came, but the translation memory could not store them (detail: why)
    };
    // What exactly did not hold, when the program itself saw it (the front ends word it with the
    // numbers below); None when detail says it in the system's or the service's own words.
    enum class Cause {
        None,
        TimedOut, // Network: no answer within timeoutMs
        BadAddress, // Network: the service's address is not a valid URL (detail: the address)
        EmptyReply, // BadReply: an answer with an empty body (detail: its HTTP status, when not 200)
        LineCount, // Mismatch: sent lines, received entries
        OtherLine, // Mismatch: the entry at line (1-based) answers another line
        EmptyLine, // Mismatch: the entry at line (1-based) is empty for a line with letters
    };
    Kind kind = Kind::None;
    int serviceCode = 0; // the service's error_code when kind is Service
    QString detail; // what was seen, for diagnostics (a network error string, the reply's error_msg)
    Cause cause = Cause::None;
    int line = 0; // OtherLine, EmptyLine
    int sent = 0; // LineCount
    int received = 0; // LineCount
    int timeoutMs = 0; // TimedOut

    bool ok() const { return kind == Kind::None; }
    // Temporary errors are worth another attempt; the rest stop the job (an account that cannot go
    // on, a language direction the service does not offer, ...). Decided by the table of codes.
    bool temporary() const;
    // The kind of the service's code when kind is Service, else Unknown.
    CodeKind codeKind() const;
};

// Unicode code points, as the service counts characters: a surrogate pair is one.
int codePoints(const QString &text);
// The characters of a request as the service counts them: code points of the texts joined by line
// feeds.
qint64 queryChars(const QStringList &texts);

// None when a reply carries one translation per text sent, else Mismatch with what was seen. The one
// place a reply's number of lines is checked.
TranslateError lineCountError(int sent, int received);
// None when each entry of a reply belongs to the line sent at its place, else Mismatch naming the
// first that does not: its source (sources[i], when the reply gives one) is not that line once both
// are trimmed, as the service trims what it receives, or its translation is empty for a line with
// letters (two lines merged into one entry leave such a hole). The lists are of the same length.
TranslateError entryError(
    const QStringList &sent, const QStringList &sources, const QStringList &translations);

struct TranslateRequest
{
    QStringList texts; // one line each: no text holds a line feed
    QString from = QStringLiteral("auto");
    QString to = QStringLiteral("zh");
    bool termBase = false; // apply the account's own term base (needIntervene=1)
    // Called when the sender has handed the whole request to the network, where it can tell, on the
    // thread that called translate() and before done. A request the machine sent late reaches the
    // service late: the pace counts it in the service's window from then.
    std::function<void()> departed = {};
};

struct TranslateResult
{
    QStringList texts; // on success, one translation per text of the request, in order
    TranslateError error;
    // The language the service translated from, as its code (the reply's "from": the language it
    // detected when asked to), empty when the reply names none of the languages table's.
    QString detected;
    bool ok() const { return error.ok(); }
};

class Translator
{
public:
    using Done = std::function<void(const TranslateResult &result)>;

    virtual ~Translator() = default;

    // Starts translating the request. done is called exactly once, from the event loop of the thread
    // that called translate() and never from within translate() itself. Requests may overlap: an
    // implementation answers each through its own done.
    virtual void translate(const TranslateRequest &request, Done done) = 0;

    // Drops every request not yet answered; their done is called with Kind::Interrupted.
    virtual void cancelAll() = 0;
    // Drops the requests not yet sent, answering them Interrupted; those already sent are answered as
    // they come (without further tries), since the service charges for them anyway. By default it
    // drops every request, as cancelAll().
    virtual void cancelWaiting() { cancelAll(); }
};

} // namespace service
