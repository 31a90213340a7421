#include "query/run.h"

#include <sys/mman.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#include "query/archive_run.h"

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

struct Attempted {
    HttpResponse response;  // of the last attempt
    bool tooLarge = false;
    bool cancelled = false;
    UtcSeconds askedAt{};  // when the last attempt began
};

// How an attempt's lines reach the sink: `retry` for the line that announces
// another attempt (RunSink::retrying), else a status line.
using Report = std::function<void(std::string_view line, bool retry)>;

// The attempts at one window, each retry announced through `report` (its
// line before the pause, then kWait).
Attempted attempt(HttpClient& http, const std::string& url, const Window& w,
                  const RunPolicy& policy, const Pause& pause, std::stop_token stop,
                  AttemptBody& body, const Report& report) {
    for (unsigned k = 1;; ++k) {
        Attempted a;
        a.askedAt = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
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
        report(retryLine(w, k + 1, policy.attempts, wait), true);
        if (!pause(wait, stop)) {
            a.cancelled = true;
            return a;
        }
        report(kWait, false);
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

// Lines of the attempts, for a window fetched at its turn.
Report reportTo(RunSink& sink) {
    return [&sink](std::string_view line, bool retry) {
        if (retry) {
            sink.retrying(line);
        } else {
            sink.status(line);
        }
        sink.waiting();
    };
}

}  // namespace

struct QueryRun::Plan {
    const std::vector<Window>& windows;
    std::vector<std::string> urls;  // each window's request
    RunArchive& archive;
    GatheringStore* gathering;   // null when nothing is kept
    std::vector<bool> archived;  // answered by the archive (see RunArchive::survey)
    // A fetched window `i` was merged from `a`.
    void keep(std::size_t i, const Attempted& a) const {
        if (gathering) archive.keep(urls[i], a.response.status, gathering->body(), a.askedAt);
    }
};

RunSummary QueryRun::run(const std::string& queryUrl, const std::vector<Window>& windows,
                         std::stop_token stop) {
    RunSummary summary;
    summary.windows = windows.size();
    RunArchive archive(archive_, policy_.renew, sink_);
    std::optional<GatheringStore> gathering;
    if (archive_) gathering.emplace(store_);
    active_ = gathering ? &*gathering : &store_;
    Plan plan{windows, {}, archive, gathering ? &*gathering : nullptr, {}};
    plan.urls.reserve(windows.size());
    for (const Window& w : windows) plan.urls.push_back(windowUrl(queryUrl, w));
    plan.archived = archive.survey(plan.urls, windows);
    if (policy_.parallel > 1 && windows.size() > 1) {
        inParallel(plan, stop, summary);
    } else {
        inOrder(plan, stop, summary);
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

bool QueryRun::fetchAtTurn(const Plan& plan, std::size_t i, std::stop_token stop,
                           RunSummary& summary) {
    const Window& w = plan.windows[i];
    const Report report = reportTo(sink_);
    report(kWait, false);
    StoredBody body(*active_, limitBytes());
    const Attempted a = attempt(http_, plan.urls[i], w, policy_, pause_, stop, body, report);
    if (a.cancelled) {
        body.takeBack();
        summary.cancelled = true;
        return false;
    }
    if (!counts(a)) {
        body.takeBack();
        ++summary.failed;
        reportFailed(sink_, w, a, policy_.windowLimitMb);
        return true;
    }
    if (!body.begun()) active_->begin();
    merge(*active_, sink_);
    plan.keep(i, a);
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
        announce(sink_, i, windows.size(), w);
        if (plan.archived[i] && plan.archive.serve(plan.urls[i], w, limitBytes(), store_)) continue;
        if (!fetchAtTurn(plan, i, stop, summary)) return;
    }
}

namespace {

// Up to a MiB of a body held for the merge, in a mapping of its own that
// goes back to the system as soon as the merge has stored it: the allocator
// would keep it in the fetcher's arena, out of the other threads' reach, and
// the budget would no longer bound what the process holds.
class Chunk {
  public:
    static constexpr std::size_t kCapacity = 1 << 20;
    Chunk() = default;
    Chunk(Chunk&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    Chunk& operator=(Chunk&& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        return *this;
    }
    ~Chunk() {
        if (data_) ::munmap(data_, kCapacity);
    }
    // Appends what fits of `bytes`; returns how much did. Pages are touched
    // only as they are written.
    std::size_t append(std::string_view bytes) {
        if (!data_) {
            void* p = ::mmap(nullptr, kCapacity, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED) throw std::bad_alloc();
            data_ = static_cast<char*>(p);
        }
        const std::size_t n = std::min(bytes.size(), kCapacity - size_);
        std::memcpy(data_ + size_, bytes.data(), n);
        size_ += n;
        return n;
    }
    bool full() const { return size_ == kCapacity; }
    std::string_view bytes() const { return {data_, size_}; }

  private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
};

// What a fetcher hands the merge for one window, in order: pieces of the
// current attempt's body, the lines of its retries, and the word that the
// part of an attempt already stored is to be taken back.
struct Event {
    enum class Kind { Piece, Line, Retry, TakeBack } kind;
    std::string line;
    Chunk piece;
};

// One window taken by a fetcher and not yet merged. Guarded by the crew's
// mutex.
struct Slot {
    std::deque<Event> events;
    std::uint64_t queued = 0;      // body bytes in events
    bool atTurn = false;           // every window before it is merged
    bool stored = false;           // the merge took part of the current attempt
    bool storing = false;          // the merge is storing a piece it took
    bool storeCanTakeBack = true;  // what the store said after the last piece
    bool done = false;
    Attempted attempted;
    std::exception_ptr error;
};

// How far the fetcher of the window at its turn runs ahead of the store.
constexpr std::uint64_t kTurnQueue = 4ull << 20;
// How many windows may be taken ahead of the merge: failed windows hold no
// bytes, so the bytes alone would not bound them.
constexpr std::size_t kMaxAhead = 256;

// The shared state of the fetchers and the merge.
struct Crew {
    std::mutex mutex;
    std::condition_variable_any changed;
    std::map<std::size_t, Slot> slots;  // by window index
    std::size_t nextToFetch = 0;
    std::size_t merging = 0;  // the window the merge is at
    // Bytes queued for the merge, all windows together. The fetchers of the
    // windows after the one at its turn wait while it is at kHeldAhead; that
    // one's fetcher, while its own queue is at kTurnQueue.
    std::uint64_t held = 0;
};

// A window's body as its fetcher receives it: queued for the merge, held
// within the crew's budget while the window waits for its turn, and taken
// back through the merge once part of it was stored.
class QueuedBody final : public AttemptBody {
  public:
    QueuedBody(Crew& crew, Slot& slot, std::uint64_t limit, std::stop_token stop)
        : AttemptBody(limit), crew_(crew), slot_(slot), stop_(std::move(stop)) {}

    // Whether the attempt so far can be taken back: always before its turn;
    // at its turn, once the merge has stored all that arrived, what the store
    // says, as it would for a window fetched alone.
    bool canTakeBack() const override {
        std::unique_lock lock(crew_.mutex);
        if (!slot_.atTurn) return true;
        crew_.changed.wait(lock, stop_, [&] { return slot_.queued == 0 && !slot_.storing; });
        return !slot_.stored || slot_.storeCanTakeBack;
    }

  private:
    void keep(std::string_view piece) override {
        std::unique_lock lock(crew_.mutex);
        crew_.changed.wait(lock, stop_, [&] {
            return slot_.atTurn ? slot_.queued < kTurnQueue
                                : crew_.held + piece.size() <= kHeldAhead || crew_.held == 0;
        });
        if (stop_.stop_requested()) return;  // the attempt ends as cancelled
        slot_.queued += piece.size();
        crew_.held += piece.size();
        // A trickle of small pieces fills one chunk, so it costs no more than
        // a few large ones.
        while (!piece.empty()) {
            if (slot_.events.empty() || slot_.events.back().kind != Event::Kind::Piece ||
                slot_.events.back().piece.full())
                slot_.events.push_back({Event::Kind::Piece, {}, {}});
            piece.remove_prefix(slot_.events.back().piece.append(piece));
        }
        crew_.changed.notify_all();
    }
    void forget() override {
        std::lock_guard lock(crew_.mutex);
        std::erase_if(slot_.events, [](const Event& e) { return e.kind == Event::Kind::Piece; });
        crew_.held -= slot_.queued;
        slot_.queued = 0;
        if (slot_.stored) slot_.events.push_back({Event::Kind::TakeBack, {}, {}});
        slot_.stored = false;
        crew_.changed.notify_all();
    }
    Crew& crew_;
    Slot& slot_;
    std::stop_token stop_;
};

}  // namespace

void QueryRun::inParallel(const Plan& plan, std::stop_token stop, RunSummary& summary) {
    const std::vector<Window>& windows = plan.windows;
    AnswerStore& store = *active_;
    const std::uint64_t limit = limitBytes();
    const std::size_t fetcherCount =
        std::min<std::size_t>({policy_.parallel, kMaxParallel, windows.size()});
    Crew crew;
    std::stop_source fetchers;
    const std::stop_callback relay(stop, [&] { fetchers.request_stop(); });

    const auto fetch = [&] {
        const std::stop_token own = fetchers.get_token();
        for (;;) {
            std::size_t i;
            Slot* slot;
            {
                std::unique_lock lock(crew.mutex);
                // Windows run ahead of the merge, so that one held up (a
                // silence, a pause) holds up no other, while what waits for
                // its turn stays within the budget.
                crew.changed.wait(lock, own, [&] {
                    // Windows the archive answers take no fetcher.
                    while (crew.nextToFetch < windows.size() && plan.archived[crew.nextToFetch])
                        ++crew.nextToFetch;
                    return crew.nextToFetch >= windows.size() ||
                           (crew.held < kHeldAhead && crew.nextToFetch - crew.merging < kMaxAhead);
                });
                if (own.stop_requested() || crew.nextToFetch >= windows.size()) return;
                i = crew.nextToFetch++;
                slot = &crew.slots[i];
                slot->atTurn = i == crew.merging;
            }
            Attempted attempted;
            std::exception_ptr error;
            try {
                QueuedBody body(crew, *slot, limit, own);
                attempted = attempt(
                    http_, plan.urls[i], windows[i], policy_, pause_, own, body,
                    [&](std::string_view line, bool retry) {
                        std::lock_guard lock(crew.mutex);
                        slot->events.push_back({retry ? Event::Kind::Retry : Event::Kind::Line,
                                                std::string(line),
                                                {}});
                        crew.changed.notify_all();
                    });
                if (!attempted.cancelled && !counts(attempted)) body.takeBack();
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard lock(crew.mutex);
                slot->attempted = std::move(attempted);
                slot->error = error;
                slot->done = true;
            }
            crew.changed.notify_all();
        }
    };

    // Stopped and joined however this function is left, before anything
    // they use goes away.
    struct Threads {
        std::stop_source& stop;
        std::condition_variable_any& changed;
        std::vector<std::thread> threads;
        ~Threads() {
            stop.request_stop();
            changed.notify_all();
            for (std::thread& t : threads) t.join();
        }
    } threads{fetchers, crew.changed, {}};
    for (std::size_t n = 0; n < fetcherCount; ++n) threads.threads.emplace_back(fetch);

    const std::stop_token own = fetchers.get_token();
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const Window& w = windows[i];
        if (plan.archived[i]) {
            {
                std::lock_guard lock(crew.mutex);
                crew.merging = i;
            }
            crew.changed.notify_all();
            if (own.stop_requested()) {
                summary.cancelled = true;
                return;
            }
            announce(sink_, i, windows.size(), w);
            if (!plan.archive.serve(plan.urls[i], w, limit, store_) &&
                !fetchAtTurn(plan, i, own, summary))
                return;
            continue;
        }
        std::unique_lock lock(crew.mutex);
        // The window's pieces are the store's to take now.
        crew.merging = i;
        const auto taken = crew.slots.find(i);
        if (taken != crew.slots.end()) taken->second.atTurn = true;
        crew.changed.notify_all();
        if (taken == crew.slots.end() || !taken->second.done) {
            lock.unlock();
            sink_.waiting();
            lock.lock();
        }
        crew.changed.wait(lock, own, [&] { return crew.slots.contains(i); });
        if (own.stop_requested()) {
            summary.cancelled = true;
            return;
        }
        Slot& slot = crew.slots[i];
        slot.atTurn = true;

        // Its lines and body as they come, in the order they came.
        bool announced = false;
        bool begun = false;
        for (;;) {
            crew.changed.wait(lock, own, [&] { return !slot.events.empty() || slot.done; });
            if (own.stop_requested()) {
                lock.unlock();
                if (begun) store.discard();
                summary.cancelled = true;
                return;
            }
            if (slot.events.empty()) break;  // done
            if (!announced && slot.error) break;
            Event e = std::move(slot.events.front());
            slot.events.pop_front();
            if (e.kind == Event::Kind::Piece) {
                slot.queued -= e.piece.bytes().size();
                crew.held -= e.piece.bytes().size();
                slot.stored = true;
                slot.storing = true;
            }
            lock.unlock();
            if (!announced) {
                announce(sink_, i, windows.size(), w);
                sink_.status(kWait);
                announced = true;
            }
            switch (e.kind) {
                case Event::Kind::Line:
                    sink_.status(e.line);
                    break;
                case Event::Kind::Retry:
                    sink_.retrying(e.line);
                    break;
                case Event::Kind::TakeBack:
                    store.discard();
                    begun = false;
                    break;
                case Event::Kind::Piece:
                    if (!begun) store.begin();
                    begun = true;
                    store.store(e.piece.bytes());
                    e.piece = Chunk();
                    break;
            }
            const bool canTakeBack = store.canTakeBack();
            lock.lock();
            slot.storing = false;
            slot.storeCanTakeBack = canTakeBack;
            crew.changed.notify_all();
            if (slot.events.empty() && !slot.done) {
                lock.unlock();
                sink_.waiting();
                lock.lock();
            }
        }
        const Attempted attempted = std::move(slot.attempted);
        const std::exception_ptr error = slot.error;
        crew.slots.erase(i);
        crew.merging = i + 1;
        lock.unlock();
        crew.changed.notify_all();

        if (error) std::rethrow_exception(error);
        if (attempted.cancelled) {
            if (begun) store.discard();
            summary.cancelled = true;
            return;
        }
        if (!announced) {
            announce(sink_, i, windows.size(), w);
            sink_.status(kWait);
        }
        if (!counts(attempted)) {
            ++summary.failed;
            reportFailed(sink_, w, attempted, policy_.windowLimitMb);
            continue;
        }
        if (!begun) store.begin();
        merge(store, sink_);
        plan.keep(i, attempted);
    }
}

}  // namespace solmara
