#pragma once
// Turning one raw answer of the service into one message per line, whole or
// a piece at a time.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace solmara {

// The byte that separates messages in the results text.
inline constexpr char kSeparator = '\r';

// Normalising a raw answer body makes every message stand on its own line.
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
// Done a buffer at a time by normaliseSome, or by StreamNormaliser as the
// body arrives.
//
// Every input byte yields at most two output bytes ("=" becomes "=" CR),
// plus room for the block copies.
constexpr std::size_t normaliseBound(std::size_t bodyBytes) {
    return bodyBytes * 2 + 18;
}

// Normalising a large body a buffer at a time: continues at byte `from` of
// the body (0 to start; the bytes before it are looked back at, so `body` is
// always the whole body) and writes at most `capacity` bytes. Stops when the
// body is done or the next piece of output might not fit. The output of all
// steps, concatenated, is the whole body normalised. A step that makes no
// progress needs a larger buffer (a run of blanks squeezes to more than
// `capacity`).
struct NormaliseStep {
    std::size_t next;            // where the next step continues
    std::size_t written;         // bytes written to `out`
    std::size_t separators = 0;  // CRs among them (one after each "=" and "SOLMARA")
};
// `separator` is the byte written after each "=" and "SOLMARA" (a CR for
// the results text; a front end that wants other line ends may ask for
// another, as long as it is a byte of 0 to 32 other than a blank).
NormaliseStep normaliseSome(std::string_view body, std::size_t from, char* out,
                            std::size_t capacity, char separator = kSeparator);

// Bytes 0 to 32 (blank and every control character) are what trimming removes.
constexpr bool isTrimmed(unsigned char c) {
    return c <= 32;
}

// Normalises a body that arrives in pieces. The output of every feed and of
// the finish, concatenated, is the whole body normalised, wherever the pieces
// are cut. Holds back only a trailing run of blanks (as a count) and the
// body's last seven bytes, so its memory follows the largest piece, never
// the body.
class StreamNormaliser {
  public:
    // `separator`: as for normaliseSome.
    explicit StreamNormaliser(char separator = kSeparator) : separator_(separator) {}

    // The output for `piece`; valid until the next call.
    std::string_view feed(std::string_view piece);
    // The body is complete: what was held back. Ready for the next body.
    std::string_view finish();
    // The CRs (line ends) of the output since the last call, and starts the
    // count again.
    std::size_t takeSeparators() { return std::exchange(separators_, 0); }

  private:
    char* room(std::size_t bytes);
    std::unique_ptr<char[]> buf_;
    std::size_t cap_ = 0;
    char back_[7] = {};        // the last bytes of the body so far
    std::size_t backLen_ = 0;  // how many of back_ are set
    std::size_t run_ = 0;      // blanks at the end of the body so far, not yet written
    bool runAfterMarker_ = false;
    std::size_t separators_ = 0;
    char separator_;
};

}  // namespace solmara
