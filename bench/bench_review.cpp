// Review files at the size of a long report: a document of 100,000 body paragraphs (mixed Chinese
// and English, some with bold runs), its translations in a fresh cache, exported as one XLIFF file,
// every target corrected, and the file imported back. The machine is often shared, so each step's
// processor seconds are printed beside its wall-clock seconds.
//
//   bench_review [PARAGRAPHS]    prints the units, the file's size and the seconds of each step

#include "bench/largedoc.h"
#include "engine/review/review.h"
#include "engine/run/pipeline.h"
#include "service/memory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int paragraphs = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    QTemporaryDir dir;
    const QString document = dir.filePath(QStringLiteral("report.docx"));
    bench::LargeDocumentShape shape;
    shape.paragraphs = paragraphs;
    shape.tables = 0;
    if (!dir.isValid() || !bench::writeLargeDocument(document, shape)) {
        std::fprintf(stderr, "cannot write the document\n");
        return 1;
    }
    engine::JobOptions options;
    options.from = QStringLiteral("auto");
    options.to = QStringLiteral("en");
    options.maxChars = 6000;
    service::TranslationMemory::Error error;
    QString message;
    const std::unique_ptr<service::TranslationMemory> memory
        = service::TranslationMemory::open(dir.filePath(QStringLiteral("memory.sqlite")), &error, &message);
    if (!memory) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        return 1;
    }
    // The machine's translations of every piece, as a run would have stored them.
    QElapsedTimer reading;
    reading.start();
    std::clock_t cpu = std::clock();
    std::unique_ptr<engine::OpenedDocument> opened = engine::readDocument(document, options, nullptr);
    const double readSeconds = reading.elapsed() / 1000.0;
    const double readCpu = double(std::clock() - cpu) / CLOCKS_PER_SEC;
    QStringList translations;
    for (const QString &piece : opened->plan.pieces)
        translations.append(QStringLiteral("EN ") + piece);
    memory->store(options.from, options.to, false, opened->plan.pieces, translations);
    opened.reset(); // the export and the import read the document themselves

    QElapsedTimer timer;
    timer.start();
    cpu = std::clock();
    const engine::ReviewExport exported = engine::exportXliff(document, dir.path(), options, memory.get());
    const double exportSeconds = timer.elapsed() / 1000.0;
    const double exportCpu = double(std::clock() - cpu) / CLOCKS_PER_SEC;
    if (!exported.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(exported.message));
        return 1;
    }
    // The peak so far: the document, the memory and the export; the import's own shows only above it.
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    const double exportPeak = usage.ru_maxrss / 1024.0;

    // A reviewer corrects every target.
    QFile file(exported.file);
    file.open(QIODevice::ReadOnly);
    QByteArray xliff = file.readAll();
    file.close();
    const qint64 bytes = xliff.size();
    xliff.replace("state=\"needs-review-translation\">EN ", "state=\"translated\">EN* ");
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(xliff);
    file.close();

    timer.restart();
    cpu = std::clock();
    const engine::ReviewImport imported = engine::importReview(exported.file, options, memory.get());
    const double importSeconds = timer.elapsed() / 1000.0;
    const double importCpu = double(std::clock() - cpu) / CLOCKS_PER_SEC;
    if (imported.error != engine::ReviewImport::Error::None) {
        std::fprintf(stderr, "%s\n", qPrintable(imported.message));
        return 1;
    }
    getrusage(RUSAGE_SELF, &usage);
    std::printf("units          %d (%d with a target)\n", exported.units, exported.translated);
    std::printf("xliff size     %.1f MiB\n", bytes / 1048576.0);
    std::printf("read and plan  %.2f s, %.2f s of processor (the job's own reading, which export and import "
                "do first)\n",
        readSeconds, readCpu);
    std::printf("export         %.2f s, %.2f s of processor\n", exportSeconds, exportCpu);
    std::printf("import         %.2f s, %.2f s of processor: %d imported, %d unchanged, %d refused, %d "
                "conflicts, %d skipped\n",
        importSeconds, importCpu, imported.imported, imported.unchanged,
        static_cast<int>(imported.refused.size()), static_cast<int>(imported.conflicts.size()),
        imported.skipped);
    std::printf("peak memory    %.1f MiB after the export, %.1f MiB after the import\n", exportPeak,
        usage.ru_maxrss / 1024.0);
    return 0;
}
