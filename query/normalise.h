#pragma once
// Turning one raw answer of the service into one message per line, and
// accumulating the answers of a run into the results text.

#include <cstddef>
#include <string>
#include <string_view>

namespace solmara {

// The byte that separates messages in the results text.
inline constexpr char kSeparator = '\r';

// Normalises a raw answer body so that every message stands on its own line.
//
// Input: the answer's bytes, any encoding, never interpreted. Output: the
// result of these eight replacements, each applied to the whole output of the
// one before, scanning left to right without overlaps and without rescanning
// inserted text, all comparisons byte-exact:
//   LF -> " ", CR -> " ", "   " -> " ", "  " -> " ", "= " -> "=",
//   "SOLMARA " -> "SOLMARA", "=" -> "=" CR, "SOLMARA" -> "SOLMARA" CR.
// Computed in a single pass. A run of n blanks (after line ends became
// blanks) leaves ceil((n/3 + n%3) / 2) blanks, one fewer directly after "="
// or "SOLMARA". The carriage returns inserted after "=" and "SOLMARA" are the
// only line ends of the result.
//
// `out` is overwritten; its capacity is reused, so a caller that normalises
// many bodies allocates only when a body is larger than every one before.
void normalise(std::string_view body, std::string& out);
// The same into a buffer of at least normaliseBound(body.size()) bytes;
// returns the number of bytes written.
std::size_t normaliseInto(std::string_view body, char* out);
// Every input byte yields at most two output bytes ("=" becomes "=" CR),
// plus room for the block copies.
constexpr std::size_t normaliseBound(std::size_t bodyBytes) {
    return bodyBytes * 2 + 18;
}

// Normalising a large body a buffer at a time: continues at byte `from` of
// the body (0 to start; the bytes before it are looked back at, so `body` is
// always the whole body) and writes at most `capacity` bytes. Stops when the
// body is done or the next piece of output might not fit. The output of all
// steps, concatenated, is normalise(body). A step that makes no progress
// needs a larger buffer (a run of blanks squeezes to more than `capacity`).
struct NormaliseStep {
    std::size_t next;     // where the next step continues
    std::size_t written;  // bytes written to `out`
};
NormaliseStep normaliseSome(std::string_view body, std::size_t from, char* out,
                            std::size_t capacity);
std::string normalise(std::string_view body);

// Lines of a text in which a carriage return ends a line: the number of CRs,
// plus one when the text is not empty and does not end with a CR. An empty
// text has 0 lines. Counted in bytes, never decoded.
std::size_t countLines(std::string_view normalised);

// Bytes 0 to 32 (blank and every control character) are what trimming removes.
constexpr bool isTrimmed(unsigned char c) {
    return c <= 32;
}

// The text without its leading and trailing bytes of value 0 to 32.
std::string_view trim(std::string_view text);

// What one merge did to the results text, so that a view holding a copy of the
// text can follow it at a cost in proportion to the merge: drop `dropFront`
// bytes at the start, drop `dropBack` bytes at the end, then append one CR
// and `window`. The dropped bytes are all in 0..32, so they are single
// characters in any view that decodes the text.
struct Merge {
    std::size_t dropFront = 0;
    std::size_t dropBack = 0;
    std::string_view window;  // the normalised window, trimmed; valid until the next merge
    std::size_t lines = 0;    // lines of the normalised window, before trimming
};

// The results text of a run. Each merge makes it: the current text trimmed,
// one CR, the normalised window trimmed. A merge costs time in proportion to
// the window, never to the text accumulated before.
class Accumulator {
  public:
    // Whether the accumulator keeps the text itself. A front end that keeps
    // its own copy (a text view, a stream) passes false: the merges are the
    // same, and memory stays bounded by one window.
    explicit Accumulator(bool keepText = true) : keepText_(keepText) {}

    // Normalises a raw answer body and merges it.
    Merge mergeBody(std::string_view body);
    // Merges a text that is already normalised.
    Merge mergeNormalised(std::string_view normalised);

    // The text so far; empty when the text is not kept.
    std::string_view text() const { return std::string_view(text_).substr(start_); }
    // Bytes of the text so far, kept or not.
    std::size_t size() const { return size_; }

  private:
    bool keepText_;
    // The shape of the text: its size and how many trimmable bytes stand at
    // each end. When every byte is trimmable they all count as leading.
    std::size_t size_ = 0;
    std::size_t leading_ = 0;
    std::size_t trailing_ = 0;
    std::string text_;
    std::size_t start_ = 0;  // leading bytes dropped but not yet erased
    std::string scratch_;    // never shrinks; holds the latest normalised window
};

}  // namespace solmara
