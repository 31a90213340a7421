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
#include "store.h"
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
    // Window `index` (from 1) of `total` is about to be requested.
    virtual void windowStarted(std::size_t /*index*/, std::size_t /*total*/) {}
};

// "Obtendo dados de <ini> até <fim>"
std::string fetchingLine(const Window& w);
// "Adicionando <n> linhas ao resultado." (plural for every count)
std::string addingLine(std::size_t lines);
// "Falha ao obter dados de <ini> até <fim>: <motivo>."
std::string failureLine(const Window& w, std::string_view reason);
std::string failureLine(const Window& w, const HttpResponse& r);
// The reason for an answer over the limit: "resposta maior que <n> MB".
std::string tooLargeReason(std::size_t limitMb);
// "Atenção: <k> de <n> janelas não foram obtidas."
std::string missingLine(std::size_t failed, std::size_t total);

// The period check: the start must not be later than the end
// (kStartAfterEnd). The windows of the period otherwise.
std::variant<std::vector<Window>, Refusal> checkPeriod(Instant start, Instant end);

// A period that passed its check, with the temporary file emptied and held.
struct PreparedPeriod {
    std::vector<Window> windows;
    TempFile temp;
};

// For the window, which keeps each answer in the folder's temporary file: the
// period check, then no other run may hold that file (kBusy). Only then is
// the file emptied. Throws RunError when the file cannot be opened.
std::variant<PreparedPeriod, Refusal> preparePeriod(Instant start, Instant end,
                                                    const std::filesystem::path& dir);

struct RunSummary {
    std::size_t windows = 0;  // windows of the period
    std::size_t failed = 0;   // windows whose answer was not merged
    bool cancelled = false;
    // Windows merged into the results.
    std::size_t obtained() const { return windows - failed; }
};

// Walks the windows strictly one after another. For each: "Obtendo dados
// ...", "Aguarde...", one GET whose body goes to the store as it arrives,
// and then either the answer merged ("Adicionando ...") or the failure line;
// a failed window is not merged. An answer longer than `windowLimitMb` MiB
// fails its window ("resposta maior que ... MB") and is discarded. Then
// "Atenção: ..." when any window failed, "Processo concluído!" and the store
// closed. A stop request, between windows or during a download, ends with
// "Consulta cancelada." and the store closed. A RunError (an answer that
// cannot be stored) ends the run at once and leaves the store as it is;
// what was merged stays.
class QueryRun {
  public:
    QueryRun(HttpClient& http, RunSink& sink, AnswerStore& store,
             std::size_t windowLimitMb = kDefaultWindowLimitMb)
        : http_(http), sink_(sink), store_(store), limitMb_(windowLimitMb) {}

    RunSummary run(const std::string& queryUrl, const std::vector<Window>& windows,
                   std::stop_token stop);

  private:
    HttpClient& http_;
    RunSink& sink_;
    AnswerStore& store_;
    std::size_t limitMb_;
};

}  // namespace solmara
