// A stand-in for the translation service to try the programs by hand, without an account:
//   build/tests/support/fake-service [--qps N] [--max-chars N] [--latency MS] [--error-after CODE N]
//                                    [--word-by-word kept|reversed] [--context] [--replies LIST]
//                                    [--strict] [--lowered-qps N] [--longer]
// prints the address to put in DOCX_TRANSLATOR_API_BASE and serves until it is stopped. The APPID is
// "demo" and the secret key "demo-secret"; a translation reads "<to>:" followed by the source line,
// or with --word-by-word, "<to>:" before each word (see FakeService::wordByWord); with --context a
// line of up to three words comes back in another form (see FakeService::inContext).
#include "support/fakeservice.h"

#include <QCoreApplication>
#include <QHash>
#include <QTextStream>
#include <QTimer>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString usage = QStringLiteral(
        "usage: fake-service [--qps N] [--max-chars N] [--latency MS] [--error-after CODE N]\n"
        "                    [--word-by-word kept|reversed] [--context] [--replies LIST]\n"
        "                    [--strict] [--lowered-qps N] [--longer]\n"
        "Serves a stand-in for the translation service on 127.0.0.1 and prints its address, for\n"
        "DOCX_TRANSLATOR_API_BASE; APPID demo, secret key demo-secret. A translation is the target code,\n"
        "a colon and the line; with --word-by-word, the code before each word (reversed: in reverse "
        "order).\n"
        "With --context, a line of up to three words (a bold word or a link sent on its own) comes back\n"
        "in another form than inside a longer line: its first letter in upper case and an \"e\" after\n"
        "its last letter, so that a span's translation alone differs from the same words in its\n"
        "paragraph's, as with a real service.\n"
        "--replies gives the first requests' answers in turn, a comma list of: ok, reordered (entries\n"
        "in reverse order), merged (two lines in one entry, an empty entry at the end), empty-dst,\n"
        "short, html (a 502 page), drop, stall. Each time it received more, it prints on standard\n"
        "error what it received in all: 'received: N requests, M characters'.\n"
        "With --strict, a request exactly a second after another counts it in its second (--qps);\n"
        "--lowered-qps N answers 54003 beyond N requests a second, as an account whose limit was lowered\n"
        "under its tier's.\n"
        "With --longer, each translation is about 40 % longer than its line (the line, then its own\n"
        "first characters), as English runs in German.\n");
    // A misspelt option would otherwise be ignored, and a run tried with settings it never had.
    const QStringList known { QStringLiteral("--qps"), QStringLiteral("--max-chars"),
        QStringLiteral("--latency"), QStringLiteral("--word-by-word"), QStringLiteral("--error-after"),
        QStringLiteral("--replies"), QStringLiteral("--lowered-qps") };
    for (int i = 1; i < app.arguments().size(); ++i) {
        const QString arg = app.arguments().at(i);
        if (arg == QLatin1String("--help")) {
            QTextStream(stdout) << usage;
            return 0;
        }
        if (arg == QLatin1String("--context") || arg == QLatin1String("--strict")
            || arg == QLatin1String("--longer"))
            continue; // a switch without a value
        if (known.contains(arg)) {
            i += arg == QLatin1String("--error-after") ? 2 : 1;
            continue;
        }
        QTextStream(stderr) << "fake-service: unknown argument " << arg << "\n" << usage;
        return 2;
    }
    FakeService service(QStringLiteral("demo"), QStringLiteral("demo-secret"));
    const QStringList args = app.arguments();
    double qps = 0;
    int maxChars = 0;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--qps"))
            qps = args.at(i + 1).toDouble();
        else if (args.at(i) == QLatin1String("--max-chars"))
            maxChars = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--lowered-qps"))
            service.setLoweredQps(args.at(i + 1).toDouble());
        else if (args.at(i) == QLatin1String("--latency"))
            service.setLatency(args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--word-by-word"))
            service.setWordByWord(args.at(i + 1) == QLatin1String("reversed")
                    ? FakeService::WordOrder::Reversed
                    : FakeService::WordOrder::Kept);
        else if (args.at(i) == QLatin1String("--error-after") && i + 2 < args.size())
            service.setErrorAfter(args.at(i + 1).toInt(), args.at(i + 2).toInt());
        else if (args.at(i) == QLatin1String("--replies")) {
            using B = FakeService::Behaviour;
            const QHash<QString, B> names { { QStringLiteral("ok"), B::Translate },
                { QStringLiteral("reordered"), B::Reordered }, { QStringLiteral("merged"), B::Merged },
                { QStringLiteral("empty-dst"), B::EmptyDst }, { QStringLiteral("short"), B::ShortResult },
                { QStringLiteral("html"), B::Html }, { QStringLiteral("drop"), B::Drop },
                { QStringLiteral("stall"), B::Stall } };
            for (const QString &name : args.at(i + 1).split(QLatin1Char(','))) {
                if (!names.contains(name)) {
                    QTextStream(stderr) << "fake-service: unknown reply " << name << "\n" << usage;
                    return 2;
                }
                service.enqueue(names.value(name));
            }
        }
    }
    service.setContext(args.contains(QStringLiteral("--context")));
    if (args.contains(QStringLiteral("--longer")))
        service.setLonger();
    if (args.contains(QStringLiteral("--strict")))
        service.setWindow(FakeService::Window::Strict);
    if (qps > 0 || maxChars > 0)
        service.setLimits(qps, maxChars);
    if (!service.start())
        return 1;
    QTextStream(stdout) << service.baseUrl() << Qt::endl;
    // What it received, whenever that grows: the figures a run's summary must show.
    QTimer log;
    int logged = 0;
    QObject::connect(&log, &QTimer::timeout, [&service, &logged] {
        if (service.requestCount() == logged)
            return;
        logged = service.requestCount();
        QTextStream(stderr) << "received: " << logged << " requests, " << service.characterCount()
                            << " characters" << Qt::endl;
    });
    log.start(100);
    return app.exec();
}
