#pragma once
// The results text of a run merged a whole body at a time, as the tests,
// the fuzzer and the benchmarks look at it: the merger's changes, gathered.

#include <cstddef>
#include <string>
#include <string_view>

#include "query/merge.h"

namespace solmara {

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
    Merge mergeBody(std::string_view body) {
        merge_ = Merge{};
        window_.clear();
        opening_ = true;
        merger_.begin();
        opening_ = false;
        merger_.feed(body);
        merge_.lines = merger_.end();
        merge_.window = window_;
        return merge_;
    }

    // The text so far; empty when the text is not kept.
    std::string_view text() const { return std::string_view(text_).substr(start_); }
    // Bytes of the text so far, kept or not.
    std::size_t size() const { return merger_.size(); }

  private:
    void change(std::size_t dropFront, std::size_t dropBack, std::string_view bytes) override {
        if (opening_) {
            merge_.dropFront = dropFront;
            merge_.dropBack = dropBack;
        } else {
            window_.append(bytes);
        }
        if (!keepText_) return;
        start_ += dropFront;
        text_.resize(text_.size() - dropBack);
        if (start_ == text_.size()) {
            text_.clear();
            start_ = 0;
        }
        text_.append(bytes);
    }
    bool keepText_;
    ResultMerger merger_;
    Merge merge_;
    bool opening_ = false;  // the merger is opening a window
    std::string window_;    // never shrinks; holds the latest window
    std::string text_;
    std::size_t start_ = 0;  // leading bytes dropped but not yet erased
};

}  // namespace solmara
