// The charts of a year (8,760 hours) of one locality: its scene made from
// the reports, and its drawing onto a 1200 × 800 image surface, each view
// (0 "Série", 1 "Climatologia", 2 "Rosa dos ventos").
#include <benchmark/benchmark.h>
#include <cairomm/surface.h>

#include <cmath>

#include "chart/draw.h"
#include "chart/time.h"

namespace {

using namespace solmara::chart;

// A year of METAR at `perHour` reports an hour, with a daily cycle, some
// categories below VFR and a two-day gap.
std::vector<Locality> year(int perHour) {
    const std::int64_t t0 = hourNumber({2015, 1, 1, 0, 0});
    std::vector<Report> r;
    for (int h = 0; h < 8760; ++h) {
        if (h >= 4000 && h < 4048) continue;
        const double d = std::sin(h * 0.2618);
        for (int k = 0; k < perHour; ++k)
            r.push_back({.minute = (t0 + h) * 60 + k * 60 / perHour,
                         .temperature = static_cast<float>(22 + 6 * d),
                         .dewPoint = static_cast<float>(16 + 2 * d),
                         .qnh = static_cast<float>(1014 + 4 * std::sin(h / 300.0)),
                         .wind = static_cast<float>(8 + 5 * d),
                         .gust = h % 40 == 0 ? 25.0f : NAN,
                         .direction = static_cast<float>(std::fmod(360 + 90 * d + h, 360.0)),
                         .category = h % 97 == 0   ? Category::IFR
                                     : h % 53 == 0 ? Category::MVFR
                                                   : Category::VFR});
    }
    return {{"SBGR", r}};
}

const Period kYear{hourNumber({2015, 1, 1, 0, 0}), 8760};

void BM_SceneOfAYear(benchmark::State& state) {
    const auto data = year(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(makeScene(data, "SBGR", kYear, View::Series));
}
BENCHMARK(BM_SceneOfAYear)->Arg(2)->Arg(60)->Unit(benchmark::kMillisecond);

void BM_DrawAYear(benchmark::State& state) {
    const View view = state.range(0) == 0   ? View::Series
                      : state.range(0) == 1 ? View::Climatology
                                            : View::Rose;
    const Scene scene = makeScene(year(2), "SBGR", kYear, view);
    const auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, 1200, 800);
    const auto cr = Cairo::Context::create(surface);
    for (auto _ : state) {
        draw(cr, 1200, 800, scene, Theme{});
        surface->flush();
    }
}
BENCHMARK(BM_DrawAYear)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
