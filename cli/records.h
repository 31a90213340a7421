#pragma once
// The command line's messages as data: each message line read into columns
// and written as CSV or JSON Lines, and the hours each locality's reports
// cover.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "chart/reports.h"
#include "cli/options.h"
#include "cli/verification.h"
#include "decode/message.h"
#include "decode/records.h"
#include "query/period.h"

namespace solmara::cli {

// The hours of a period (both ends included) in which each locality had a
// METAR or SPECI, by the report's own time. A window's reports count only once
// it is kept: they are staged until commit(), and drop() forgets them.
class Coverage {
  public:
    Coverage(Instant start, Instant end);
    // A decoded message; only METAR and SPECI with a placed time count.
    void add(const decode::Decoded& d);
    void commit();
    void drop();
    // One line per locality, in the order they first came: "Cobertura de
    // SBGR: 8712 de 8760 horas com METAR ou SPECI; 3 lacunas, a maior de
    // 2015-03-04T10 a 2015-03-04T14 (5 horas)." (without the lacunas when
    // there are none; the earlier of two longest).
    std::vector<std::string> lines() const;

  private:
    Instant start_;
    std::int64_t hours_;              // of the period
    std::vector<std::string> order_;  // localities as they first came
    std::map<std::string, std::vector<bool>> covered_;
    std::set<std::pair<std::string, std::int64_t>> staged_;
    std::vector<std::string> stagedOrder_;  // localities new to the stage, as they came
};

// The run's records: its output text (messages each ended by a line feed)
// through a decode::RecordStream, whose reports the coverage hears. Day-of-
// month groups are placed against the start of the window the message came
// in (setWindow), or, reading a saved result, against the latest time placed
// so far (rolling), which starts at the period's start.
class RecordFormatter {
  public:
    // `charts`, when set, hears the reports too, kept and taken back alike.
    // The rows are those of `table` (decode/tables.h).
    RecordFormatter(Format format, Instant start, Coverage* coverage, bool rolling,
                    chart::Collector* charts = nullptr,
                    const decode::Table& table = decode::messagesTable(), TafCheck* tafs = nullptr);
    std::string header() const { return records_.header(); }
    void setWindow(Instant windowStart);
    // Appends to `out` the records of the lines `text` completes.
    void feed(std::string_view text, std::string& out) { records_.feed(text, out); }
    // What a window may take back: the line not yet ended.
    using State = decode::RecordStream::State;
    State state() const { return records_.state(); }
    // The window is taken back: the state it began with again, and its
    // reports no longer count for the coverage.
    void restore(State s);
    // What was fed so far stays: its reports count.
    void keep() {
        if (coverage_) coverage_->commit();
        if (charts_) charts_->commit();
        if (tafs_) tafs_->commit();
    }

  private:
    Coverage* coverage_;
    chart::Collector* charts_;
    TafCheck* tafs_;
    decode::RecordStream records_;
};

}  // namespace solmara::cli
