#include "cli/charts.h"

#include <algorithm>
#include <tuple>

#include "chart/image.h"
#include "chart/time.h"
namespace solmara::cli {

ChartFiles openCharts(const Options& o) {
    ChartFiles files;
    if (o.seriesChart) files.series.emplace(*o.seriesChart);
    if (o.climatologyChart) files.climatology.emplace(*o.climatologyChart);
    if (o.roseChart) files.rose.emplace(*o.roseChart);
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

}  // namespace solmara::cli
