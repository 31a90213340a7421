#pragma once
// Decoded messages as records: one CSV row (RFC 4180) or one JSON object per
// message, always valid UTF-8 whatever bytes the service sent.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "decode/columns.h"
#include "decode/message.h"

namespace solmara::decode {

// Appends `bytes` as valid UTF-8: each byte that is not part of a well-formed
// UTF-8 sequence (overlong forms, surrogates and code points above U+10FFFF
// included) becomes U+FFFD, one for each such byte.
void appendValidUtf8(std::string_view bytes, std::string& out);

// The CSV header row, the column names separated by commas, ended by LF.
void appendCsvHeader(std::string& out);
// One message as a CSV row ended by LF: a field is quoted when it holds a
// comma, a quote, CR or LF, its quotes doubled.
void appendCsvRow(const Columns& c, std::string& out);
// One message as a JSON object on one line ended by LF: the columns in their
// order, numbers as JSON numbers, missing values as null, strings escaped as
// JSON requires (quote, backslash, control characters).
void appendJsonLine(const Columns& c, std::string& out);

// What each message becomes: the text line as it stands, or its columns as a
// CSV row or a JSON object.
enum class Format { Text, Csv, JsonLines };

// Message lines in, records out: text whose messages each end with a line
// feed, fed in pieces cut anywhere; a line not yet ended waits for the rest,
// and an empty line is no message.
// Day-of-month groups are placed against the reference: one the caller sets
// (a window's start), or, `rolling`, the latest time placed so far, from the
// one given at the start. `seen`, when set, hears each message decoded.
class RecordStream {
  public:
    RecordStream(Format format, const DateTime& reference, bool rolling,
                 std::function<void(const Decoded&)> seen = {});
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
    std::string partial_;
    std::optional<std::pair<DateTime, DateTime>> period_;
    Counts counts_;
};

}  // namespace solmara::decode
