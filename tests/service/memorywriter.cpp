// A second process for the cache tests: stores batches under one prefix, reads each back at once,
// and prints the batch's number after it is committed.
//
//   memory_writer PATH PREFIX BATCHES   BATCHES of 10 texts each; 0 goes on until SIGTERM or SIGKILL
//
// Exit code 0 when every batch was stored and read back, 1 for bad arguments, 2 when the cache did
// not open, 3 when a store failed, 4 when a batch stored was not read back whole.

#include "service/memory.h"

#include <QCoreApplication>
#include <QStringList>
#include <csignal>
#include <cstdio>

namespace {

QStringList batchTexts(const QString &prefix, int batch)
{
    QStringList texts;
    for (int i = 0; i < 10; ++i)
        texts << QStringLiteral("%1 %2 %3").arg(prefix).arg(batch).arg(i);
    return texts;
}

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int)
{
    stopRequested = 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 1;
    const QString prefix = args.at(2);
    const int batches = args.at(3).toInt();

    service::TranslationMemory::Error error;
    QString message;
    auto cache = service::TranslationMemory::open(args.at(1), &error, &message);
    if (!cache) {
        std::fprintf(stderr, "%s\n", message.toUtf8().constData());
        return 2;
    }
    std::signal(SIGTERM, requestStop);
    int batch = 0;
    for (; (batches == 0 && !stopRequested) || batch < batches; ++batch) {
        const QStringList texts = batchTexts(prefix, batch);
        QStringList translations;
        for (const QString &text : texts)
            translations << QStringLiteral("T ") + text;
        if (!cache->store(QStringLiteral("en"), QStringLiteral("zh"), false, texts, translations)) {
            std::fprintf(stderr, "store %d: %s\n", batch, cache->lastError().toUtf8().constData());
            return 3;
        }
        std::printf("%d\n", batch);
        std::fflush(stdout);
        if (cache->lookup(QStringLiteral("en"), QStringLiteral("zh"), false, texts).size() != texts.size()) {
            std::fprintf(stderr, "batch %d not read back\n", batch);
            return 4;
        }
    }
    // Everything this process stored is still there, whatever the other processes did meanwhile.
    for (int done = 0; done < batch; ++done) {
        if (cache->lookup(QStringLiteral("en"), QStringLiteral("zh"), false, batchTexts(prefix, done)).size()
            != 10) {
            std::fprintf(stderr, "batch %d lost\n", done);
            return 4;
        }
    }
    return 0;
}
