// The translation cache at the size of long use: some 100,000 entries, looked up and stored in
// batches of a document's size (2,000 segments of 20 to 200 characters) and of one reply.
// The per_segment counter is the time per segment.
//
//   bench_cache    runs the benchmarks

#include "largedoc.h"
#include "service/memory.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int kEntries = 100000;
constexpr int kBatch = 2000;
constexpr int kReply = 20; // segments in one request of about 2,000 characters

const QString kFrom = QStringLiteral("en");
const QString kTo = QStringLiteral("zh");

QStringList segments(QRandomGenerator &random, qint64 first, int count)
{
    QStringList texts;
    texts.reserve(count);
    for (int i = 0; i < count; ++i)
        texts << bench::segment(random, first + i);
    return texts;
}

QStringList translations(const QStringList &texts)
{
    QStringList out;
    out.reserve(texts.size());
    for (const QString &text : texts)
        out << QStringLiteral("译文 ") + text;
    return out;
}

// One cache of kEntries entries for every benchmark; numbers kEntries and up are never stored.
struct Fixture
{
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<service::TranslationMemory> cache;
    QStringList stored; // a sample of kBatch stored texts
    qint64 next = kEntries * 2; // the next fresh number for stores

    Fixture()
    {
        service::TranslationMemory::Error error;
        QString message;
        path = dir.filePath(QStringLiteral("bench.sqlite"));
        cache = service::TranslationMemory::open(path, &error, &message);
        if (!cache)
            qFatal("%s", qPrintable(message));
        QRandomGenerator random(1);
        for (qint64 first = 0; first < kEntries; first += kBatch) {
            const QStringList texts = segments(random, first, kBatch);
            cache->store(kFrom, kTo, false, texts, translations(texts));
            if (first == kEntries / 2)
                stored = texts;
        }
    }
};

Fixture &fixture()
{
    static Fixture instance;
    return instance;
}

void perSegment(benchmark::State &state, int segments)
{
    state.SetItemsProcessed(state.iterations() * segments);
    state.counters["per_segment"] = benchmark::Counter(
        segments, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LookupHits(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        const auto found = f.cache->lookup(kFrom, kTo, false, f.stored);
        if (found.size() != f.stored.size())
            state.SkipWithError("a stored text was not found");
    }
    perSegment(state, kBatch);
    // The file's size per entry, write-ahead log included, while the cache holds kEntries.
    const qint64 bytes = QFileInfo(f.path).size() + QFileInfo(f.path + QStringLiteral("-wal")).size();
    state.counters["bytes_per_entry"] = double(bytes) / kEntries;
}

void BM_LookupMisses(benchmark::State &state)
{
    Fixture &f = fixture();
    QRandomGenerator random(2);
    const QStringList absent = segments(random, kEntries, kBatch);
    for (auto _ : state) {
        if (!f.cache->lookup(kFrom, kTo, false, absent).isEmpty())
            state.SkipWithError("an absent text was found");
    }
    perSegment(state, kBatch);
}

// Storing `range(0)` rows in one transaction: one document's worth at once (the cost per row), or
// one reply as it arrives, as the job does (the cost of one transaction).
void BM_Store(benchmark::State &state)
{
    Fixture &f = fixture();
    const int rows = static_cast<int>(state.range(0));
    QRandomGenerator random(3 + static_cast<quint32>(rows));
    for (auto _ : state) {
        state.PauseTiming();
        const QStringList texts = segments(random, f.next, rows);
        const QStringList out = translations(texts);
        f.next += rows;
        state.ResumeTiming();
        if (!f.cache->store(kFrom, kTo, false, texts, out))
            state.SkipWithError("store failed");
    }
    perSegment(state, rows);
}

} // namespace

BENCHMARK(BM_LookupHits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupMisses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Store)->Arg(kBatch)->Arg(kReply)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
