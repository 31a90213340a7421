#include "cli/charts.h"

#include "chart/image.h"
#include "chart/time.h"
#include "query/output_file.h"

namespace solmara::cli {

void writeCharts(const Options& o, const chart::Collector& reports) {
    const auto& localities = reports.localities();
    const std::string locality = o.chartLocality      ? *o.chartLocality
                                 : localities.empty() ? std::string()
                                                      : localities.front().name;
    const chart::Period period{
        chart::hourNumber({o.start.year(), o.start.month(), o.start.day(), o.start.hour(), 0}),
        o.end.hoursSince(o.start) + 1};
    for (const auto& [path, view] : {std::pair{o.seriesChart, chart::View::Series},
                                     std::pair{o.climatologyChart, chart::View::Climatology}}) {
        if (!path) continue;
        OutputFile image(*path);
        image.write(chart::renderImage(*chart::imageFormatOf(*path), 1200, 800,
                                       chart::makeScene(localities, locality, period, view)));
        image.commit();
    }
}

}  // namespace solmara::cli
