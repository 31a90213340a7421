#pragma once
// Decoded messages as records: the rows of a table (decode/tables.h), as CSV
// (RFC 4180) or one JSON object per row, always valid UTF-8 whatever bytes
// the service sent.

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

// Message lines in, records out: text whose messages each end with a line
// feed, fed in pieces cut anywhere; a line not yet ended waits for the rest,
// and an empty line is no message. In the Text form each message is its line
// as it stands; in the others, the rows `table` makes of it.
// Day-of-month groups are placed against the reference: one the caller sets
// (a window's start), or, `rolling`, the latest time placed so far, from the
// one given at the start. `seen`, when set, hears each message decoded.
class RecordStream {
  public:
    RecordStream(Format format, const DateTime& reference, bool rolling,
                 std::function<void(const Decoded&)> seen = {},
                 const Table& table = messagesTable());
    // The CSV header; nothing for the other forms.
    std::string header() const;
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
    // What may be taken back: the line not yet ended, and the reference.
    struct State {
        std::string partial;
        DateTime reference;
    };
    State state() const { return {partial_, reference_}; }
    void restore(State s);

  private:
    void line(std::string_view text, std::string& out);
    Format format_;
    bool rolling_;
    DateTime reference_;
    std::function<void(const Decoded&)> seen_;
    const Table* table_;
    std::string partial_;
    std::optional<std::pair<DateTime, DateTime>> period_;
    Counts counts_;
};

}  // namespace solmara::decode
