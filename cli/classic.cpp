#include "cli/classic.h"

#include "cli/context.h"
#include "cli/credentials.h"
#include "cli/options.h"
#include "engine/classic/workthread.h"
#include "service/client.h"

#include <QEventLoop>

namespace cli {

int runClassic(const Context &context)
{
    const Options &options = context.options;
    const Output &output = context.output;
    QString appid, secretKey;
    const int status = credentials(output, &appid, &secretKey);
    if (status != Translated)
        return status;

    WorkThread worker;
    worker.appid = appid;
    worker.secretkey = secretKey;
    worker.dstindex = service::DST.indexOf(options.run.job.to);
    worker.modelindex = options.run.job.layouts.first() == engine::Layout::Bilingual ? 1 : 0;
    worker.fpath = options.paths.first();

    // trigger and finished are queued to this thread, so "ok" is seen before the loop quits.
    bool saved = false;
    QEventLoop loop;
    QObject::connect(&worker, &WorkThread::trigger, &loop, [&saved, &output](const QString &line) {
        if (line == QLatin1String("ok"))
            saved = true;
        else
            output.err(line);
    });
    QObject::connect(&worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker.start();
    loop.exec();
    worker.wait();

    if (!saved)
        return DocumentFailed;
    // The job saves beside the input when the working directory takes no new file.
    output.err(QStringLiteral("-----已保存：") + worker.savedPath() + QStringLiteral("-----"));
    return Translated;
}

} // namespace cli
