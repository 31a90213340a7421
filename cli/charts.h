#pragma once
// The command line's images of a result: --grafico and --grafico-climatologia.

#include "chart/reports.h"
#include "cli/options.h"

namespace solmara::cli {

// Writes the images `o` asks for, 1200 × 800, of the reports in `reports`
// over the period of --inicio and --fim, for --grafico-localidade or else
// the first locality that came; each file is replaced only once complete.
// Throws RunError when one cannot be written.
void writeCharts(const Options& o, const chart::Collector& reports);

}  // namespace solmara::cli
