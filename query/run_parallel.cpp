// Windows fetched several at a time: the crew of fetchers, and the merge
// that hands the store each window's answer at its turn.
#include <sys/mman.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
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
    QueuedBody(Crew& crew, Slot& slot, std::uint64_t limit, std::stop_token stop,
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
    Crew& crew_;
    Slot& slot_;
    std::stop_token stop_;
};

}  // namespace

void QueryRun::inParallel(const Plan& plan, std::stop_token stop, RunSummary& summary) {
    const std::vector<Window>& windows = plan.windows;
    AnswerStore& store = store_;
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
                    return crew.nextToFetch >= windows.size() ||
                           (crew.held < kHeldAhead && crew.nextToFetch - crew.merging < kMaxAhead);
                });
                if (own.stop_requested() || crew.nextToFetch >= windows.size()) return;
                i = crew.nextToFetch++;
                slot = &crew.slots[i];
                slot->atTurn = i == crew.merging;
            }
            const std::string url = plan.url(i);
            // A window the archive answers takes its fetcher no longer than
            // the look.
            const bool kept = plan.archive.closedKept(url, windows[i]);
            {
                std::lock_guard lock(crew.mutex);
                slot->looked = true;
                slot->archived = kept;
                slot->done = kept;
            }
            crew.changed.notify_all();
            if (kept) continue;
            Attempted attempted;
            std::exception_ptr error;
            try {
                QueuedBody body(crew, *slot, limit, own, plan.archive.gatherer());
                attempted = attempt(
                    http_, url, windows[i], policy_, pause_, own, body,
                    [&](std::string_view line, bool retry) {
                        std::lock_guard lock(crew.mutex);
                        slot->events.push_back({retry ? Event::Kind::Retry : Event::Kind::Line,
                                                std::string(line),
                                                {}});
                        crew.changed.notify_all();
                    });
                if (!attempted.cancelled && !counts(attempted)) body.takeBack();
                if (!attempted.cancelled && counts(attempted)) plan.keep(i, attempted, body);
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
        crew.changed.wait(lock, own, [&] { return slot.looked; });
        if (own.stop_requested()) {
            summary.cancelled = true;
            return;
        }
        const bool kept = slot.archived;
        if (kept) crew.slots.erase(i);
        lock.unlock();
        plan.archive.tell();
        if (kept) {
            announce(sink_, i, windows.size(), w);
            if (!plan.archive.serve(plan.url(i), w, limit, store_) &&
                !fetchAtTurn(plan, i, own, summary))
                return;
            continue;
        }
        lock.lock();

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
            reportFailed(sink_, w, attempted, policy_);
            continue;
        }
        if (!begun) store.begin();
        merge(store, sink_);
    }
}

}  // namespace solmara
