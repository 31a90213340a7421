#include "output.h"

#include <algorithm>

namespace solmara::cli {

void ResultWriter::change(std::size_t dropFront, std::size_t dropBack, std::string_view bytes) {
    if (form_ == Separator::LineFeed) {
        // The dropped bytes are line ends, which wrote nothing of their own.
        buffer_.clear();
        for (const char c : bytes) {
            if (c != kSeparator) {
                buffer_ += c;
                atLineStart_ = false;
            } else if (!atLineStart_) {
                buffer_ += '\n';
                atLineStart_ = true;
            }
        }
        out_.write(buffer_);
        return;
    }
    held_.erase(0, std::min(dropFront, held_.size()));
    held_.resize(held_.size() - std::min(dropBack, held_.size()));
    held_.append(bytes);
    flush();
}

void ResultWriter::flush() {
    // While nothing went out, a text that begins with a trimmable byte waits
    // whole: the next merge may drop that byte.
    if (held_.empty() || (!wrote_ && isTrimmed(static_cast<unsigned char>(held_.front())))) return;
    std::size_t inside = held_.size();
    while (inside > 0 && isTrimmed(static_cast<unsigned char>(held_[inside - 1]))) --inside;
    if (inside == 0) return;
    out_.write(std::string_view(held_).substr(0, inside));
    held_.erase(0, inside);
    wrote_ = true;
}

void ResultWriter::mark() {
    saved_.size = out_.size();
    saved_.atLineStart = atLineStart_;
    saved_.held = held_;
    saved_.wrote = wrote_;
}

void ResultWriter::rollback() {
    if (out_.rewindable()) {
        out_.truncate(saved_.size);
        atLineStart_ = saved_.atLineStart;
        held_ = saved_.held;
        wrote_ = saved_.wrote;
        return;
    }
    // A stream keeps what it got.
    if (form_ == Separator::LineFeed && !atLineStart_) {
        out_.write("\n");
        atLineStart_ = true;
    }
    if (form_ == Separator::CarriageReturn && out_.size() != saved_.size) {
        held_.clear();
        wrote_ = true;
    }
}

void ResultWriter::finish() {
    if (form_ == Separator::LineFeed) {
        if (!atLineStart_) out_.write("\n");
        atLineStart_ = true;
        return;
    }
    out_.write(held_);
    held_.clear();
}

}  // namespace solmara::cli
