#pragma once
// The command line's images of a result: --grafico, --grafico-climatologia
// and --grafico-rosa.

#include <optional>
#include <string>

#include "chart/reports.h"
#include "cli/options.h"
#include "query/output_file.h"
#include "verify/taf_verification.h"

namespace solmara::cli {

// The image files of --grafico, --grafico-climatologia and --grafico-rosa, open before
// anything is fetched, so that a target that cannot take an image costs no
// run; a file left unwritten stays as it was.
struct ChartFiles {
    std::optional<OutputFile> series;
    std::optional<OutputFile> climatology;
    std::optional<OutputFile> rose;
    std::optional<OutputFile> verification;
};
// Opens the files `o` asks for. Throws RunError when one cannot be opened.
ChartFiles openCharts(const Options& o);

// Writes the images into `files` (from openCharts(o)), 1200 × 800, of the
// reports in `reports` over the period of --inicio and --fim, for
// --grafico-localidade or else the first locality that came, the rose
// under --rosa-filtro; each file is
// replaced only once complete. Throws RunError when one cannot be written.
// Returns "Nenhum informe de <CCCC> no resultado." when --grafico-localidade
// names a locality without a report (its images then hold the sentence that
// says so), nothing otherwise.
std::optional<std::string> writeCharts(const Options& o, const chart::Collector& reports,
                                       ChartFiles& files);

// The "Verificação" view of `locality` into files.verification, 1200 × 800,
// over the period of --inicio and --fim, its caption the summary's lines of
// all hours. Throws RunError when it cannot be written.
void writeVerificationChart(const Options& o, const std::vector<verify::HourResult>& results,
                            const std::string& locality, bool hasReports, ChartFiles& files);

}  // namespace solmara::cli
