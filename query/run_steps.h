#pragma once
// The steps of a run that both ways of walking the windows share (one at a
// time in run.cpp, several in flight in run_parallel.cpp): an attempt's body,
// the attempts at a window, and the lines around them. Only for those two.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "query/archive_run.h"
#include "query/run.h"

namespace solmara::run_steps {

// One attempt's body: where it goes as it arrives, never more than the
// limit, and how a failed attempt's body is taken back before the next. With
// `gathered`, it is gathered there too, for the archive.
class AttemptBody : public BodySink {
  public:
    explicit AttemptBody(std::uint64_t limit, std::unique_ptr<PackedBody> gathered = nullptr)
        : limit_(limit), gathered_(std::move(gathered)) {}
    bool take(std::string_view piece) final {
        if (piece.size() > limit_ - received_) {
            tooLarge_ = true;
            return false;
        }
        received_ += piece.size();
        keep(piece);
        if (gathered_) gathered_->add(piece);
        return true;
    }
    // What was gathered of the last attempt; null with no archive.
    std::unique_ptr<PackedBody> takeGathered() { return std::move(gathered_); }
    bool tooLarge() const { return tooLarge_; }
    // Whether the body so far can be taken back whole.
    virtual bool canTakeBack() const = 0;
    // Takes it back, for another attempt or because it does not count.
    void takeBack() {
        forget();
        if (gathered_) gathered_->reset();
        received_ = 0;
        tooLarge_ = false;
    }

  private:
    virtual void keep(std::string_view piece) = 0;
    virtual void forget() = 0;
    std::uint64_t limit_;
    std::unique_ptr<PackedBody> gathered_;
    std::uint64_t received_ = 0;
    bool tooLarge_ = false;
};

// Straight into the store, which hears of the body only once its first byte
// arrives.
class StoredBody final : public AttemptBody {
  public:
    StoredBody(AnswerStore& store, std::uint64_t limit, std::unique_ptr<PackedBody> gathered)
        : AttemptBody(limit, std::move(gathered)), store_(store) {}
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
inline Attempted attempt(HttpClient& http, const std::string& url, const Window& w,
                         const RunPolicy& policy, const Pause& pause, const Clock& clock,
                         std::stop_token stop, AttemptBody& body, const Report& report) {
    for (unsigned k = 1;; ++k) {
        Attempted a;
        a.askedAt = clock();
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

inline bool counts(const Attempted& a) {
    return !a.tooLarge && isSuccess(a.response);
}

// The first lines of window `i` (from 0): the sink hears it has started.
inline void announce(RunSink& sink, std::size_t i, std::size_t total, const Window& w) {
    sink.windowStarted(i + 1, total);
    sink.status(fetchingLine(w));
}

// The failure line of a window whose attempts did not count.
inline void reportFailed(RunSink& sink, const Window& w, const Attempted& a,
                         const RunPolicy& policy) {
    sink.failure(a.tooLarge ? failureLine(w, tooLargeReason(policy.windowLimitMb))
                            : failureLine(w, a.response, policy.hostOrigin));
}

// The window's answer, all in the store now, merged into the results.
inline void merge(AnswerStore& store, RunSink& sink) {
    const std::size_t lines = store.finish();
    sink.windowMerged(lines);
    sink.status(addingLine(lines));
}

// Lines of the attempts, for a window fetched at its turn.
inline Report reportTo(RunSink& sink) {
    return [&sink](std::string_view line, bool retry) {
        if (retry) {
            sink.retrying(line);
        } else {
            sink.status(line);
        }
        sink.waiting();
    };
}

}  // namespace solmara::run_steps

namespace solmara {

struct QueryRun::Plan {
    const std::string& queryUrl;
    const std::vector<Window>& windows;
    RunArchive& archive;
    // Window `i`'s request.
    std::string url(std::size_t i) const { return windowUrl(queryUrl, windows[i]); }
    // Window `i`'s answer `a`, which counts, arrived whole in `body`: kept,
    // whatever its turn in the merge. Safe from any thread.
    void keep(std::size_t i, const run_steps::Attempted& a, run_steps::AttemptBody& body) const {
        archive.keep(url(i), a.response.status, body.takeGathered(), a.askedAt);
    }
};

}  // namespace solmara
