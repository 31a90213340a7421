#pragma once
// A whole query run: the period check, then its period windows ("janelas"),
// one after another or several in flight. "Window" below is always one of
// those; the program's own window is "the desktop window".

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "net/http.h"
#include "query/archive.h"
#include "query/clock.h"
#include "query/compose.h"
#include "query/normalise.h"
#include "query/period.h"
#include "query/policy.h"
#include "query/settings.h"
#include "query/store.h"
#include "query/tempfile.h"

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
    // A line of the log that tells of a failure: a window not obtained, or
    // the count of them at the end.
    virtual void failure(std::string_view line) { status(line); }
    // The line that announces another attempt at the window being reported
    // ("Nova tentativa ...").
    virtual void retrying(std::string_view line) { status(line); }
    // The window being reported was merged, with `lines` lines (told just
    // before its "Adicionando ..." line).
    virtual void windowMerged(std::size_t /*lines*/) {}
    // Window `index` (from 1) of `total` is about to be requested (or, when
    // windows are fetched in parallel, its report begins).
    virtual void windowStarted(std::size_t /*index*/, std::size_t /*total*/) {}
    // The run is about to wait (for an answer, a pause before another
    // attempt, or a window still in flight): a moment to show what it
    // reported so far.
    virtual void waiting() {}
};

// "Obtendo dados de <ini> até <fim>"
std::string fetchingLine(const Window& w);
// "Adicionando <n> linhas ao resultado." (plural for every count)
std::string addingLine(std::size_t lines);
// "Falha ao obter dados de <ini> até <fim>: <motivo>."
std::string failureLine(const Window& w, std::string_view reason);
// The same for an attempt's outcome, its cause (host and what happened) in
// parentheses when known: "servidor inacessível (127.0.0.1:1: conexão
// recusada)", "certificado do servidor não confiável (127.0.0.1:8443:
// autoridade desconhecida)". A redirect names its target: "HTTP 301,
// redireciona para <Location>", followed, when that is the same endpoint
// over https, by "; use https:// no host (internet= ou molvena= em
// <keyFile>, ou --host)" (", ou --host" only with hostOption).
std::string failureLine(const Window& w, const HttpResponse& r, const HostOrigin& origin = {});
// The reason for an answer over the limit: "resposta maior que <n> MB".
std::string tooLargeReason(std::size_t limitMb);
// "Atenção: <k> de <n> janelas não foram obtidas."
std::string missingLine(std::size_t failed, std::size_t total);
// "Nova tentativa (<k> de <n>) de <ini> até <fim> em <s> s."
std::string retryLine(const Window& w, unsigned attempt, unsigned attempts,
                      std::chrono::seconds pause);

// The pause before attempt `attempt` (from 2) of a window: 1 s, then twice
// the one before, at most kMaxPause.
inline constexpr std::chrono::seconds kMaxPause{30};
std::chrono::seconds retryPause(unsigned attempt);

// Waits `d`, or less when `stop` is requested first: false then.
using Pause = std::function<bool(std::chrono::milliseconds d, std::stop_token stop)>;
bool pauseUnlessStopped(std::chrono::milliseconds d, std::stop_token stop);
// The run reads the time through a Clock (query/clock.h), systemNow unless
// a test gives another.

// The period check: the start must not be later than the end
// (kStartAfterEnd). The windows of the period otherwise.
std::variant<std::vector<Window>, Refusal> checkPeriod(Instant start, Instant end);

// A period that passed its check, with the temporary file emptied and held.
struct PreparedPeriod {
    std::vector<Window> windows;
    TempFile temp;
};

// For the desktop window, which keeps each answer in the folder's temporary file: the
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

// Walks the windows in order. For each: "Obtendo dados ...", "Aguarde...",
// a GET whose body goes to the store as it arrives, and then either the
// answer merged ("Adicionando ...") or the failure line; a failed window is
// not merged. Only an answer that arrived whole counts (see Outcome); an
// answer longer than the policy's limit fails its window ("resposta maior
// que ... MB") and is discarded. A transient failure (see isTransient) is
// tried again, up to the policy's attempts, after "Nova tentativa ..." and
// its pause, then "Aguarde..." again; the store forgets the failed attempt
// first. An attempt the store can no longer take back whole (part of it
// reached a stream) is not tried again: its window fails. Then "Atenção: ..."
// when any window failed, "Processo concluído!" and the store closed. A stop
// request, between windows, during a download or a pause, ends with
// "Consulta cancelada." and the store closed. A RunError (an answer that
// cannot be stored) ends the run at once and leaves the store as it is; what
// was merged stays.
//
// With `parallel` above 1, up to that many windows are fetched at once, on
// threads of the run's own (so the HTTP client is called from several). The
// window whose turn it is (every window before it merged) goes to the store
// as it arrives; those after it wait in memory, in pieces, until their turn.
// What the sink and the store hear is exactly what a run one window at a
// time would tell them, in the same order, and the same attempts are tried
// again. The fetchers run ahead of the merge while the windows waiting hold
// less than kHeldAhead between them, so memory stays under kHeldAhead plus a
// few MiB per fetcher, whatever the answers' sizes. Requests are the same
// either way.
//
// With an archive (and the policy's useArchive), a window whose answer the
// archive holds from after the window was closed (isClosed) is not asked
// for: "Obtendo dados ...", "Usando a resposta guardada em ...", then its
// answer merged from the archive as a fetched one would be ("Adicionando
// ..."); with `parallel` above 1 its fetcher only looks it up. One whose kept answer
// fails its checksum is fetched. Every answer that arrives whole, of at most
// kArchiveLimit bytes, is kept as soon as it did (with `parallel`, before its
// turn in the merge), with the time it was asked for; it is compressed and
// written behind the run (ArchiveWriter), and the run ends once all are.
// With the policy's `renew`, every window is fetched. What the archive warns
// of goes to the sink as a failure line; the run goes on.
class QueryRun {
  public:
    QueryRun(HttpClient& http, RunSink& sink, AnswerStore& store, RunPolicy policy = {},
             Pause pause = pauseUnlessStopped, AnswerArchive* archive = nullptr,
             Clock clock = systemNow)
        : http_(http),
          sink_(sink),
          store_(store),
          policy_(policy),
          pause_(std::move(pause)),
          clock_(std::move(clock)),
          archive_(policy.useArchive ? archive : nullptr) {}

    RunSummary run(const std::string& queryUrl, const std::vector<Window>& windows,
                   std::stop_token stop);

  private:
    struct Plan;  // the windows' requests, and which the archive answers
    class Crew;   // the fetchers and the merge of inParallel
    void inOrder(const Plan& plan, std::stop_token stop, RunSummary& summary);
    void inParallel(const Plan& plan, std::stop_token stop, RunSummary& summary);
    // Window `i` fetched at its turn, straight into the store: false when
    // the run was cancelled.
    bool fetchAtTurn(const Plan& plan, std::size_t i, std::stop_token stop, RunSummary& summary);
    std::uint64_t limitBytes() const {
        return static_cast<std::uint64_t>(policy_.windowLimitMb) << 20;
    }
    HttpClient& http_;
    RunSink& sink_;
    AnswerStore& store_;
    RunPolicy policy_;
    Pause pause_;
    Clock clock_;
    AnswerArchive* archive_;
};

// The desktop window's run: each answer goes into the period's temporary
// file as it arrives and is merged from there (FileStore), the results
// text's changes to `results`, the lines to `sink`; a QueryRun with the
// policy, the pause, the archive (null for none) and the clock given. Runs on the
// caller's thread; throws what QueryRun::run throws.
RunSummary runThroughFile(HttpClient& http, RunSink& sink, MergeOut& results,
                          PreparedPeriod& period, const std::string& queryUrl,
                          const RunPolicy& policy, AnswerArchive* archive, std::stop_token stop,
                          Pause pause = pauseUnlessStopped, Clock clock = systemNow);

}  // namespace solmara
