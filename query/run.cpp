#include "query/run.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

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
        case Outcome::Answered:
            reason = "HTTP " + std::to_string(r.status);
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

namespace {

// One attempt's body: where it goes as it arrives, never more than the
// limit, and how a failed attempt's body is taken back before the next.
class AttemptBody : public BodySink {
  public:
    explicit AttemptBody(std::uint64_t limit) : limit_(limit) {}
    bool take(std::string_view piece) final {
        if (piece.size() > limit_ - received_) {
            tooLarge_ = true;
            return false;
        }
        received_ += piece.size();
        keep(piece);
        return true;
    }
    bool tooLarge() const { return tooLarge_; }
    // Whether the body so far can be taken back whole.
    virtual bool canTakeBack() const = 0;
    // Takes it back, for another attempt or because it does not count.
    void takeBack() {
        forget();
        received_ = 0;
        tooLarge_ = false;
    }

  private:
    virtual void keep(std::string_view piece) = 0;
    virtual void forget() = 0;
    std::uint64_t limit_;
    std::uint64_t received_ = 0;
    bool tooLarge_ = false;
};

// Straight into the store, which hears of the body only once its first byte
// arrives.
class StoredBody final : public AttemptBody {
  public:
    StoredBody(AnswerStore& store, std::uint64_t limit) : AttemptBody(limit), store_(store) {}
    bool begun() const { return begun_; }
    bool canTakeBack() const override { return !begun_ || store_.canTakeBack(); }

  private:
    void keep(std::string_view piece) override {
        if (!begun_) {
            store_.begin();
            begun_ = true;
        }
        store_.store(piece);
    }
    void forget() override {
        if (begun_) store_.discard();
        begun_ = false;
    }
    AnswerStore& store_;
    bool begun_ = false;
};

// Held whole in memory, for a window fetched ahead of its turn.
class HeldBody final : public AttemptBody {
  public:
    using AttemptBody::AttemptBody;
    bool canTakeBack() const override { return true; }
    std::string bytes;

  private:
    void keep(std::string_view piece) override { bytes.append(piece); }
    void forget() override { std::string().swap(bytes); }
};

struct Attempted {
    HttpResponse response;  // of the last attempt
    bool tooLarge = false;
    bool cancelled = false;
};

// The attempts at one window, each retry announced through `report` (its
// line before the pause, then kWait).
Attempted attempt(HttpClient& http, const std::string& url, const Window& w,
                  const RunPolicy& policy, const Pause& pause, std::stop_token stop,
                  AttemptBody& body, const std::function<void(std::string_view)>& report) {
    for (unsigned k = 1;; ++k) {
        Attempted a;
        a.response = http.get(url, stop, body);
        if (a.response.outcome == Outcome::Cancelled || stop.stop_requested()) {
            a.cancelled = true;
            return a;
        }
        a.tooLarge = body.tooLarge();
        if (a.tooLarge || k >= policy.attempts || !isTransient(a.response) || !body.canTakeBack())
            return a;
        body.takeBack();
        const std::chrono::seconds wait = retryPause(k + 1);
        report(retryLine(w, k + 1, policy.attempts, wait));
        if (!pause(wait, stop)) {
            a.cancelled = true;
            return a;
        }
        report(kWait);
    }
}

bool counts(const Attempted& a) {
    return !a.tooLarge && isSuccess(a.response);
}

// The first lines of window `i` (from 0): the sink hears it has started.
void announce(RunSink& sink, std::size_t i, std::size_t total, const Window& w) {
    sink.windowStarted(i + 1, total);
    sink.status(fetchingLine(w));
}

// The failure line of a window whose attempts did not count.
void reportFailed(RunSink& sink, const Window& w, const Attempted& a, std::size_t limitMb) {
    sink.failure(a.tooLarge ? failureLine(w, tooLargeReason(limitMb)) : failureLine(w, a.response));
}

// The window's answer, all in the store now, merged into the results.
void merge(AnswerStore& store, RunSink& sink) {
    const std::size_t lines = store.finish();
    sink.windowMerged(lines);
    sink.status(addingLine(lines));
}

}  // namespace

RunSummary QueryRun::run(const std::string& queryUrl, const std::vector<Window>& windows,
                         std::stop_token stop) {
    RunSummary summary;
    summary.windows = windows.size();
    if (policy_.parallel > 1 && windows.size() > 1) {
        inParallel(queryUrl, windows, stop, summary);
    } else {
        inOrder(queryUrl, windows, stop, summary);
    }
    if (summary.cancelled) {
        sink_.status(kCancelled);
    } else {
        if (summary.failed > 0) sink_.failure(missingLine(summary.failed, summary.windows));
        sink_.status(kDone);
    }
    store_.close();
    return summary;
}

void QueryRun::inOrder(const std::string& queryUrl, const std::vector<Window>& windows,
                       std::stop_token stop, RunSummary& summary) {
    const std::uint64_t limit = limitBytes();
    const auto report = [this](std::string_view line) {
        sink_.status(line);
        sink_.waiting();
    };
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const Window& w = windows[i];
        if (stop.stop_requested()) {
            summary.cancelled = true;
            return;
        }
        announce(sink_, i, windows.size(), w);
        report(kWait);

        StoredBody body(store_, limit);
        const Attempted a =
            attempt(http_, windowUrl(queryUrl, w), w, policy_, pause_, stop, body, report);
        if (a.cancelled) {
            body.takeBack();
            summary.cancelled = true;
            return;
        }
        if (!counts(a)) {
            body.takeBack();
            ++summary.failed;
            reportFailed(sink_, w, a, policy_.windowLimitMb);
            continue;
        }
        if (!body.begun()) store_.begin();
        merge(store_, sink_);
    }
}

void QueryRun::inParallel(const std::string& queryUrl, const std::vector<Window>& windows,
                          std::stop_token stop, RunSummary& summary) {
    const std::uint64_t limit = limitBytes();
    const std::size_t fetcherCount =
        std::min<std::size_t>({policy_.parallel, kMaxParallel, windows.size()});

    // A window's fetch, done on a fetcher, reported and merged on this thread.
    struct Fetched {
        bool done = false;
        Attempted attempted;
        std::string body;
        std::vector<std::string> lines;  // its retries
        std::exception_ptr error;
    };
    std::vector<Fetched> fetched(windows.size());
    std::mutex mutex;
    std::condition_variable_any changed;
    std::size_t nextToFetch = 0;  // guarded by mutex
    std::uint64_t held = 0;       // bytes fetched ahead of their turn; guarded by mutex
    std::stop_source fetchers;
    const std::stop_callback relay(stop, [&] { fetchers.request_stop(); });

    const auto fetch = [&] {
        const std::stop_token own = fetchers.get_token();
        for (;;) {
            std::size_t i;
            {
                std::unique_lock lock(mutex);
                // Windows run ahead of the merge, so that one held up (a
                // silence, a pause) holds up no other, while what waits for
                // its turn stays under kHeldAhead.
                changed.wait(lock, own,
                             [&] { return nextToFetch >= windows.size() || held < kHeldAhead; });
                if (own.stop_requested() || nextToFetch >= windows.size()) return;
                i = nextToFetch++;
            }
            Fetched f;
            try {
                HeldBody body(limit);
                f.attempted =
                    attempt(http_, windowUrl(queryUrl, windows[i]), windows[i], policy_, pause_,
                            own, body, [&](std::string_view line) { f.lines.emplace_back(line); });
                if (counts(f.attempted)) f.body = std::move(body.bytes);
            } catch (...) {
                f.error = std::current_exception();
            }
            f.done = true;
            {
                std::lock_guard lock(mutex);
                held += f.body.size();
                fetched[i] = std::move(f);
            }
            changed.notify_all();
        }
    };

    // Stopped and joined however this function is left, before anything
    // they use goes away.
    struct Crew {
        std::stop_source& stop;
        std::condition_variable_any& changed;
        std::vector<std::thread> threads;
        ~Crew() {
            stop.request_stop();
            changed.notify_all();
            for (std::thread& t : threads) t.join();
        }
    } crew{fetchers, changed, {}};
    for (std::size_t n = 0; n < fetcherCount; ++n) crew.threads.emplace_back(fetch);

    const std::stop_token own = fetchers.get_token();
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const Window& w = windows[i];
        Fetched f;
        {
            std::unique_lock lock(mutex);
            if (!fetched[i].done && !own.stop_requested()) {
                lock.unlock();
                sink_.waiting();
                lock.lock();
            }
            changed.wait(lock, own, [&] { return fetched[i].done; });
            if (own.stop_requested()) {
                summary.cancelled = true;
                return;
            }
            f = std::move(fetched[i]);
            held -= f.body.size();
        }
        changed.notify_all();
        if (f.error) std::rethrow_exception(f.error);
        if (f.attempted.cancelled) {
            summary.cancelled = true;
            return;
        }

        announce(sink_, i, windows.size(), w);
        sink_.status(kWait);
        for (const std::string& line : f.lines) sink_.status(line);
        if (!counts(f.attempted)) {
            ++summary.failed;
            reportFailed(sink_, w, f.attempted, policy_.windowLimitMb);
            continue;
        }
        store_.begin();
        constexpr std::size_t kSlice = 1 << 20;
        for (std::size_t at = 0; at < f.body.size(); at += kSlice)
            store_.store(std::string_view(f.body).substr(at, kSlice));
        merge(store_, sink_);
    }
}

}  // namespace solmara
