// The normaliser and the accumulation, in bytes per second of answer.

#include <benchmark/benchmark.h>

#include "bench/bodies.h"
#include "query/normalise.h"
#include "tests/support/accumulator.h"
#include "tests/support/whole_body.h"

namespace {

void BM_Normalise(benchmark::State& state) {
    const std::string body =
        bench::makeBody(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
    std::string out;  // reused across iterations, as a run reuses it
    for (auto _ : state) {
        testing_support::normalise(body, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_Normalise)
    ->ArgNames({"bytes", "crlf"})
    ->Args({96 << 10, 1})
    ->Args({8 << 20, 1})
    ->Args({8 << 20, 0})
    ->Args({64 << 20, 1})
    ->Unit(benchmark::kMillisecond);

// A year of windows (350) merged into one results text: the cost per window
// must stay flat as the text grows.
void BM_AccumulateYear(benchmark::State& state) {
    const std::string body = bench::makeBody(static_cast<std::size_t>(state.range(0)), true);
    const bool keepText = state.range(1) != 0;
    for (auto _ : state) {
        solmara::Accumulator acc(keepText);
        for (int w = 0; w < 350; ++w) benchmark::DoNotOptimize(acc.mergeBody(body));
        benchmark::DoNotOptimize(acc.text().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 350 * body.size()));
}
// keep:1 holds the text (the command line's cr form); keep:0 only its shape,
// for a front end that keeps its own copy (the window, the lf stream).
BENCHMARK(BM_AccumulateYear)
    ->ArgNames({"window_bytes", "keep"})
    ->Args({96 << 10, 1})
    ->Args({96 << 10, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
