#include "output.h"

#include <algorithm>
#include <cstring>

namespace solmara::cli {

namespace {
constexpr std::size_t kFlushAt = 1 << 20;
}

void ResultWriter::emit(std::string_view bytes) {
    pending_.append(bytes);
    if (pending_.size() >= kFlushAt) flush();
}

void ResultWriter::flush() {
    if (pending_.empty()) return;
    out_.write(pending_);
    writtenAtLineStart_ = pending_.back() == '\n';
    pending_.clear();
}

void ResultWriter::change(std::size_t dropFront, std::size_t dropBack, std::string_view bytes) {
    if (form_ == Separator::LineFeed) {
        // The dropped bytes are line ends, which wrote nothing of their own.
        // A CR ends the line it closes with a line feed; one that closes no
        // line writes nothing.
        const std::size_t at = pending_.size();
        pending_.resize(at + bytes.size());
        char* const start = pending_.data() + at;
        char* w = start;
        const char* p = bytes.data();
        const char* const end = p + bytes.size();
        while (p < end) {
            const char* cr = static_cast<const char*>(
                std::memchr(p, kSeparator, static_cast<std::size_t>(end - p)));
            if (!cr) cr = end;
            const auto n = static_cast<std::size_t>(cr - p);
            if (n > 0) {
                std::memcpy(w, p, n);
                w += n;
                atLineStart_ = false;
            }
            if (cr < end && !atLineStart_) {
                *w++ = '\n';
                atLineStart_ = true;
            }
            p = cr + 1;
        }
        pending_.resize(at + static_cast<std::size_t>(w - start));
        if (pending_.size() >= kFlushAt) flush();
        return;
    }
    held_.erase(0, std::min(dropFront, held_.size()));
    held_.resize(held_.size() - std::min(dropBack, held_.size()));
    held_.append(bytes);
    release();
}

void ResultWriter::release() {
    // While nothing went out, a text that begins with a trimmable byte waits
    // whole: the next merge may drop that byte.
    if (held_.empty() || (!wrote_ && isTrimmed(static_cast<unsigned char>(held_.front())))) return;
    std::size_t inside = held_.size();
    while (inside > 0 && isTrimmed(static_cast<unsigned char>(held_[inside - 1]))) --inside;
    if (inside == 0) return;
    emit(std::string_view(held_).substr(0, inside));
    held_.erase(0, inside);
    wrote_ = true;
}

void ResultWriter::mark() {
    saved_.size = size();
    saved_.atLineStart = atLineStart_;
    saved_.held = held_;
    saved_.wrote = wrote_;
}

void ResultWriter::rollback() {
    const auto restore = [this] {
        atLineStart_ = saved_.atLineStart;
        held_ = saved_.held;
        wrote_ = saved_.wrote;
    };
    if (saved_.size >= out_.size()) {  // nothing of the window was written yet
        pending_.resize(saved_.size - out_.size());
        restore();
        return;
    }
    pending_.clear();
    if (out_.rewindable()) {
        out_.truncate(saved_.size);
        restore();
        return;
    }
    // A stream keeps what reached it.
    if (form_ == Separator::LineFeed) {
        atLineStart_ = writtenAtLineStart_;
        if (!atLineStart_) emit("\n");
        atLineStart_ = true;
    } else {
        held_.clear();
        wrote_ = true;
    }
}

void ResultWriter::finish() {
    if (form_ == Separator::LineFeed) {
        if (!atLineStart_) emit("\n");
        atLineStart_ = true;
    } else {
        emit(held_);
        held_.clear();
    }
    flush();
}

}  // namespace solmara::cli
