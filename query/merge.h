#pragma once
// Merging the answers of a run into the results text, a piece at a time.

#include <cstddef>
#include <string>
#include <string_view>

#include "query/normalise.h"

namespace solmara {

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

}  // namespace solmara
