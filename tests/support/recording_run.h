#pragma once
// A run as the window makes it, for tests: each answer goes through the
// temporary file, and the results text is followed from the merges alone,
// the way a view would follow it; and a store that fails as a full disk would.

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "query/errors.h"
#include "query/run.h"

namespace testing_support {

struct RecordingSink : solmara::RunSink, solmara::MergeOut {
    std::vector<std::string> lines;
    std::string view;
    std::vector<std::pair<std::size_t, std::size_t>> started;
    void status(std::string_view line) override { lines.emplace_back(line); }
    void change(std::size_t dropFront, std::size_t dropBack, std::string_view bytes) override {
        view.erase(0, dropFront);
        view.erase(view.size() - dropBack);
        view += bytes;
    }
    void windowStarted(std::size_t i, std::size_t n) override { started.emplace_back(i, n); }
};

// A pause that takes no time, recording what was asked of it (from any
// thread: parallel windows pause on their fetchers); a stop request made by
// `during` (or before) ends it as a stop would.
struct InstantPause {
    std::vector<std::chrono::milliseconds> asked;
    std::function<void()> during;
    solmara::Pause pause() {
        return [this](std::chrono::milliseconds d, std::stop_token stop) {
            {
                std::lock_guard lock(mutex);
                asked.push_back(d);
            }
            if (during) during();
            return !stop.stop_requested();
        };
    }
    std::mutex mutex;
};

// Answers each GET with the next scripted response (NoResponse when they run
// out), or with answerFor(url) when that is set, its body handed to the sink
// in `pieces` parts, and lets a test look at the world at the moment of each
// request. Safe to call from several threads (the order of the answers is
// then the order of the calls: a parallel run whose answers differ by window
// sets answerFor).
struct FakeHttp : solmara::HttpClient {
    std::vector<solmara::HttpResponse> answers;
    std::function<solmara::HttpResponse(const std::string& url)> answerFor;
    std::vector<std::string> urls;
    std::function<void(std::size_t)> onGet;
    std::size_t pieces = 1;
    solmara::HttpResponse get(const std::string& url, std::stop_token,
                              solmara::BodySink& sink) override {
        solmara::HttpResponse r;
        {
            std::lock_guard lock(mutex_);
            const std::size_t n = urls.size();
            urls.push_back(url);
            if (onGet) onGet(n);
            r = answerFor ? answerFor(url)
                : n < answers.size()
                    ? answers[n]
                    : solmara::HttpResponse{.outcome = solmara::Outcome::NoResponse};
        }
        const bool delivered = r.outcome == solmara::Outcome::Cancelled ||
                               (r.outcome == solmara::Outcome::Answered && solmara::isSuccess(r));
        if (delivered) {
            const std::size_t step = r.body.size() / pieces + 1;
            for (std::size_t at = 0; at < r.body.size(); at += step)
                if (!sink.take(std::string_view(r.body).substr(at, step))) break;
        }
        r.body.clear();
        return r;
    }

  private:
    std::mutex mutex_;
};

inline solmara::HttpResponse answered(long status, std::string body) {
    return {.outcome = solmara::Outcome::Answered, .status = status, .body = std::move(body)};
}

// A clock that always reads `at`.
inline solmara::Clock fixedClock(std::chrono::sys_seconds at) {
    return [at] { return at; };
}

class FileRun {
  public:
    // One attempt per window unless the policy asks for more; pauses take no
    // time and are recorded in `pauses`. No archive unless one is given.
    FileRun(solmara::HttpClient& http, solmara::PreparedPeriod& period,
            solmara::RunPolicy policy = {.attempts = 1}, solmara::AnswerArchive* archive = nullptr)
        : http_(http), period_(period), policy_(std::move(policy)), archive_(archive) {}

    // The desktop window's run, through the same wiring.
    solmara::RunSummary run(const std::string& queryUrl, std::stop_token stop = {}) {
        return solmara::runThroughFile(http_, sink, sink, period_, queryUrl, policy_, archive_,
                                       std::move(stop), pauses.pause(), clock);
    }
    const std::string& results() const { return sink.view; }

    RecordingSink sink;
    InstantPause pauses;
    solmara::Clock clock = solmara::systemNow;  // fixedClock() for a fixed instant

  private:
    solmara::HttpClient& http_;
    solmara::PreparedPeriod& period_;
    solmara::RunPolicy policy_;
    solmara::AnswerArchive* archive_;
};

// A store that cannot take the body of window `failAt` (from 0), as a full
// disk would refuse it; the windows before it go through the real file.
struct FullAt final : solmara::AnswerStore {
    FullAt(solmara::AnswerStore& real, std::size_t failAt) : real(real), failAt(failAt) {}
    void begin() override { real.begin(); }
    void store(std::string_view piece) override {
        if (window == failAt) throw solmara::RunError(solmara::kStreamWriteError);
        real.store(piece);
    }
    std::size_t finish() override {
        ++window;
        return real.finish();
    }
    void discard() override {
        ++window;
        real.discard();
    }
    void close() noexcept override { real.close(); }
    solmara::AnswerStore& real;
    std::size_t failAt;
    std::size_t window = 0;
};

}  // namespace testing_support
