#include "run.h"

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
        case Outcome::Invalid:
            reason = "resposta inválida do servidor";
            break;
        case Outcome::Answered:
            reason = "HTTP " + std::to_string(r.status);
            break;
    }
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

namespace {

// One window's body on its way to the store: the store hears of it only once
// its first byte arrives, and never of more than the limit.
class WindowBody final : public BodySink {
  public:
    WindowBody(AnswerStore& store, std::uint64_t limit) : store_(store), limit_(limit) {}
    bool take(std::string_view piece) override {
        if (piece.size() > limit_ - received_) {
            tooLarge_ = true;
            return false;
        }
        if (!begun_) {
            store_.begin();
            begun_ = true;
        }
        received_ += piece.size();
        store_.store(piece);
        return true;
    }
    bool begun() const { return begun_; }
    bool tooLarge() const { return tooLarge_; }

  private:
    AnswerStore& store_;
    std::uint64_t limit_;
    std::uint64_t received_ = 0;
    bool begun_ = false;
    bool tooLarge_ = false;
};

}  // namespace

RunSummary QueryRun::run(const std::string& queryUrl, const std::vector<Window>& windows,
                         std::stop_token stop) {
    RunSummary summary;
    summary.windows = windows.size();
    std::size_t index = 0;
    const std::uint64_t limit = static_cast<std::uint64_t>(limitMb_) << 20;
    for (const Window& w : windows) {
        if (stop.stop_requested()) {
            summary.cancelled = true;
            break;
        }
        sink_.windowStarted(++index, summary.windows);
        sink_.status(fetchingLine(w));
        sink_.status(kWait);

        WindowBody body(store_, limit);
        const HttpResponse r = http_.get(windowUrl(queryUrl, w), stop, body);
        if (r.outcome == Outcome::Cancelled || stop.stop_requested()) {
            if (body.begun()) store_.discard();
            summary.cancelled = true;
            break;
        }
        if (body.tooLarge() || !isSuccess(r)) {
            if (body.begun()) store_.discard();
            ++summary.failed;
            sink_.status(body.tooLarge() ? failureLine(w, tooLargeReason(limitMb_))
                                         : failureLine(w, r));
            continue;
        }
        if (!body.begun()) store_.begin();
        sink_.status(addingLine(store_.finish()));
    }

    if (summary.cancelled) {
        sink_.status(kCancelled);
    } else {
        if (summary.failed > 0) sink_.status(missingLine(summary.failed, summary.windows));
        sink_.status(kDone);
    }
    store_.close();
    return summary;
}

}  // namespace solmara
