// Windows fetched several at a time: the crew of fetchers, and the merge
// that hands the store each window's answer at its turn.
#include <sys/mman.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "query/run.h"
#include "query/run_steps.h"

namespace solmara {

using namespace run_steps;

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
    bool looked = false;    // its fetcher has asked the archive
    bool archived = false;  // the archive answers it: it is not fetched
    Attempted attempted;
    std::exception_ptr error;
};

// How far the fetcher of the window at its turn runs ahead of the store.
constexpr std::uint64_t kTurnQueue = 4ull << 20;
// How many windows may be taken ahead of the merge: failed windows hold no
// bytes, so the bytes alone would not bound them.
constexpr std::size_t kMaxAhead = 256;

// What the fetchers and the merge share, guarded by `mutex`.
struct Shared {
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
    QueuedBody(Shared& crew, Slot& slot, std::uint64_t limit, std::stop_token stop,
               std::unique_ptr<PackedBody> gathered)
        : AttemptBody(limit, std::move(gathered)),
          crew_(crew),
          slot_(slot),
          stop_(std::move(stop)) {}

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
    Shared& crew_;
    Slot& slot_;
    std::stop_token stop_;
};

}  // namespace

// The fetchers and the merge of one run. Each fetcher takes the next
// window, looks it up in the archive, and fetches it into its slot; the merge
// waits for each window's turn and delivers what its slot holds, in order.
class QueryRun::Crew {
  public:
    Crew(QueryRun& run, const Plan& plan, std::stop_token stop, RunSummary& summary)
        : run_(run),
          plan_(plan),
          summary_(summary),
          relay_(std::move(stop), [this] { fetchers_.request_stop(); }) {}

    // Fetches and merges every window; the fetchers are stopped and joined
    // however it is left.
    void run() {
        const std::size_t count =
            std::min<std::size_t>({run_.policy_.parallel, kMaxParallel, plan_.windows.size()});
        Threads threads{fetchers_, shared_.changed, {}};
        for (std::size_t n = 0; n < count; ++n) threads.threads.emplace_back([this] { fetcher(); });
        merge();
    }

  private:
    struct Threads {
        std::stop_source& stop;
        std::condition_variable_any& changed;
        std::vector<std::thread> threads;
        ~Threads() {
            stop.request_stop();
            changed.notify_all();
            for (std::thread& t : threads) t.join();
        }
    };

    // What the merge did of the window at its turn.
    struct Delivery {
        bool announced = false;  // its first lines went to the sink
        bool begun = false;      // the store holds part of its current attempt
    };

    // ---- the fetchers' side

    // A window a fetcher took, and its slot.
    struct Taken {
        std::size_t index;
        Slot* slot;
    };

    void fetcher() {
        for (;;) {
            const std::optional<Taken> taken = takeNext();
            if (!taken) return;
            const std::string url = plan_.url(taken->index);
            if (!lookUp(taken->index, url, *taken->slot)) fetch(taken->index, url, *taken->slot);
        }
    }

    // The next window to fetch, with its slot made; none once every window
    // is taken or the fetchers are stopped. Windows run ahead of the merge,
    // so that one held up (a silence, a pause) holds up no other, while what
    // waits for its turn stays within the budget.
    std::optional<Taken> takeNext() {
        std::unique_lock lock(shared_.mutex);
        const std::size_t total = plan_.windows.size();
        shared_.changed.wait(lock, own_, [&] {
            return shared_.nextToFetch >= total ||
                   (shared_.held < kHeldAhead && shared_.nextToFetch - shared_.merging < kMaxAhead);
        });
        if (own_.stop_requested() || shared_.nextToFetch >= total) return std::nullopt;
        const std::size_t i = shared_.nextToFetch++;
        Slot& slot = shared_.slots[i];
        slot.atTurn = i == shared_.merging;
        return Taken{i, &slot};
    }

    // Whether the archive answers window `i`: then its slot is done, and it
    // took its fetcher no longer than the look.
    bool lookUp(std::size_t i, const std::string& url, Slot& slot) {
        const bool kept = plan_.archive.closedKept(url, plan_.windows[i]);
        {
            std::lock_guard lock(shared_.mutex);
            slot.looked = true;
            slot.archived = kept;
            slot.done = kept;
        }
        shared_.changed.notify_all();
        return kept;
    }

    // The attempts at window `i`, their lines and body queued in its slot,
    // and what they came to (or what they threw) left there for the merge.
    void fetch(std::size_t i, const std::string& url, Slot& slot) {
        Attempted attempted;
        std::exception_ptr error;
        try {
            QueuedBody body(shared_, slot, run_.limitBytes(), own_, plan_.archive.gatherer());
            attempted = attempt(
                run_.http_, url, plan_.windows[i], run_.policy_, run_.pause_, run_.clock_, own_,
                body, [&](std::string_view line, bool retry) { queueLine(slot, line, retry); });
            if (!attempted.cancelled && !counts(attempted)) body.takeBack();
            if (!attempted.cancelled && counts(attempted)) plan_.keep(i, attempted, body);
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(shared_.mutex);
            slot.attempted = std::move(attempted);
            slot.error = error;
            slot.done = true;
        }
        shared_.changed.notify_all();
    }

    void queueLine(Slot& slot, std::string_view line, bool retry) {
        std::lock_guard lock(shared_.mutex);
        slot.events.push_back(
            {retry ? Event::Kind::Retry : Event::Kind::Line, std::string(line), {}});
        shared_.changed.notify_all();
    }

    // ---- the merge's side

    void merge() {
        for (std::size_t i = 0; i < plan_.windows.size(); ++i) {
            Slot* slot = awaitTurn(i);
            if (!slot) {
                summary_.cancelled = true;
                return;
            }
            const bool kept = slot->archived;
            if (kept) eraseSlot(i);
            plan_.archive.tell();
            if (kept) {
                if (!serveKept(i)) return;
                continue;
            }
            Delivery delivery;
            if (!deliver(i, *slot, delivery) || !conclude(i, *slot, delivery)) return;
        }
    }

    // Window `i`'s turn: its pieces are the store's to take now. Its slot
    // once a fetcher took it and looked it up; null when the run was
    // cancelled first.
    Slot* awaitTurn(std::size_t i) {
        std::unique_lock lock(shared_.mutex);
        shared_.merging = i;
        const auto taken = shared_.slots.find(i);
        if (taken != shared_.slots.end()) taken->second.atTurn = true;
        shared_.changed.notify_all();
        if (taken == shared_.slots.end() || !taken->second.done) {
            lock.unlock();
            run_.sink_.waiting();
            lock.lock();
        }
        shared_.changed.wait(lock, own_, [&] { return shared_.slots.contains(i); });
        if (own_.stop_requested()) return nullptr;
        Slot& slot = shared_.slots[i];
        slot.atTurn = true;
        shared_.changed.wait(lock, own_, [&] { return slot.looked; });
        if (own_.stop_requested()) return nullptr;
        return &slot;
    }

    void eraseSlot(std::size_t i) {
        std::lock_guard lock(shared_.mutex);
        shared_.slots.erase(i);
    }

    // Window `i` from the archive, or fetched at its turn when its kept
    // answer fails its check: false when the run was cancelled.
    bool serveKept(std::size_t i) {
        const Window& w = plan_.windows[i];
        announce(run_.sink_, i, plan_.windows.size(), w);
        return plan_.archive.serve(plan_.url(i), w, run_.limitBytes(), run_.store_) ||
               run_.fetchAtTurn(plan_, i, own_, summary_);
    }

    // Window `i`'s lines and body as they come, in the order they came,
    // until its fetcher is done (or it failed before a line): false when the
    // run was cancelled, what the store took of it discarded.
    bool deliver(std::size_t i, Slot& slot, Delivery& delivery) {
        std::unique_lock lock(shared_.mutex);
        for (;;) {
            shared_.changed.wait(lock, own_, [&] { return !slot.events.empty() || slot.done; });
            if (own_.stop_requested()) {
                lock.unlock();
                if (delivery.begun) run_.store_.discard();
                summary_.cancelled = true;
                return false;
            }
            if (slot.events.empty()) return true;  // done
            if (!delivery.announced && slot.error) return true;
            Event e = std::move(slot.events.front());
            slot.events.pop_front();
            if (e.kind == Event::Kind::Piece) {
                slot.queued -= e.piece.bytes().size();
                shared_.held -= e.piece.bytes().size();
                slot.stored = true;
                slot.storing = true;
            }
            lock.unlock();
            play(i, e, delivery);
            const bool canTakeBack = run_.store_.canTakeBack();
            lock.lock();
            slot.storing = false;
            slot.storeCanTakeBack = canTakeBack;
            shared_.changed.notify_all();
            if (slot.events.empty() && !slot.done) {
                lock.unlock();
                run_.sink_.waiting();
                lock.lock();
            }
        }
    }

    // One event of window `i` to the sink or the store, its first lines
    // before it.
    void play(std::size_t i, Event& e, Delivery& delivery) {
        RunSink& sink = run_.sink_;
        AnswerStore& store = run_.store_;
        if (!delivery.announced) {
            announce(sink, i, plan_.windows.size(), plan_.windows[i]);
            sink.status(kWait);
            delivery.announced = true;
        }
        switch (e.kind) {
            case Event::Kind::Line:
                sink.status(e.line);
                break;
            case Event::Kind::Retry:
                sink.retrying(e.line);
                break;
            case Event::Kind::TakeBack:
                store.discard();
                delivery.begun = false;
                break;
            case Event::Kind::Piece:
                if (!delivery.begun) store.begin();
                delivery.begun = true;
                store.store(e.piece.bytes());
                e.piece = Chunk();
                break;
        }
    }

    // What window `i`'s attempts came to, once its events are delivered:
    // merged, failed, or the run cancelled (false) or ended by what its
    // fetcher threw. Its slot is gone after, and the merge at the next.
    bool conclude(std::size_t i, Slot& slot, Delivery& delivery) {
        std::unique_lock lock(shared_.mutex);
        const Attempted attempted = std::move(slot.attempted);
        const std::exception_ptr error = slot.error;
        shared_.slots.erase(i);
        shared_.merging = i + 1;
        lock.unlock();
        shared_.changed.notify_all();

        RunSink& sink = run_.sink_;
        AnswerStore& store = run_.store_;
        const Window& w = plan_.windows[i];
        if (error) std::rethrow_exception(error);
        if (attempted.cancelled) {
            if (delivery.begun) store.discard();
            summary_.cancelled = true;
            return false;
        }
        if (!delivery.announced) {
            announce(sink, i, plan_.windows.size(), w);
            sink.status(kWait);
        }
        if (!counts(attempted)) {
            ++summary_.failed;
            reportFailed(sink, w, attempted, run_.policy_);
            return true;
        }
        if (!delivery.begun) store.begin();
        run_steps::merge(store, sink);
        return true;
    }

    QueryRun& run_;
    const Plan& plan_;
    RunSummary& summary_;
    Shared shared_;
    std::stop_source fetchers_;
    const std::stop_token own_ = fetchers_.get_token();
    const std::stop_callback<std::function<void()>> relay_;
};

void QueryRun::inParallel(const Plan& plan, std::stop_token stop, RunSummary& summary) {
    Crew(*this, plan, std::move(stop), summary).run();
}

}  // namespace solmara
