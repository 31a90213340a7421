#include "query/run.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "query/archive_run.h"
#include "query/run_steps.h"

namespace solmara {

std::string fetchingLine(const Window& w) {
    return "Obtendo dados de " + w.start.stamp() + " até " + w.end.stamp();
}

std::string addingLine(std::size_t lines) {
    return "Adicionando " + std::to_string(lines) + " linhas ao resultado.";
}

std::string failureLine(const Window& w, std::string_view reason) {
    return "Falha ao obter dados de " + w.start.stamp() + " até " + w.end.stamp() + ": " +
           std::string(reason) + ".";
}

std::string tooLargeReason(std::size_t limitMb) {
    return "resposta maior que " + std::to_string(limitMb) + " MB";
}

std::string failureLine(const Window& w, const HttpResponse& r, const HostOrigin& origin) {
    std::string reason;
    switch (r.outcome) {
        case Outcome::Unreachable:
            reason = r.viaProxy ? "proxy inacessível" : "servidor inacessível";
            break;
        case Outcome::NoResponse:
        case Outcome::Cancelled:
            reason = r.viaProxy ? "sem resposta do proxy" : "sem resposta do servidor";
            break;
        case Outcome::Invalid:
            reason = "resposta inválida do servidor";
            break;
        case Outcome::Incomplete:
            reason = "resposta incompleta (recebidos " + std::to_string(r.received);
            if (r.announced) reason += " de " + std::to_string(*r.announced);
            reason += " bytes)";
            break;
        case Outcome::Unrequested:
            reason = "resposta em codificação não pedida (" + r.encoding + ")";
            break;
        case Outcome::Untrusted:
            reason = "certificado do servidor não confiável";
            break;
        case Outcome::Answered:
            reason = "HTTP " + std::to_string(r.status);
            if (!r.location.empty()) reason += ", redireciona para " + r.location;
            if (!r.location.empty() && r.toHttps)
                reason += "; use https:// no host (internet= ou molvena= em " + origin.keyFile +
                          (origin.hostOption ? ", ou --host)" : ")");
            break;
    }
    if (!r.cause.empty()) reason += " (" + r.cause + ")";
    return failureLine(w, reason);
}

std::string missingLine(std::size_t failed, std::size_t total) {
    return "Atenção: " + std::to_string(failed) + " de " + std::to_string(total) +
           " janelas não foram obtidas.";
}

std::variant<std::vector<Window>, Refusal> checkPeriod(Instant start, Instant end) {
    if (start > end) return Refusal{std::string(kStartAfterEnd)};
    return cutWindows(start, end);
}

std::variant<PreparedPeriod, Refusal> preparePeriod(Instant start, Instant end,
                                                    const std::filesystem::path& dir) {
    auto windows = checkPeriod(start, end);
    if (auto* refusal = std::get_if<Refusal>(&windows)) return std::move(*refusal);
    auto acquired = TempFile::acquire(dir);
    if (auto* refusal = std::get_if<Refusal>(&acquired)) return std::move(*refusal);
    PreparedPeriod p{std::move(std::get<std::vector<Window>>(windows)),
                     std::move(std::get<TempFile>(acquired))};
    p.temp.makeEmpty();
    return p;
}

std::string retryLine(const Window& w, unsigned attempt, unsigned attempts,
                      std::chrono::seconds pause) {
    return "Nova tentativa (" + std::to_string(attempt) + " de " + std::to_string(attempts) +
           ") de " + w.start.stamp() + " até " + w.end.stamp() + " em " +
           std::to_string(pause.count()) + " s.";
}

std::chrono::seconds retryPause(unsigned attempt) {
    if (attempt < 2) return std::chrono::seconds(0);
    const unsigned doublings = std::min(attempt - 2, 16u);
    return std::min(std::chrono::seconds(1LL << doublings), kMaxPause);
}

bool pauseUnlessStopped(std::chrono::milliseconds d, std::stop_token stop) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait_for(lock, stop, d, [] { return false; });
    return !stop.stop_requested();
}

using namespace run_steps;

RunSummary QueryRun::run(const std::string& queryUrl, const std::vector<Window>& windows,
                         std::stop_token stop) {
    RunSummary summary;
    summary.windows = windows.size();
    RunArchive archive(archive_, policy_.renew, sink_, clock_);
    const Plan plan{queryUrl, windows, archive};
    if (policy_.parallel > 1 && windows.size() > 1) {
        inParallel(plan, stop, summary);
    } else {
        inOrder(plan, stop, summary);
    }
    archive.finish();
    if (summary.cancelled) {
        sink_.status(kCancelled);
    } else {
        if (summary.failed > 0) sink_.failure(missingLine(summary.failed, summary.windows));
        sink_.status(kDone);
    }
    store_.close();
    return summary;
}

bool QueryRun::fetchAtTurn(const Plan& plan, std::size_t i, std::stop_token stop,
                           RunSummary& summary) {
    const Window& w = plan.windows[i];
    const Report report = reportTo(sink_);
    report(kWait, false);
    StoredBody body(store_, limitBytes(), plan.archive.gatherer());
    const Attempted a = attempt(http_, plan.url(i), w, policy_, pause_, clock_, stop, body, report);
    if (a.cancelled) {
        body.takeBack();
        summary.cancelled = true;
        return false;
    }
    if (!counts(a)) {
        body.takeBack();
        ++summary.failed;
        reportFailed(sink_, w, a, policy_);
        return true;
    }
    plan.keep(i, a, body);
    if (!body.begun()) store_.begin();
    merge(store_, sink_);
    return true;
}

void QueryRun::inOrder(const Plan& plan, std::stop_token stop, RunSummary& summary) {
    const std::vector<Window>& windows = plan.windows;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const Window& w = windows[i];
        if (stop.stop_requested()) {
            summary.cancelled = true;
            return;
        }
        const std::string url = plan.url(i);
        const bool kept = plan.archive.closedKept(url, w);
        plan.archive.tell();
        announce(sink_, i, windows.size(), w);
        if (kept && plan.archive.serve(url, w, limitBytes(), store_)) continue;
        if (!fetchAtTurn(plan, i, stop, summary)) return;
    }
}

RunSummary runThroughFile(HttpClient& http, RunSink& sink, MergeOut& results,
                          PreparedPeriod& period, const std::string& queryUrl,
                          const RunPolicy& policy, AnswerArchive* archive, std::stop_token stop,
                          Pause pause, Clock clock) {
    ResultMerger merger(results);
    FileStore store(period.temp, merger);
    QueryRun run(http, sink, store, policy, std::move(pause), archive, std::move(clock));
    return run.run(queryUrl, period.windows, std::move(stop));
}

}  // namespace solmara
