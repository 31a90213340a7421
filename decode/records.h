#pragma once
// Decoded messages as records: the rows of a table (decode/tables.h), as CSV
// (RFC 4180) or one JSON object per row, always valid UTF-8 whatever bytes
// the service sent.

#include <any>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "decode/columns.h"
#include "decode/message.h"
#include "decode/tables.h"

namespace solmara::decode {

// The `mensagens` table's CSV header and rows, one per message (see
// RowWriter for the forms).
void appendCsvHeader(std::string& out);
void appendCsvRow(const Columns& c, std::string& out);
void appendJsonLine(const Columns& c, std::string& out);

// The longest message line read into columns, in bytes, its line feed not
// counted. No real message comes near it; a longer line is a message all the
// same, read as no kind: in the `mensagens` table (and as text) its record
// has every column empty (null in JSON) but `mensagem`, which is written as
// the line comes, so that its size costs no memory; the other tables, which
// take only messages of their kind, leave it out.
inline constexpr std::size_t kMaxDecodedLine = 64 * 1024;

// Message lines in, records out: text whose messages each end with a line
// feed, fed in pieces cut anywhere; a line not yet ended waits for the rest,
// and an empty line is no message. In the Text form each message is its line
// as it stands; in the others, the rows `table` makes of it.
// A line longer than kMaxDecodedLine is not decoded (`seen` does not hear
// it): its record starts once it passes the bound and its `mensagem` goes
// out piece by piece, as valid UTF-8 (a character cut between two pieces kept
// whole), always quoted in CSV.
// Memory: kMaxDecodedLine of the line not yet ended, whatever its length.
// Day-of-month groups are placed against the reference: one the caller sets
// (a window's start), or, `rolling`, the latest time placed so far, from the
// one given at the start. `seen`, when set, hears each message decoded.
class RecordStream {
  public:
    RecordStream(Format format, const DateTime& reference, bool rolling,
                 std::function<void(const Decoded&)> seen = {},
                 const Table& table = messagesTable());
    // The CSV header, or the GeoJSON collection's head; nothing for the
    // other forms.
    std::string header() const;
    // The GeoJSON collection's tail, after the last line; nothing for the
    // other forms.
    std::string footer() const;
    // The reference of the lines to come, unless rolling.
    void setReference(const DateTime& reference);
    // Appends to `out` the records of the lines `text` completes.
    void feed(std::string_view text, std::string& out);
    // From now on only the messages whose time (Decoded::time) lies within
    // `first`..`last`, both included, are written, with those that have no
    // time and the lines whose kind is not recognised; `seen` still hears
    // every message.
    void setPeriod(const DateTime& first, const DateTime& last);
    // Whether a message is written under the period set (always without one).
    bool writes(const Decoded& d) const;
    // What was read: every message, the recognised ones the period left out,
    // and the lines whose kind is not recognised (an empty tipo).
    struct Counts {
        std::uint64_t messages = 0;
        std::uint64_t outside = 0;
        std::uint64_t unrecognised = 0;
    };
    const Counts& counts() const { return counts_; }
    // What may be taken back: the line not yet ended, the reference, what
    // the table keeps between lines, and the GeoJSON features written.
    struct State {
        std::string partial;
        DateTime reference;
        std::any table;
        std::uint64_t features = 0;
        bool tooLong = false;  // the line passed the bound: its record is open
        std::string cut;       // a character begun at the end of what went out
    };
    State state() const { return {partial_, reference_, tableState_, features_, tooLong_, cut_}; }
    void restore(State s);

  private:
    void line(std::string_view text, std::string& out);
    // A line longer than the bound: its record opened, its bytes, its end.
    bool writesLong() const;
    void openLong(std::string& out);
    void longBytes(std::string_view bytes, std::string& out);
    void closeLong(std::string& out);
    Format format_;
    bool rolling_;
    DateTime reference_;
    std::function<void(const Decoded&)> seen_;
    const Table* table_;
    std::string partial_;  // at most kMaxDecodedLine bytes
    std::optional<std::pair<DateTime, DateTime>> period_;
    Counts counts_;
    Decoded decoded_;             // each line's, reused so that its strings keep their room
    std::any tableState_;         // TableInput::state
    std::uint64_t features_ = 0;  // GeoJSON features written
    bool tooLong_ = false;
    std::string cut_;  // at most 3 bytes
};

}  // namespace solmara::decode
