// The drawing of the command line's images, built as the module that
// cli/charts_loader.cpp loads.
#include "cli/charts_module.h"

#include <algorithm>
#include <tuple>

#include "chart/draw_verification.h"
#include "chart/image.h"
#include "chart/time.h"
#include "query/version.h"
namespace solmara::cli {

namespace {

std::optional<std::string> drawCharts(const Options& o, const chart::Collector& reports,
                                      ChartFiles& files) {
    const auto& localities = reports.localities();
    const std::string locality = o.chartLocality      ? *o.chartLocality
                                 : localities.empty() ? std::string()
                                                      : localities.front().name;
    const chart::Period period{
        chart::hourNumber({o.start.year(), o.start.month(), o.start.day(), o.start.hour(), 0}),
        o.end.hoursSince(o.start) + 1};
    for (const auto& [path, file, view] :
         {std::tuple{o.seriesChart, &files.series, chart::View::Series},
          std::tuple{o.climatologyChart, &files.climatology, chart::View::Climatology},
          std::tuple{o.roseChart, &files.rose, chart::View::Rose}}) {
        if (!path || !*file) continue;
        const chart::SceneOptions options{
            .roseFilter = o.roseFilter.value_or(chart::RoseFilter::All),
            .taf = reports.tafHours(locality)};
        (*file)->write(
            chart::renderImage(*chart::imageFormatOf(*path), 1200, 800,
                               chart::makeScene(localities, locality, period, view, options)));
        (*file)->commit();
    }
    const bool found = std::any_of(
        localities.begin(), localities.end(),
        [&](const chart::Locality& l) { return l.name == locality && !l.reports.empty(); });
    if (o.chartLocality && !found) return "Nenhum informe de " + locality + " no resultado.";
    return std::nullopt;
}

void drawVerificationChart(const Options& o, const std::vector<verify::HourResult>& results,
                           const std::string& locality, bool hasReports, ChartFiles& files) {
    if (!files.verification) return;
    const verify::Period period{{o.start.year(), o.start.month(), o.start.day(), o.start.hour(), 0},
                                {o.end.year(), o.end.month(), o.end.day(), o.end.hour(), 0}};
    const chart::VerificationChart chart = chart::verificationChart(
        results, locality, period, hasReports, verify::allHoursLines(results, locality));
    files.verification->write(
        chart::renderImage(*chart::imageFormatOf(*o.verificationChart), 1200, 800,
                           [&chart](const Cairo::RefPtr<Cairo::Context>& cr, double w, double h) {
                               chart::drawVerification(cr, w, h, chart, chart::Theme{});
                           }));
    files.verification->commit();
}

}  // namespace

}  // namespace solmara::cli

extern "C" __attribute__((visibility("default"))) const solmara::cli::ChartsModule*
solmara_charts_module() {
    static constexpr solmara::cli::ChartsModule table{solmara::kVersion, solmara::cli::drawCharts,
                                                      solmara::cli::drawVerificationChart};
    return &table;
}
