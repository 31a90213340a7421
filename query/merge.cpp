#include "query/merge.h"

#include <algorithm>

namespace solmara {

void ResultMerger::begin() {
    middle_ = size_ - leading_ - trailing_;
    written_ = 0;
    held_.clear();
    started_ = false;
    normalised_ = 0;
    last_ = 0;
    (void)normaliser_.takeSeparators();
    out_.change(leading_, trailing_, std::string_view(&separator_, 1));
}

void ResultMerger::window(std::string_view text) {
    if (text.empty()) return;
    normalised_ += text.size();
    last_ = text.back();

    // The window goes out trimmed: nothing before its first byte above 32,
    // and its trimmable bytes at the end only once something follows them.
    if (!started_) {
        const auto first =
            std::find_if(text.begin(), text.end(), [](char c) { return !isTrimmed(c); });
        if (first == text.end()) return;
        text.remove_prefix(static_cast<std::size_t>(first - text.begin()));
        started_ = true;
    }
    std::size_t inside = text.size();
    while (inside > 0 && isTrimmed(static_cast<unsigned char>(text[inside - 1]))) --inside;
    if (inside == 0) {
        held_.append(text);
        return;
    }
    if (!held_.empty()) {
        out_.change(0, 0, held_);
        written_ += held_.size();
        held_.clear();
    }
    out_.change(0, 0, text.substr(0, inside));
    written_ += inside;
    held_.append(text.substr(inside));
}

void ResultMerger::feed(std::string_view rawPiece) {
    window(normaliser_.feed(rawPiece));
}

std::size_t ResultMerger::end() {
    window(normaliser_.finish());
    const std::size_t crs = normaliser_.takeSeparators();
    size_ = middle_ + 1 + written_;
    // The text is now: the old middle, CR, the window. Only the CR can stand
    // at an end, at the front when the middle was empty, else at the back
    // when the window is.
    leading_ = middle_ == 0 ? 1 : 0;
    trailing_ = middle_ != 0 && written_ == 0 ? 1 : 0;
    held_.clear();
    if (normalised_ == 0) return 0;
    return crs + (last_ == separator_ ? 0 : 1);
}

void ResultMerger::abandon() {
    (void)normaliser_.finish();
    held_.clear();
}

}  // namespace solmara
