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

    // Counts every change of the reports and every verification made, so a
    // reader can tell when to look.
    std::uint64_t version() const { return version_.load() + verified_.load(); }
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
    //
    // A year's verification takes a good part of a second, so it is made on
    // the feed's thread: a call whose chart is not made yet for these
    // reports asks for it and comes back at once with `ready` false (and
    // the chart last made, which may be another locality's); version()
    // changes when it is made, and the next call has it.
    struct Verification {
        std::vector<std::string> names;
        solmara::chart::VerificationChart chart;
        std::uint64_t version = 0;
        bool ready = false;
    };
    Verification verification(const std::string& locality,
                              const std::optional<solmara::chart::Period>& period);
    // Whether the text fed so far is all read and the verification asked
    // for is made.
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
    // Makes the verification asked for, if any (the worker only).
    void verifyAsked();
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
    // The verification asked for and the one last made, with the reports'
    // version it was made from (under the mutex).
    struct VerificationAsk {
        std::string locality;
        std::optional<solmara::chart::Period> period;
        std::uint64_t reports = 0;
        bool operator==(const VerificationAsk&) const = default;
    };
    std::optional<VerificationAsk> asked_;
    std::optional<VerificationAsk> madeFor_;
    solmara::chart::VerificationChart made_;
    std::atomic<std::uint64_t> verified_{0};
    std::optional<std::int64_t> fetchedUntil_;  // under the mutex
    std::atomic<std::uint64_t> version_{0};
    // Last, so that it is joined before anything it uses goes away.
    std::jthread worker_;
};
