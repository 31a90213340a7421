#include "ui/background_run.h"

#include <algorithm>
#include <chrono>

#include "decode/utf8.h"

// On the worker: status lines as they come, and the results text's changes
// gathered into pieces of about 16 KiB that end before a CR (so no piece
// splits a character and GTK lays out one in a turn), each handed over once
// large enough and the rest before the next status line, which follows every
// merge.
class BackgroundRun::Sink final : public solmara::RunSink, public solmara::MergeOut {
  public:
    explicit Sink(BackgroundRun& owner) : owner_(owner) {}
    ~Sink() override { flush(pending_.size()); }

    void status(std::string_view line) override {
        flush(pending_.size());
        owner_.post(Status{std::string(line)});
    }
    void windowStarted(std::size_t index, std::size_t total) override {
        flush(pending_.size());
        owner_.post(Started{index, total});
    }
    void change(std::size_t dropFront, std::size_t dropBack, std::string_view bytes) override {
        if (dropFront + dropBack > 0) {
            flush(pending_.size());
            front_ = dropFront;
            back_ = dropBack;
        }
        pending_.append(bytes);
        // Pieces of about kPiece, each ending before a CR; a line longer
        // than a few pieces is cut where no character is split.
        while (pending_.size() >= kPiece) {
            std::size_t cut = pending_.find(solmara::kSeparator, kPiece);
            if (cut == std::string::npos) {
                if (pending_.size() < 4 * kPiece) break;
                cut = solmara::decode::completeUtf8Prefix(pending_);
            }
            flush(cut);
        }
    }

  private:
    void flush(std::size_t upTo) {
        if (upTo == 0 && front_ + back_ == 0) return;
        owner_.post(Merged{front_, back_, pending_.substr(0, upTo)});
        pending_.erase(0, upTo);
        front_ = back_ = 0;
    }
    static constexpr std::size_t kPiece = 16 * 1024;
    BackgroundRun& owner_;
    std::string pending_;
    std::size_t front_ = 0, back_ = 0;
};

BackgroundRun::BackgroundRun(Events events) : events_(std::move(events)) {
    dispatcher_.connect(sigc::mem_fun(*this, &BackgroundRun::schedule));
}

BackgroundRun::~BackgroundRun() {
    idle_.disconnect();
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();
    }
}

void BackgroundRun::start(std::unique_ptr<solmara::HttpClient> http, std::string queryUrl,
                          solmara::PreparedPeriod period, solmara::RunPolicy policy,
                          std::filesystem::path archive) {
    if (worker_.joinable()) worker_.join();  // a finished run's worker
    http_ = std::move(http);
    period_.emplace(std::move(period));
    running_ = true;
    worker_ = std::jthread([this, url = std::move(queryUrl), policy,
                            archive = std::move(archive)](std::stop_token stop) {
        Finished done;
        try {
            // The window keeps the results itself, from the merges.
            Sink sink(*this);
            // Opened here, off the GTK thread: another process may hold it
            // for a few seconds.
            solmara::SqliteArchive answers(archive);
            done.summary =
                solmara::runThroughFile(*http_, sink, sink, *period_, url, policy, &answers, stop);
        } catch (const std::exception& e) {
            done.error = e.what();
        } catch (...) {
            done.error = "Unknown exception";
        }
        post(std::move(done));
    });
}

void BackgroundRun::cancel() {
    if (worker_.joinable()) worker_.request_stop();
}

void BackgroundRun::post(Event e) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(e));
    }
    dispatcher_.emit();
}

void BackgroundRun::schedule() {
    // The events are handed over from an idle of lower priority than GTK's
    // own drawing and text layout, so the results box lays out each piece
    // before the next arrives and the window never waits for a burst.
    if (!idle_.connected())
        idle_ = Glib::signal_idle().connect(sigc::mem_fun(*this, &BackgroundRun::deliver),
                                            Glib::PRIORITY_DEFAULT_IDLE);
}

bool BackgroundRun::deliver() {
    // At most one piece of results text per turn, and a few milliseconds of
    // status lines.
    constexpr auto kBudget = std::chrono::milliseconds(8);
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start <= kBudget) {
        Event e;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) {
                idle_ = {};
                return false;
            }
            e = std::move(queue_.front());
            queue_.pop_front();
        }
        if (auto* s = std::get_if<Status>(&e)) {
            if (events_.status) events_.status(s->line);
        } else if (auto* m = std::get_if<Merged>(&e)) {
            if (events_.merged) events_.merged(m->dropFront, m->dropBack, m->text);
            return true;
        } else if (auto* w = std::get_if<Started>(&e)) {
            if (events_.windowStarted) events_.windowStarted(w->index, w->total);
        } else if (auto* f = std::get_if<Finished>(&e)) {
            worker_.join();
            running_ = false;
            period_.reset();  // closes the temporary file
            http_.reset();
            idle_ = {};
            if (events_.finished) events_.finished(f->summary, f->error);
            return false;
        }
    }
    return true;
}
