#include "cli/charts.h"

#include <algorithm>
#include <tuple>

#include "chart/draw_verification.h"
#include "chart/image.h"
#include "chart/time.h"
namespace solmara::cli {

ChartFiles openCharts(const Options& o) {
    ChartFiles files;
    if (o.seriesChart) files.series.emplace(*o.seriesChart);
    if (o.climatologyChart) files.climatology.emplace(*o.climatologyChart);
    if (o.roseChart) files.rose.emplace(*o.roseChart);
    if (o.verificationChart) files.verification.emplace(*o.verificationChart);
    return files;
}

std::optional<std::string> writeCharts(const Options& o, const chart::Collector& reports,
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

void writeVerificationChart(const Options& o, const std::vector<verify::HourResult>& results,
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

}  // namespace solmara::cli
