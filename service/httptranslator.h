#pragma once

// The fast job's sender: one signed POST per request, many in flight at once, each answered with
// the translations or a typed error. It never retries; PacedTranslator does.

#include "service/translator.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace service {

struct HttpOptions
{
    int timeoutMs = 30000; // for the whole request, from sending to the last byte of the answer
    int connections = 24; // requests that may be on the wire at once
};

// The form body of one request: appid, q (the texts joined by '\n'), from, to, salt, sign, and
// needIntervene=1 when the term base applies. Values are UTF-8, percent-encoded as a form wants
// them; the signature covers q as it stands, before encoding.
QByteArray formBody(
    const QString &appid, const QString &secretKey, const TranslateRequest &request, int salt);

class HttpTranslator : public Translator
{
public:
    // Sends to apiBase(). Use it on the thread that created it.
    HttpTranslator(const QString &appid, const QString &secretKey, const HttpOptions &options = {});
    ~HttpTranslator() override;

    void translate(const TranslateRequest &request, Done done) override;
    // Aborts every request on the wire; each is answered Interrupted before cancelAll() returns.
    void cancelAll() override;
    // Every request it has is on the wire: each is answered as it comes.
    void cancelWaiting() override { }

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace service
