#pragma once
// The command line's drawing as a module of its own (dlopen), loaded only by
// a run that writes an image, so that every other run starts without cairo
// and the libraries under it (which cost a text run most of its start-up).
// The module and the program come from one build: the table carries the
// version it was built with, and the program refuses any other.

#include <optional>
#include <string>
#include <vector>

#include "cli/charts.h"

namespace solmara::cli {

struct ChartsModule {
    const char* version;  // kVersion of the module's build
    std::optional<std::string> (*writeCharts)(const Options& o, const chart::Collector& reports,
                                              ChartFiles& files);
    void (*writeVerificationChart)(const Options& o, const std::vector<verify::HourResult>& results,
                                   const std::string& locality, bool hasReports, ChartFiles& files);
};

// The name the module exports its table under, an
// `extern "C" const ChartsModule* solmara_charts_module()`.
inline constexpr const char* kChartsModuleEntry = "solmara_charts_module";

}  // namespace solmara::cli
