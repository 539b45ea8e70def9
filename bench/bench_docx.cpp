// The document layer on a large document: open, read every text, set every text in bilingual form,
// save. In the same run, for comparison, python-docx doing the same work and unzip + zip -r of the
// same file, each as a child process whose time and peak memory bench_measure takes (wait4).
//
//   bench_docx                       runs the benchmarks and prints a summary with the ratios
//   bench_docx --roundtrip IN OUT    does the work once (the child process of BM_DocxLayerProcess)
//   bench_docx --write-document OUT  writes the benchmark's document, to try other tools on it

#include "largedoc.h"
#include "ooxml/wordml/document.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

using ooxml::Document;
using ooxml::Paragraph;

QString translate(const QString &text)
{
    // Must match pydocx_roundtrip.py: a stand-in translation of the same length as a real one.
    return QStringLiteral("TR ") + text;
}

void writeBack(Paragraph paragraph)
{
    const QString text = paragraph.text();
    if (!text.isEmpty())
        paragraph.setText(text + QLatin1Char('\n') + translate(text));
}

// The engine's work on the document, without the service: every body paragraph, then every
// paragraph of every table cell.
bool roundTrip(const QString &input, const QString &output, ooxml::Error *error)
{
    const std::unique_ptr<Document> document = Document::open(input, error);
    if (!document)
        return false;
    for (const Paragraph &paragraph : document->paragraphs())
        writeBack(paragraph);
    for (const ooxml::Table &table : document->tables()) {
        for (const ooxml::Row &row : table.rows()) {
            for (const ooxml::Cell &cell : row.cells()) {
                for (const Paragraph &paragraph : cell.paragraphs())
                    writeBack(paragraph);
            }
        }
    }
    return document->save(output, error);
}

struct Workload
{
    Workload()
    {
        input = path("large.docx");
        if (!dir.isValid() || !bench::writeLargeDocument(input)) {
            std::fprintf(stderr, "cannot write the benchmark document\n");
            std::exit(1);
        }
    }
    QString path(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }

    QTemporaryDir dir;
    QString input;
};

const Workload &workload()
{
    static const Workload load;
    return load;
}

struct Child
{
    bool ok = false;
    double seconds = 0;
    double peakMiB = 0;
};

// Runs a program through bench_measure and waits for it: its wall time and peak resident memory
// (which counts the program's own children too) come back in a file.
Child run(const std::vector<std::string> &command, const QString &resultFile)
{
    std::vector<std::string> full = { BENCH_MEASURE, resultFile.toStdString() };
    full.insert(full.end(), command.begin(), command.end());
    std::vector<char *> argv;
    for (const std::string &a : full)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    Child child;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return child;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return child;
    QFile result(resultFile);
    if (!result.open(QIODevice::ReadOnly))
        return child;
    const QList<QByteArray> fields = result.readAll().simplified().split(' ');
    if (fields.size() != 2)
        return child;
    child.seconds = fields.at(0).toDouble();
    child.peakMiB = fields.at(1).toDouble() / 1024.0;
    child.ok = child.seconds > 0;
    return child;
}

struct Figures
{
    double seconds = 0; // mean per iteration
    double peakMiB = 0;
};
std::map<std::string, Figures> g_figures;

std::string self()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().toStdString();
}

void BM_DocxLayer(benchmark::State &state)
{
    const Workload &w = workload();
    const QString output = w.path("out-layer.docx");
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ooxml::Error error;
        if (!roundTrip(w.input, output, &error)) {
            state.SkipWithError(error.code().toStdString().c_str());
            return;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    g_figures["layer"].seconds = total / static_cast<double>(state.iterations());
}

// Runs a child process per iteration and reports its time (manual time) and peak memory.
template <typename Command> void measureChild(benchmark::State &state, const char *key, Command command)
{
    double total = 0;
    double peak = 0;
    for (auto _ : state) {
        const std::vector<std::string> argv = command();
        const Child child = run(argv, workload().path("measure.txt"));
        if (!child.ok) {
            state.SkipWithError(("failed: " + argv.front()).c_str());
            return;
        }
        state.SetIterationTime(child.seconds);
        total += child.seconds;
        peak = std::max(peak, child.peakMiB);
    }
    state.counters["peak_MiB"] = peak;
    g_figures[key] = { total / static_cast<double>(state.iterations()), peak };
}

void BM_DocxLayerProcess(benchmark::State &state)
{
    const Workload &w = workload();
    measureChild(state, "layer process", [&] {
        return std::vector<std::string> { self(), "--roundtrip", w.input.toStdString(),
            w.path("out-layer-process.docx").toStdString() };
    });
}

void BM_PythonDocx(benchmark::State &state)
{
    const Workload &w = workload();
    measureChild(state, "python-docx", [&] {
        return std::vector<std::string> { BENCH_PYTHON, BENCH_PYDOCX_SCRIPT, w.input.toStdString(),
            w.path("out-python.docx").toStdString() };
    });
}

void BM_UnzipZip(benchmark::State &state)
{
    const Workload &w = workload();
    const QString folder = w.path("unzipped");
    const QString output = w.path("out-zip.docx");
    measureChild(state, "unzip + zip", [&] {
        // Clean-up is not timed: it happens before the child starts.
        QDir(folder).removeRecursively();
        QFile::remove(output);
        const std::string script = "unzip -q \"$1\" -d \"$2\" && cd \"$2\" && zip -q -r -X \"$3\" .";
        return std::vector<std::string> { "/bin/sh", "-c", script, "sh", w.input.toStdString(),
            folder.toStdString(), output.toStdString() };
    });
}

BENCHMARK(BM_DocxLayer)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DocxLayerProcess)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_UnzipZip)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_PythonDocx)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

void describeWorkload()
{
    const Workload &w = workload();
    ooxml::Error error;
    const std::unique_ptr<Document> document = Document::open(w.input, &error);
    if (!document) {
        std::fprintf(
            stderr, "cannot open the benchmark document: %s\n", error.code().toLocal8Bit().constData());
        std::exit(1);
    }
    int cellParagraphs = 0;
    for (const ooxml::Table &table : document->tables()) {
        for (const ooxml::Row &row : table.rows()) {
            for (const ooxml::Cell &cell : row.cells())
                cellParagraphs += cell.paragraphs().size();
        }
    }
    std::printf("Document: %d body paragraphs, %d tables (%d cell paragraphs), %.1f MiB .docx\n",
        document->paragraphs().size(), document->tables().size(), cellParagraphs,
        static_cast<double>(QFileInfo(w.input).size()) / 1048576.0);

    // The output must be what the engine expects: read back the first text.
    const QString output = w.path("check.docx");
    const QString first = document->paragraphs().at(0).text();
    if (!roundTrip(w.input, output, &error)) {
        std::fprintf(stderr, "round trip failed: %s\n", error.code().toLocal8Bit().constData());
        std::exit(1);
    }
    const std::unique_ptr<Document> check = Document::open(output, &error);
    if (!check || check->paragraphs().at(0).text() != first + QLatin1Char('\n') + translate(first)) {
        std::fprintf(stderr, "round trip wrote the wrong text\n");
        std::exit(1);
    }
    std::printf("Output: %.1f MiB .docx\n\n", static_cast<double>(QFileInfo(output).size()) / 1048576.0);
    std::fflush(stdout);
}

void printSummary()
{
    const Figures layer = g_figures["layer"];
    const Figures process = g_figures["layer process"];
    const Figures python = g_figures["python-docx"];
    const Figures zip = g_figures["unzip + zip"];
    if (layer.seconds <= 0 || process.seconds <= 0 || python.seconds <= 0 || zip.seconds <= 0)
        return;
    std::printf("\nSummary (mean per run; peak resident memory of the child process)\n");
    std::printf("  docx layer, in process        %8.0f ms\n", layer.seconds * 1000);
    std::printf("  docx layer, own process       %8.0f ms   peak %6.1f MiB\n", process.seconds * 1000,
        process.peakMiB);
    std::printf(
        "  python-docx                   %8.0f ms   peak %6.1f MiB\n", python.seconds * 1000, python.peakMiB);
    std::printf(
        "  unzip + zip -r                %8.0f ms   peak %6.1f MiB\n", zip.seconds * 1000, zip.peakMiB);
    std::printf(
        "  python-docx / layer (process) %8.1f x   (target >= 6)\n", python.seconds / process.seconds);
    std::printf("  layer (process) / unzip+zip   %8.2f x   (target <= 1.5)\n", process.seconds / zip.seconds);
    std::printf("  layer (in process) / unzip+zip%8.2f x\n", layer.seconds / zip.seconds);
    std::printf(
        "  memory, layer / python-docx   %8.2f     (target <= 0.5)\n", process.peakMiB / python.peakMiB);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--roundtrip") == 0) {
        ooxml::Error error;
        if (roundTrip(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), &error))
            return 0;
        std::fprintf(stderr, "%s\n", error.code().toLocal8Bit().constData());
        return 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--write-document") == 0)
        return bench::writeLargeDocument(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    describeWorkload();
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    benchmark::Shutdown();
    // The folder with everything the benchmarks wrote (the static's destructor comes too late to
    // remove it reliably).
    QDir(workload().dir.path()).removeRecursively();
    return 0;
}
