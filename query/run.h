#pragma once
// A whole query run: the period check, then the windows one after another.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "compose.h"
#include "http.h"
#include "normalise.h"
#include "period.h"
#include "tempfile.h"

namespace solmara {

inline constexpr std::string_view kWait = "Aguarde...";
inline constexpr std::string_view kDone = "Processo concluído!";
inline constexpr std::string_view kCancelled = "Consulta cancelada.";

// Where a run reports. Called on the thread that runs it, in order.
class RunSink {
  public:
    virtual ~RunSink() = default;
    // One line of the status log, without a line end.
    virtual void status(std::string_view line) = 0;
    // The results text changed by one merge (see Merge).
    virtual void merged(const Merge& merge) = 0;
    // Window `index` (from 1) of `total` is about to be requested.
    virtual void windowStarted(std::size_t /*index*/, std::size_t /*total*/) {}
};

// "Obtendo dados de <ini> até <fim>"
std::string fetchingLine(const Window& w);
// "Adicionando <n> linhas ao resultado." (plural for every count)
std::string addingLine(std::size_t lines);
// "Falha ao obter dados de <ini> até <fim>: <motivo>."
std::string failureLine(const Window& w, const HttpResponse& r);
// "Atenção: <k> de <n> janelas não foram obtidas."
std::string missingLine(std::size_t failed, std::size_t total);

// A period that passed its check, with the temporary file emptied and held.
struct PreparedPeriod {
    std::vector<Window> windows;
    TempFile temp;
};

// The checks of the period, in order: the start must not be later than the
// end (kStartAfterEnd), then no other run may hold the folder's temporary
// file (kBusy). Only then is the file emptied. Throws RunError when the file
// cannot be opened.
std::variant<PreparedPeriod, Refusal> preparePeriod(Instant start, Instant end,
                                                    const std::filesystem::path& dir);

struct RunSummary {
    std::size_t windows = 0;  // windows of the period
    std::size_t failed = 0;   // windows whose answer was not stored
    bool cancelled = false;
};

// Walks the windows strictly one after another. For each: "Obtendo dados
// ...", "Aguarde...", one GET, and then either the answer stored in the
// temporary file, normalised and merged ("Adicionando ..."), or the failure
// line; a failed window is not merged. Then "Atenção: ..." when any window
// failed, "Processo concluído!" and the temporary file deleted. A stop
// request, between windows or during a download, ends with "Consulta
// cancelada." and the file deleted. A RunError (the file cannot be written)
// ends the run at once and leaves the file; what was merged stays.
class QueryRun {
  public:
    // With `keepResults` false the run keeps no copy of the results text,
    // for a sink that keeps its own from the merges.
    QueryRun(HttpClient& http, RunSink& sink, bool keepResults = true)
        : http_(http), sink_(sink), results_(keepResults) {}

    RunSummary run(const std::string& queryUrl, PreparedPeriod& period, std::stop_token stop);

    // The results text accumulated so far (empty when not kept).
    std::string_view results() const { return results_.text(); }

  private:
    HttpClient& http_;
    RunSink& sink_;
    Accumulator results_;
};

}  // namespace solmara
