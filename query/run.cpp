#include "run.h"

namespace solmara {

std::string fetchingLine(const Window& w) {
    return "Obtendo dados de " + w.start.stamp() + " até " + w.end.stamp();
}

std::string addingLine(std::size_t lines) {
    return "Adicionando " + std::to_string(lines) + " linhas ao resultado.";
}

std::string failureLine(const Window& w, const HttpResponse& r) {
    std::string reason;
    switch (r.outcome) {
        case Outcome::Unreachable:
            reason = "servidor inacessível";
            break;
        case Outcome::NoResponse:
        case Outcome::Cancelled:
            reason = "sem resposta do servidor";
            break;
        case Outcome::Answered:
            reason = "HTTP " + std::to_string(r.status);
            break;
    }
    return "Falha ao obter dados de " + w.start.stamp() + " até " + w.end.stamp() + ": " + reason +
           ".";
}

std::string missingLine(std::size_t failed, std::size_t total) {
    return "Atenção: " + std::to_string(failed) + " de " + std::to_string(total) +
           " janelas não foram obtidas.";
}

std::variant<PreparedPeriod, Refusal> preparePeriod(Instant start, Instant end,
                                                    const std::filesystem::path& dir) {
    if (start > end) return Refusal{std::string(kStartAfterEnd)};
    auto acquired = TempFile::acquire(dir);
    if (auto* refusal = std::get_if<Refusal>(&acquired)) return std::move(*refusal);
    PreparedPeriod p{cutWindows(start, end), std::move(std::get<TempFile>(acquired))};
    p.temp.makeEmpty();
    return p;
}

RunSummary QueryRun::run(const std::string& queryUrl, PreparedPeriod& period,
                         std::stop_token stop) {
    RunSummary summary;
    summary.windows = period.windows.size();
    std::size_t index = 0;
    for (const Window& w : period.windows) {
        if (stop.stop_requested()) {
            summary.cancelled = true;
            break;
        }
        sink_.windowStarted(++index, summary.windows);
        sink_.status(fetchingLine(w));
        sink_.status(kWait);

        HttpResponse r = http_.get(windowUrl(queryUrl, w), stop);
        if (r.outcome == Outcome::Cancelled || stop.stop_requested()) {
            summary.cancelled = true;
            break;
        }
        if (!isSuccess(r)) {
            ++summary.failed;
            sink_.status(failureLine(w, r));
            continue;
        }
        period.temp.store(r.body);
        const Merge m = results_.mergeBody(r.body);
        sink_.status(addingLine(m.lines));
        sink_.merged(m);
    }

    if (summary.cancelled) {
        sink_.status(kCancelled);
    } else {
        if (summary.failed > 0) sink_.status(missingLine(summary.failed, summary.windows));
        sink_.status(kDone);
    }
    period.temp.remove();
    return summary;
}

}  // namespace solmara
