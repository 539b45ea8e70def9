// Review files at the size of a long report: a document of 100,000 body paragraphs (mixed Chinese
// and English, some with bold runs), its translations in a fresh memory, exported as one XLIFF file,
// every target corrected, and the file imported back. Each step runs as a child process of its own,
// started through bench_measure, so that its peak memory is its own; the machine is often shared, so
// each step's processor seconds are printed beside its wall-clock seconds.
//
//   bench_review [PARAGRAPHS]    prints the units, the file's size, the seconds and the peak of each step

#include "bench/largedoc.h"
#include "cli/words.h"
#include "engine/review/review.h"
#include "engine/run/pipeline.h"
#include "service/memory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

namespace {

engine::JobOptions reviewOptions()
{
    engine::JobOptions options;
    options.from = QStringLiteral("auto");
    options.to = QStringLiteral("en");
    options.maxChars = 6000;
    return options;
}

std::unique_ptr<service::TranslationMemory> openMemory(const QString &dir)
{
    service::TranslationMemory::Error error;
    QString message;
    auto memory = service::TranslationMemory::open(
        QDir(dir).filePath(QStringLiteral("memory.sqlite")), &error, &message);
    if (!memory)
        std::fprintf(stderr, "%s\n", qPrintable(message));
    return memory;
}

// The processor seconds of this process so far: the machine is often shared.
double processorSeconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

QString documentIn(const QString &dir)
{
    return QDir(dir).filePath(QStringLiteral("report.docx"));
}

// The steps, each in a process of its own. Each prints one line for the driver: its figures.
int prepare(const QString &dir, int paragraphs)
{
    bench::LargeDocumentShape shape;
    shape.paragraphs = paragraphs;
    shape.tables = 0;
    if (!bench::writeLargeDocument(documentIn(dir), shape)) {
        std::fprintf(stderr, "cannot write the document\n");
        return 1;
    }
    const auto memory = openMemory(dir);
    if (!memory)
        return 1;
    // The machine's translations of every piece, as a run would have stored them.
    const engine::JobOptions options = reviewOptions();
    std::unique_ptr<engine::OpenedDocument> opened = engine::readDocument(documentIn(dir), options, nullptr);
    QStringList translations;
    for (const QString &piece : opened->plan.pieces)
        translations.append(QStringLiteral("EN ") + piece);
    return memory->store(
               options.from, options.to, false, opened->plan.pieces, translations, QStringLiteral("zh"))
        ? 0
        : 1;
}

int readOnly(const QString &dir)
{
    const auto memory = openMemory(dir);
    const std::unique_ptr<engine::OpenedDocument> opened
        = engine::readDocument(documentIn(dir), reviewOptions(), memory.get());
    std::printf(
        "%d pieces, %.1f s of processor\n", static_cast<int>(opened->plan.pieces.size()), processorSeconds());
    return opened->document ? 0 : 1;
}

int exportStep(const QString &dir)
{
    const auto memory = openMemory(dir);
    if (!memory)
        return 1;
    const engine::ReviewExport exported
        = engine::exportXliff(documentIn(dir), dir, reviewOptions(), memory.get());
    if (!exported.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(cli::reviewExportWords(exported)));
        return 1;
    }
    std::printf("%d units, %d with a target, %.1f s of processor\n", exported.units, exported.translated,
        processorSeconds());
    return 0;
}

int importStep(const QString &dir)
{
    const auto memory = openMemory(dir);
    if (!memory)
        return 1;
    const engine::ReviewImport imported = engine::importReview(
        QDir(dir).filePath(engine::xliffName(documentIn(dir))), reviewOptions(), memory.get());
    if (imported.error != engine::ReviewImport::Error::None) {
        std::fprintf(stderr, "%s\n", qPrintable(cli::reviewImportWords(imported)));
        return 1;
    }
    std::printf("%d imported, %d unchanged, %d refused, %d conflicts, %d skipped, %.1f s of processor\n",
        imported.imported, imported.unchanged, static_cast<int>(imported.refused.size()),
        static_cast<int>(imported.conflicts.size()), imported.skipped, processorSeconds());
    return 0;
}

// Runs a step of this program through bench_measure: its seconds and its peak resident memory.
bool runStep(const QString &dir, const QStringList &step, const char *label)
{
    const QString figures = QDir(dir).filePath(QStringLiteral("figures.txt"));
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(BENCH_MEASURE),
        QStringList { figures, QCoreApplication::applicationFilePath() } + step);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", label);
        return false;
    }
    QFile file(figures);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    std::printf("%-14s %7.2f s, peak %6.1f MiB: %s\n", label, fields.value(0).toDouble(),
        fields.value(1).toDouble() / 1024.0, child.readAllStandardOutput().trimmed().constData());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("--prepare"))
        return prepare(args.at(2), args.at(3).toInt());
    if (args.size() == 3 && args.at(1) == QLatin1String("--read"))
        return readOnly(args.at(2));
    if (args.size() == 3 && args.at(1) == QLatin1String("--export"))
        return exportStep(args.at(2));
    if (args.size() == 3 && args.at(1) == QLatin1String("--import"))
        return importStep(args.at(2));

    const QString paragraphs = args.size() > 1 ? args.at(1) : QStringLiteral("100000");
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    if (!runStep(dir.path(), { QStringLiteral("--prepare"), dir.path(), paragraphs }, "prepare")
        || !runStep(dir.path(), { QStringLiteral("--read"), dir.path() }, "read and plan")
        || !runStep(dir.path(), { QStringLiteral("--export"), dir.path() }, "export"))
        return 1;
    // A reviewer corrects every target.
    QFile file(QDir(dir.path()).filePath(engine::xliffName(documentIn(dir.path()))));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    QByteArray xliff = file.readAll();
    file.close();
    std::printf("xliff size     %.1f MiB\n", xliff.size() / 1048576.0);
    xliff.replace("state=\"needs-review-translation\">EN ", "state=\"translated\">EN* ");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(xliff) != xliff.size())
        return 1;
    file.close();
    xliff.clear();
    return runStep(dir.path(), { QStringLiteral("--import"), dir.path() }, "import") ? 0 : 1;
}
