/*
 * Reads the APPID and the secret key from the environment and has the service confirm them, ending
 * before any request when one is missing. One overload calls service::probe() and hands the pair
 * back for the caller's own job; the other starts the check on the FastRun and waits for its
 * signal in a local event loop. Both turn the outcome into the same set of exit statuses.
 */
#include "cli/credentials.h"

#include "cli/context.h"
#include "cli/words.h"
#include "engine/run/fastrun.h"
#include "service/client.h"

#include <QEventLoop>

namespace cli {

namespace {

    // The credentials from the environment; false (with the message printed) when one is missing.
    bool readCredentials(const Output &output, QString *appid, QString *secretKey)
    {
        *appid = qEnvironmentVariable("DOCX_TRANSLATOR_APPID");
        *secretKey = qEnvironmentVariable("DOCX_TRANSLATOR_SECRET_KEY");
        // A variable that is set but empty counts as missing.
        if (!appid->isEmpty() && !secretKey->isEmpty())
            return true;
        usageError(output, QStringLiteral("set DOCX_TRANSLATOR_APPID and DOCX_TRANSLATOR_SECRET_KEY"));
        return false;
    }

} // namespace

int credentials(const Output &output, QString *appid, QString *secretKey)
{
    if (!readCredentials(output, appid, secretKey))
        return UsageError;
    switch (service::probe(QStringLiteral("ok"), *appid, *secretKey)) {
    case service::ProbeResult::Pass:
        return Translated;
    case service::ProbeResult::Fail:
        output.err(prefix() + QStringLiteral("the service rejected the APPID or the secret key"));
        return CredentialsRejected;
    case service::ProbeResult::Unreachable:
        break;
    }
    // Only Unreachable gets here, since the other two cases return.
    output.err(prefix() + QStringLiteral("the translation service cannot be reached"));
    return ServiceUnreachable;
}

int credentials(const Output &output, engine::FastRun &run)
{
    QString appid, secretKey;
    if (!readCredentials(output, &appid, &secretKey))
        return UsageError;
    engine::CredentialCheck check;
    QEventLoop loop;
    // With loop as the context object the connection ends when this function does, so the lambda's
    // references to check and loop never outlive them. The result is copied because the switch
    // reads it after the loop has ended.
    QObject::connect(
        &run, &engine::FastRun::credentialsChecked, &loop, [&](const engine::CredentialCheck &c) {
            check = c;
            loop.quit();
        });
    run.checkCredentials(appid, secretKey);
    loop.exec();
    switch (check.result) {
    case engine::CredentialCheck::Result::Pass:
        return Translated;
    case engine::CredentialCheck::Result::Rejected:
        output.err(prefix()
            + QStringLiteral("the service rejected the credential check (%1): ").arg(check.error.serviceCode)
            + errorWords(check.error));
        return CredentialsRejected;
    case engine::CredentialCheck::Result::Unreachable:
        break;
    }
    // What the service did meanwhile, or that it said nothing at all.
    const QString why = errorWords(check.error);
    // An interrupted check, or one without an error text, is reported as a timeout. The shorter of
    // the two limits is shown, converted from milliseconds: 8000 and 20000 would give "no answer
    // within 8 s".
    output.err(prefix() + QStringLiteral("the translation service cannot be reached: ")
        + (why.isEmpty() || check.error.kind == service::TranslateError::Kind::Interrupted
                ? QStringLiteral("no answer within %1 s")
                      .arg(qMin(service::probeTimeout(), service::requestTimeout()) / 1000.0)
                : why));
    return ServiceUnreachable;
}

} // namespace cli
