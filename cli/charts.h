#pragma once
// The command line's images of a result: --grafico and --grafico-climatologia.

#include <optional>

#include "chart/reports.h"
#include "cli/options.h"
#include "query/output_file.h"
#include "verify/taf_verification.h"

namespace solmara::cli {

// The image files of --grafico and --grafico-climatologia, open before
// anything is fetched, so that a target that cannot take an image costs no
// run; a file left unwritten stays as it was.
struct ChartFiles {
    std::optional<OutputFile> series;
    std::optional<OutputFile> climatology;
    std::optional<OutputFile> verification;
};
// Opens the files `o` asks for. Throws RunError when one cannot be opened.
ChartFiles openCharts(const Options& o);

// Writes the images into `files` (from openCharts(o)), 1200 × 800, of the
// reports in `reports` over the period of --inicio and --fim, for
// --grafico-localidade or else the first locality that came; each file is
// replaced only once complete. Throws RunError when one cannot be written.
void writeCharts(const Options& o, const chart::Collector& reports, ChartFiles& files);

// The "Verificação" view of `locality` into files.verification, 1200 × 800,
// over the period of --inicio and --fim, its caption the summary's lines of
// all hours. Throws RunError when it cannot be written.
void writeVerificationChart(const Options& o, const std::vector<verify::HourResult>& results,
                            const std::string& locality, bool hasReports, ChartFiles& files);

}  // namespace solmara::cli
