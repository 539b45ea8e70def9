// The fast job's sending side against the fake service on 127.0.0.1: how close the pacing comes to
// each tier's real limit without a 54003, and how long a job takes to recover when the tier named
// is higher than the account's.
// Run: build/bench/bench_service

#include "service/clock.h"
#include "service/httptranslator.h"
#include "service/pacedtranslator.h"
#include "service/tiers.h"
#include "support/fakeservice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <benchmark/benchmark.h>

namespace {

const QString kAppid = QStringLiteral("20240101000123456");
const QString kSecret = QStringLiteral("bench-secret");

struct Outcome
{
    double seconds = 0;
    int ok = 0;
    service::PaceCounters counters;
    double finalQps = 0;
};

Outcome runJob(double declaredQps, int requests)
{
    service::HttpTranslator http(kAppid, kSecret);
    service::SteadyClock clock;
    service::PaceOptions options;
    options.qps = declaredQps;
    service::PacedTranslator paced(&http, options, clock);

    Outcome outcome;
    int answered = 0;
    QEventLoop loop;
    QElapsedTimer elapsed;
    elapsed.start();
    for (int i = 0; i < requests; ++i) {
        service::TranslateRequest request;
        request.texts = QStringList { QStringLiteral("paragraph ") + QString::number(i) };
        paced.translate(request, [&](const service::TranslateResult &result) {
            outcome.ok += result.ok() ? 1 : 0;
            if (++answered == requests)
                loop.quit();
        });
    }
    if (answered < requests)
        loop.exec();
    outcome.seconds = elapsed.elapsed() / 1000.0;
    outcome.counters = paced.counters();
    outcome.finalQps = paced.currentQps();
    return outcome;
}

// The account's tier and the tier named are the same: the rate reached, as a share of the limit.
void BM_AtTheTier(benchmark::State &state)
{
    const service::Tier &tier = service::tiers().at(static_cast<size_t>(state.range(0)));
    // About three seconds of requests at each tier.
    const int requests = static_cast<int>(tier.qps * 3) + 1;
    for (auto _ : state) {
        FakeService fake(kAppid, kSecret);
        if (!fake.start()) {
            state.SkipWithError("the fake service did not start");
            return;
        }
        fake.setLimits(tier.qps, tier.maxChars);
        fake.setLatency(80);
        const Outcome outcome = runJob(tier.qps, requests);
        state.SetIterationTime(outcome.seconds);
        // Requests after the first, over the time to the last answer: the first goes at once.
        state.counters["qps"] = (requests - 1) / outcome.seconds;
        state.counters["share_of_limit"] = (requests - 1) / outcome.seconds / tier.qps;
        state.counters["answers_54003"] = fake.limitedCount();
        state.counters["failed"] = requests - outcome.ok;
    }
    state.SetLabel(tier.name);
}
BENCHMARK(BM_AtTheTier)->DenseRange(0, 2)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// premium named, the account is at a lower tier: time to finish 20 requests, and the 54003 answers.
void BM_AboveTheTier(benchmark::State &state)
{
    const double accountQps = static_cast<double>(state.range(0));
    for (auto _ : state) {
        FakeService fake(kAppid, kSecret);
        if (!fake.start()) {
            state.SkipWithError("the fake service did not start");
            return;
        }
        fake.setLimits(accountQps, 6000);
        fake.setLatency(80);
        const Outcome outcome = runJob(100, 20);
        state.SetIterationTime(outcome.seconds);
        state.counters["answers_54003"] = fake.limitedCount();
        state.counters["final_qps"] = outcome.finalQps;
        state.counters["failed"] = 20 - outcome.ok;
    }
}
BENCHMARK(BM_AboveTheTier)->Arg(10)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
