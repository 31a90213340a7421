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
// METAR, and those it had only a SPECI, by the report's own time. A window's
// reports count only once it is kept: they are staged until commit(), and
// drop() forgets them.
class Coverage {
  public:
    // `localities` get their line first, in this order, whatever comes.
    Coverage(Instant start, Instant end, std::vector<std::string> localities = {});
    // A decoded message; only METAR and SPECI count. Its locality gets a
    // line whatever its time; its hour counts when it lies in the period.
    void add(const decode::Decoded& d);
    void commit();
    void drop();
    // A run of hours without a METAR (hours with only a SPECI among them).
    struct Gap {
        std::string locality;
        Instant first;       // its first hour
        std::int64_t hours;  // how many
    };
    // Every gap, locality by locality in the order of lines(), each
    // locality's in time order.
    std::vector<Gap> gaps() const;
    // One line per locality, the given ones first, then the others in the
    // order they first came: "Cobertura de SBGR: 8712 de 8760 horas com
    // METAR; 6 das que faltam têm só SPECI; 3 lacunas, a maior de
    // 2015-03-04T10 a 2015-03-05T01 (16 horas)." (without the SPECI clause
    // when no such hour is missing, without the lacunas when there are none;
    // the earlier of two longest).
    std::vector<std::string> lines() const;

  private:
    static constexpr std::uint8_t kMetar = 1, kSpeci = 2;
    struct Hours {
        std::string locality;
        std::vector<std::uint8_t> kinds;  // per hour, kMetar | kSpeci
    };
    std::size_t indexOf(const std::string& locality);  // adds it when new
    Instant start_;
    std::int64_t hours_;             // of the period
    std::vector<Hours> localities_;  // as they first came, kept ones
    std::size_t kept_ = 0;           // localities_ up to here are kept
    std::vector<std::pair<std::size_t, std::int64_t>> stagedHours_;  // locality, hour
    std::vector<std::uint8_t> stagedKinds_;
};

// The gaps as CSV, header first: "localidade,inicio,fim,horas", times
// "AAAA-MM-DDThh:00Z", the end being the gap's last hour.
std::string gapsCsv(const std::vector<Coverage::Gap>& gaps);

// The localities of the --localidades text: its words between commas and
// blanks, in order, each once.
std::vector<std::string> localityList(std::string_view text);

// The line --entrada ends with, on what it read: "Entrada: 57096 mensagens,
// 56904 fora do período, 3 linhas não reconhecidas."; empty when nothing
// was left out and every line was recognised.
std::string inputCountsLine(const decode::RecordStream::Counts& counts);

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
    // What closes the output after the last record (GeoJSON's tail).
    std::string footer() const { return records_.footer(); }
    void setWindow(Instant windowStart);
    // Appends to `out` the records of the lines `text` completes.
    void feed(std::string_view text, std::string& out) { records_.feed(text, out); }
    // Only the messages of the hours `start`..`end` (both included) are
    // written from now on; the coverage still hears all, the charts only
    // those written.
    void setPeriod(Instant start, Instant end);
    const decode::RecordStream::Counts& counts() const { return records_.counts(); }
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
