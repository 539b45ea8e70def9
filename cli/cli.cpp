#include "cli/cli.h"

#include "engine/workthread.h"
#include "service/client.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>

namespace {

using namespace cli;

// Language names accepted by --to, in the order of service::DST.
const QStringList kLanguages = { QStringLiteral("zh"), QStringLiteral("en"), QStringLiteral("jp"),
    QStringLiteral("wyw"), QStringLiteral("ru"), QStringLiteral("kor"), QStringLiteral("cht") };

QString helpText()
{
    return QStringLiteral(
        "Usage: docx-translator-cli [--to LANG] [--mode MODE] FILE.docx\n"
        "\n"
        "Translates the body paragraphs and the table paragraphs of FILE.docx through the Baidu\n"
        "Translate general text translation API and saves the result as translated-<file name> in\n"
        "the current working directory. The input file is never written.\n"
        "\n"
        "Options:\n"
        "  --to LANG     target language: zh (default), en, jp, wyw, ru, kor, cht\n"
        "  --mode MODE   bilingual (default): each translation under its source text;\n"
        "                single: the translation replaces the source text\n"
        "  --help        show this text\n"
        "\n"
        "Credentials are read from the environment only, never from the command line:\n"
        "  DOCX_TRANSLATOR_APPID        the APPID of the service account\n"
        "  DOCX_TRANSLATOR_SECRET_KEY   its secret key\n"
        "DOCX_TRANSLATOR_API_BASE replaces the service's base address (for example a proxy).\n"
        "\n"
        "The credentials are checked with a one-word request before the job starts.\n"
        "Progress lines go to standard error, diagnostic lines to standard output.\n"
        "\n"
        "Exit status:\n"
        "  0  translated and saved\n"
        "  1  the document could not be opened or saved\n"
        "  2  usage error or missing credentials\n"
        "  3  credentials rejected by the service\n"
        "  4  service unreachable\n");
}

int usageError(const cli::Output &output, const QString &message)
{
    output.err(QStringLiteral("docx-translator-cli: ") + message);
    output.err(QStringLiteral("Try 'docx-translator-cli --help'."));
    return UsageError;
}

} // namespace

int cli::run(const QStringList &arguments, const Output &output)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption toOption(
        QStringLiteral("to"), QString(), QStringLiteral("LANG"), QStringLiteral("zh"));
    const QCommandLineOption modeOption(
        QStringLiteral("mode"), QString(), QStringLiteral("MODE"), QStringLiteral("bilingual"));
    const QCommandLineOption helpOption(QStringLiteral("help"));
    parser.addOption(toOption);
    parser.addOption(modeOption);
    parser.addOption(helpOption);
    parser.addPositionalArgument(QStringLiteral("FILE"), QString());

    if (!parser.parse(arguments))
        return usageError(output, parser.errorText());
    if (parser.isSet(helpOption)) {
        output.out(helpText().trimmed());
        return Translated;
    }
    const int dstindex = kLanguages.indexOf(parser.value(toOption));
    if (dstindex < 0)
        return usageError(output, QStringLiteral("unknown language for --to: ") + parser.value(toOption));
    const QString mode = parser.value(modeOption);
    if (mode != QLatin1String("bilingual") && mode != QLatin1String("single"))
        return usageError(output, QStringLiteral("unknown mode for --mode: ") + mode);
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1)
        return usageError(output, QStringLiteral("expected exactly one .docx file"));

    const QString appid = qEnvironmentVariable("DOCX_TRANSLATOR_APPID");
    const QString secretKey = qEnvironmentVariable("DOCX_TRANSLATOR_SECRET_KEY");
    if (appid.isEmpty() || secretKey.isEmpty())
        return usageError(output, QStringLiteral("set DOCX_TRANSLATOR_APPID and DOCX_TRANSLATOR_SECRET_KEY"));

    switch (service::probe(QStringLiteral("ok"), appid, secretKey)) {
    case service::ProbeResult::Pass:
        break;
    case service::ProbeResult::Fail:
        output.err(QStringLiteral("docx-translator-cli: the service rejected the APPID or the secret key"));
        return CredentialsRejected;
    case service::ProbeResult::Unreachable:
        output.err(QStringLiteral("docx-translator-cli: the translation service cannot be reached"));
        return ServiceUnreachable;
    }

    WorkThread worker;
    worker.appid = appid;
    worker.secretkey = secretKey;
    worker.dstindex = dstindex;
    worker.modelindex = mode == QLatin1String("bilingual") ? 1 : 0;
    worker.fpath = files.first();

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
    output.err(QStringLiteral("-----已保存：")
        + QDir::current().absoluteFilePath(WorkThread::outputName(worker.fpath)) + QStringLiteral("-----"));
    return Translated;
}
