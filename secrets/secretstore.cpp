#include "secrets/secretstore.h"

#include <QEventLoop>
#include <qt5keychain/keychain.h>

namespace secrets {
namespace {

    const QString &serviceName()
    {
        static const QString name = QStringLiteral("docx-translator");
        return name;
    }

    const QString &entryKey()
    {
        static const QString key = QStringLiteral("secretkey");
        return key;
    }

    // Store jobs answer asynchronously; the callers need the answer before they go on, so wait in a
    // local loop that takes no user input. Some back ends answer inside start() already.
    void runToEnd(QKeychain::Job &job)
    {
        job.setAutoDelete(false);
        job.setInsecureFallback(false);
        job.setKey(entryKey());
        bool done = false;
        QEventLoop loop;
        QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
            done = true;
            loop.quit();
        });
        job.start();
        if (!done)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

} // namespace

std::optional<QString> readSecret()
{
    QKeychain::ReadPasswordJob job(serviceName());
    runToEnd(job);
    if (job.error() != QKeychain::NoError)
        return std::nullopt;
    return job.textData();
}

StoreResult writeSecret(const QString &secret)
{
    QKeychain::WritePasswordJob job(serviceName());
    job.setTextData(secret);
    runToEnd(job);
    if (job.error() != QKeychain::NoError)
        return { false, job.errorString() };
    return { true, {} };
}

} // namespace secrets
