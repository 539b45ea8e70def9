// The translation cache at the size of long use: some 100,000 entries, looked up and stored in
// batches of a document's size (2,000 segments of 20 to 200 characters) and of one reply.
// The per_segment counter is the time per segment.
//
//   bench_cache    runs the benchmarks

#include "service/cache.h"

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

// A segment of 20 to 200 characters, words of Latin letters with a few Chinese ones, unique by its
// number.
QString segment(QRandomGenerator &random, qint64 number)
{
    static const QString chinese = QStringLiteral(
        "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种"
        "面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本"
        "去把性好应开它合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比"
        "或但质气第向道命此变条只没结解问意建月公无系军很情者最立代想已通并提直题党程展五果料象员革位入常文总"
        "次品式活设及管特件长求老头基资边流路级少图山统接知较将组见计别她手角期根论运农指几九区强放决西被干做"
        "必战先回则任取据处队南给色光门即保治北造百规热领七海口东导器压志世金增争济阶油思术极交受联什认六共权"
        "收证改清己美再采转更单风切打白教速花带安场身车例真务具万每目至达走积示议声报斗完类八离华名确才科张信"
        "马节话米整空元况今集温传土许步群广石记需段研界拉林律叫且究观越织装影算低持音众书布复容儿须际商非验连"
        "断深难近矿千周委素技备半办青省列习响约支般史感劳便团往酸历市克何除消构府称太准精值号率族维划选标写存"
        "候毛亲快效斯院查江型眼王按格养易置派层片始却专状育厂京识适属圆包火住调满县局照参红细引听该铁价严");
    const int length = 20 + random.bounded(181);
    QString text = QString::number(number) + QLatin1Char(' ');
    while (text.size() < length) {
        if (random.bounded(4) == 0) {
            text += chinese.at(random.bounded(chinese.size()));
        } else {
            for (int i = 3 + random.bounded(6); i > 0; --i)
                text += QChar(u'a' + random.bounded(26));
            text += QLatin1Char(' ');
        }
    }
    text.truncate(length);
    return text;
}

QStringList segments(QRandomGenerator &random, qint64 first, int count)
{
    QStringList texts;
    texts.reserve(count);
    for (int i = 0; i < count; ++i)
        texts << segment(random, first + i);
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
    std::unique_ptr<service::TranslationCache> cache;
    QStringList stored; // a sample of kBatch stored texts
    qint64 next = kEntries * 2; // the next fresh number for stores

    Fixture()
    {
        service::TranslationCache::Error error;
        QString message;
        path = dir.filePath(QStringLiteral("bench.sqlite"));
        cache = service::TranslationCache::open(path, &error, &message);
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
