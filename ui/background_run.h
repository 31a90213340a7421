#pragma once
// A query run's windows fetched on a worker thread, with everything the run
// reports handed to the GTK thread in order. Only the GTK thread touches
// widgets: the worker puts events in a mutex-guarded queue and wakes the GTK
// thread through a Glib::Dispatcher.

#include <glibmm/dispatcher.h>

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "net/http.h"
#include "query/run.h"

class BackgroundRun {
  public:
    // Called on the GTK thread, in the order the run reported.
    struct Events {
        std::function<void(const std::string& line)> status;
        // The results text changed: drop `dropFront` bytes at its start and
        // `dropBack` at its end, then append `bytes`. One merge (a CR and the
        // window) comes in pieces that end before a CR, each laid out before
        // the next; the pieces after the first drop nothing.
        std::function<void(std::size_t dropFront, std::size_t dropBack, const std::string& bytes)>
            merged;
        std::function<void(std::size_t index, std::size_t total)> windowStarted;
        // The run is over: its summary, or the message of the error that
        // ended it.
        std::function<void(const std::optional<solmara::RunSummary>& summary,
                           const std::string& error)>
            finished;
    };

    // On the GTK thread, which the dispatcher then wakes.
    explicit BackgroundRun(Events events);
    // Cancels a run still going and waits for its worker, which a cancelled
    // download lets go at once.
    ~BackgroundRun();
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;

    // Starts the windows of `period` on the worker, with the archive of
    // answers at `archive` when the policy uses one. One run at a time.
    void start(std::unique_ptr<solmara::HttpClient> http, std::string queryUrl,
               solmara::PreparedPeriod period, solmara::RunPolicy policy,
               std::filesystem::path archive);
    // Asks the run to stop: between windows, or at once during a download.
    void cancel();
    bool running() const { return running_; }

  private:
    struct Status {
        std::string line;
    };
    struct Merged {
        std::size_t dropFront, dropBack;
        std::string text;  // a piece of the results text, ending before a CR
    };
    struct Started {
        std::size_t index, total;
    };
    struct Finished {
        std::optional<solmara::RunSummary> summary;
        std::string error;
    };
    using Event = std::variant<Status, Merged, Started, Finished>;

    class Sink;
    void post(Event e);
    void schedule();  // on the GTK thread
    bool deliver();   // on the GTK thread; true while more is queued

    Events events_;
    bool running_ = false;  // GTK thread only
    std::mutex mutex_;
    std::deque<Event> queue_;
    Glib::Dispatcher dispatcher_;
    sigc::connection idle_;
    std::unique_ptr<solmara::HttpClient> http_;
    std::optional<solmara::PreparedPeriod> period_;
    // Last, so that it is joined before anything it uses goes away.
    std::jthread worker_;
};
