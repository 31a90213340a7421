#pragma once
// Turning one raw answer of the service into one message per line, and
// accumulating the answers of a run into the results text.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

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
    std::size_t next;            // where the next step continues
    std::size_t written;         // bytes written to `out`
    std::size_t separators = 0;  // CRs among them (one after each "=" and "SOLMARA")
};
// `separator` is the byte written after each "=" and "SOLMARA" (a CR for
// the results text; a front end that wants other line ends may ask for
// another, as long as it is a byte of 0 to 32 other than a blank).
NormaliseStep normaliseSome(std::string_view body, std::size_t from, char* out,
                            std::size_t capacity, char separator = kSeparator);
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

// Normalises a body that arrives in pieces. The output of every feed and of
// the finish, concatenated, is normalise(whole body), wherever the pieces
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

// Where the results text of a run goes as it is merged.
class MergeOut {
  public:
    virtual ~MergeOut() = default;
    // The text changes: drop `dropFront` bytes at its start and `dropBack` at
    // its end, then append `bytes`. The dropped bytes are all in 0..32 (single
    // characters in any view that decodes the text). Only the change that
    // opens a window drops anything; `bytes` is valid during the call.
    virtual void change(std::size_t dropFront, std::size_t dropBack, std::string_view bytes) = 0;
};

// Merges the windows of a run into the results text, a piece of a raw body
// at a time. Each window makes the text: the text so far trimmed, one CR,
// the normalised window trimmed. Keeps only the text's shape (its size and
// the trimmable bytes at its ends), so time and memory follow the pieces,
// never the text merged before.
class ResultMerger {
  public:
    // `separator` stands between the messages (a CR in the results text);
    // as for normaliseSome.
    explicit ResultMerger(MergeOut& out, char separator = kSeparator)
        : out_(out), normaliser_(separator), separator_(separator) {}

    // A window's merge opens: the drops and the CR go out at once.
    void begin();
    // The next piece of the window's raw body.
    void feed(std::string_view rawPiece);
    // The body is whole. Returns the lines of the normalised window, before
    // trimming ("Adicionando <n> linhas").
    std::size_t end();
    // The window since begin() does not count: the shape goes back to what it
    // was. What went out stays out; the MergeOut decides what to undo.
    void abandon();

    // Bytes of the text so far.
    std::size_t size() const { return size_; }

  private:
    void window(std::string_view normalised);
    MergeOut& out_;
    StreamNormaliser normaliser_;
    char separator_;
    // The text's shape. When every byte is trimmable they all count as leading.
    std::size_t size_ = 0;
    std::size_t leading_ = 0;
    std::size_t trailing_ = 0;
    // The open window.
    std::size_t middle_ = 0;      // the text's middle when it opened
    std::size_t written_ = 0;     // bytes of the window that went out
    std::string held_;            // trimmable bytes not yet known to be inside
    bool started_ = false;        // a byte above 32 has gone out
    std::size_t normalised_ = 0;  // its bytes
    char last_ = 0;               // and its last byte
};

// What one merge did to the results text, as one change (see MergeOut).
struct Merge {
    std::size_t dropFront = 0;
    std::size_t dropBack = 0;
    std::string_view window;  // the normalised window, trimmed; valid until the next merge
    std::size_t lines = 0;    // lines of the normalised window, before trimming
};

// The results text of a run, merged a whole body at a time. A merge costs time
// in proportion to the window, never to the text accumulated before.
class Accumulator : private MergeOut {
  public:
    // Whether the accumulator keeps the text itself. A front end that keeps
    // its own copy passes false: the merges are the same, and memory stays
    // bounded by one window.
    explicit Accumulator(bool keepText = true) : keepText_(keepText), merger_(*this) {}

    // Normalises a raw answer body and merges it.
    Merge mergeBody(std::string_view body);

    // The text so far; empty when the text is not kept.
    std::string_view text() const { return std::string_view(text_).substr(start_); }
    // Bytes of the text so far, kept or not.
    std::size_t size() const { return merger_.size(); }

  private:
    void change(std::size_t dropFront, std::size_t dropBack, std::string_view bytes) override;
    bool keepText_;
    ResultMerger merger_;
    Merge merge_;
    bool opening_ = false;  // the merger is opening a window
    std::string window_;    // never shrinks; holds the latest window
    std::string text_;
    std::size_t start_ = 0;  // leading bytes dropped but not yet erased
};

}  // namespace solmara
