#include "background_run.h"

#include <chrono>

class BackgroundRun::Sink final : public solmara::RunSink {
  public:
    explicit Sink(BackgroundRun& owner) : owner_(owner) {}
    void status(std::string_view line) override { owner_.post(Status{std::string(line)}); }
    void merged(const solmara::Merge& m) override {
        owner_.post(Merged{m.dropFront, m.dropBack, std::string(m.window)});
    }
    void windowStarted(std::size_t index, std::size_t total) override {
        owner_.post(Started{index, total});
    }

  private:
    BackgroundRun& owner_;
};

BackgroundRun::BackgroundRun(Events events) : events_(std::move(events)) {
    dispatcher_.connect(sigc::mem_fun(*this, &BackgroundRun::deliver));
}

BackgroundRun::~BackgroundRun() {
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();
    }
}

void BackgroundRun::start(std::unique_ptr<solmara::HttpClient> http, std::string queryUrl,
                          solmara::PreparedPeriod period) {
    if (worker_.joinable()) worker_.join();  // a finished run's worker
    http_ = std::move(http);
    period_.emplace(std::move(period));
    running_ = true;
    worker_ = std::jthread([this, url = std::move(queryUrl)](std::stop_token stop) {
        Finished done;
        try {
            Sink sink(*this);
            // The window keeps the results itself, from the merges.
            solmara::QueryRun run(*http_, sink, false);
            done.summary = run.run(url, *period_, stop);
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

void BackgroundRun::deliver() {
    // Events are handled one at a time for a few milliseconds at most; what
    // is left waits for the next turn of the main loop, so that a burst of
    // windows never freezes the window.
    constexpr auto kBudget = std::chrono::milliseconds(8);
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        Event e;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) return;
            if (std::chrono::steady_clock::now() - start > kBudget) {
                dispatcher_.emit();
                return;
            }
            e = std::move(queue_.front());
            queue_.pop_front();
        }
        if (auto* s = std::get_if<Status>(&e)) {
            if (events_.status) events_.status(s->line);
        } else if (auto* m = std::get_if<Merged>(&e)) {
            if (events_.merged) events_.merged(m->dropFront, m->dropBack, m->window);
        } else if (auto* w = std::get_if<Started>(&e)) {
            if (events_.windowStarted) events_.windowStarted(w->index, w->total);
        } else if (auto* f = std::get_if<Finished>(&e)) {
            worker_.join();
            running_ = false;
            period_.reset();  // closes the temporary file
            http_.reset();
            if (events_.finished) events_.finished(f->summary, f->error);
        }
    }
}
