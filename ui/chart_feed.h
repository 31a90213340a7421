#pragma once
// The results text read into the charts' reports on a thread of its own, so
// that neither a year's text nor a run's merges wait on the GTK thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "chart/draw_verification.h"
#include "chart/reports.h"
#include "chart/scene.h"
#include "chart/series.h"
#include "decode/time.h"

class ChartFeed {
  public:
    ChartFeed();
    ~ChartFeed();
    ChartFeed(const ChartFeed&) = delete;
    ChartFeed& operator=(const ChartFeed&) = delete;

    // Any thread. Forgets every report; the text fed next is a new result,
    // its day-of-month groups placed against the latest time placed so far,
    // `reference` before the first.
    void reset(const solmara::decode::DateTime& reference);
    // A piece of the results text, cut anywhere; CRs and line feeds part
    // messages, and a message not yet ended waits for the rest.
    void feed(std::string text);
    // The text is complete: its last message ends.
    void finish();
    // The text fed so far holds the run's windows up to hour `until` (an
    // hour number, exclusive); the hours from it on are not fetched yet.
    // nullopt: every hour is (no run, or the run is over). A reset forgets
    // it.
    void fetched(std::optional<std::int64_t> until);

    // Counts every change of the reports, so a reader can tell when to look.
    std::uint64_t version() const { return version_.load(); }
    // The committed reports as they now stand: the localities' names, in the
    // order they came, and the scene of `view` for `locality` over `period`
    // while the reports' span meets it, else over that span (see
    // chart::makeScene; kNoReports when there is no report at all).
    struct View {
        std::vector<std::string> names;
        solmara::chart::Scene scene;
        std::uint64_t version = 0;
    };
    View view(const std::string& locality, const std::optional<solmara::chart::Period>& period,
              solmara::chart::View view, solmara::chart::RoseFilter filter) const;
    // The "Verificação" view of `locality` over the same period as view():
    // the TAFs and METAR/SPECI read so far verified hour by hour, with the
    // summary's lines of all hours of both schemes as the caption. The names
    // are those of view() followed by the localities with only TAFs.
    struct Verification {
        std::vector<std::string> names;
        solmara::chart::VerificationChart chart;
        std::uint64_t version = 0;
    };
    Verification verification(const std::string& locality,
                              const std::optional<solmara::chart::Period>& period) const;
    // Whether the text fed so far is all read.
    bool idle() const;

  private:
    struct Piece {
        std::optional<solmara::decode::DateTime> reset;
        std::string text;
        // Not empty: the fetched boundary, set once the text before it is read.
        std::optional<std::optional<std::int64_t>> fetched;
    };
    void work(std::stop_token stop);
    // A decoded message staged for the reports and the verification (the
    // worker only), and what was staged committed (under the mutex).
    void stage(const solmara::decode::Decoded& d);
    void commit();
    // The period the views cover: `period` while the reports' span meets
    // it, else that span. Under the mutex.
    solmara::chart::Period covered(const std::optional<solmara::chart::Period>& period) const;

    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Piece> queue_;
    bool busy_ = false;
    solmara::chart::Collector reports_;  // staged by the worker, committed under the mutex
    // The verification's inputs: staged by the worker, committed under the mutex.
    std::vector<solmara::verify::Taf> tafs_, stagedTafs_;
    std::vector<solmara::verify::Report> verifyReports_, stagedReports_;
    std::optional<std::int64_t> fetchedUntil_;  // under the mutex
    std::atomic<std::uint64_t> version_{0};
    // Last, so that it is joined before anything it uses goes away.
    std::jthread worker_;
};
