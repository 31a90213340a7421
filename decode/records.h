#pragma once
// Decoded messages as records: one CSV row (RFC 4180) or one JSON object per
// message, always valid UTF-8 whatever bytes the service sent.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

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

// The longest message line read into columns, in bytes, its line feed not
// counted. No real message comes near it; a longer line is a record all the
// same, with every column empty (null in JSON) but `mensagem`, which is
// written as the line comes, so that its size costs no memory.
inline constexpr std::size_t kMaxDecodedLine = 64 * 1024;

// Message lines in, records out: text whose messages each end with a line
// feed, fed in pieces cut anywhere; a line not yet ended waits for the rest,
// and an empty line is no message. A line longer than kMaxDecodedLine is not
// decoded (`seen` does not hear it): its record starts once it passes the
// bound and its `mensagem` goes out piece by piece, as valid UTF-8 (a
// character cut between two pieces kept whole), always quoted in CSV.
// Memory: kMaxDecodedLine of the line not yet ended, whatever its length.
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
    // What may be taken back: the line not yet ended, and the reference.
    struct State {
        std::string partial;
        DateTime reference;
        bool tooLong = false;  // the line passed the bound: its record is open
        std::string cut;       // a character begun at the end of what went out
    };
    State state() const { return {partial_, reference_, tooLong_, cut_}; }
    void restore(State s);

  private:
    void line(std::string_view text, std::string& out);
    // A line longer than the bound: its record opened, its bytes, its end.
    void openLong(std::string& out);
    void longBytes(std::string_view bytes, std::string& out);
    void closeLong(std::string& out);
    Format format_;
    bool rolling_;
    DateTime reference_;
    std::function<void(const Decoded&)> seen_;
    std::string partial_;  // at most kMaxDecodedLine bytes
    bool tooLong_ = false;
    std::string cut_;  // at most 3 bytes
};

}  // namespace solmara::decode
