#include "cli/output.h"

#include <algorithm>

namespace solmara::cli {

namespace {
constexpr std::size_t kFlushAt = 1 << 20;
}

void ResultWriter::count(std::string_view bytes) {
    // A message starts at each byte other than the form's separator that
    // follows one (or opens the output).
    const char separator = mergerSeparator(form_);
    for (std::size_t at = 0; at < bytes.size();) {
        if (bytes[at] == separator) {
            afterSeparator_ = true;
            ++at;
            continue;
        }
        if (afterSeparator_) ++messages_;
        afterSeparator_ = false;
        at = bytes.find(separator, at);
    }
}

void ResultWriter::emit(std::string_view bytes) {
    // Records are counted as the text they came from.
    if (!records_) count(bytes);
    // A window is held up to kHeldAhead of its answer or of what it writes,
    // whichever comes first (records are larger than the text they come from).
    if (holding_ && pending_.size() + bytes.size() > kHeldAhead) holding_ = false;
    pending_.append(bytes);
    if (!holding_ && pending_.size() >= kFlushAt) flush();
}

void ResultWriter::flush() {
    if (pending_.empty()) return;
    // Told also when the write fails, with the row taken as left open.
    struct Aside {
        ScreenShare* screen;
        bool rowClosed = false;
        explicit Aside(ScreenShare* s) : screen(s) {
            if (screen) screen->beforeResults();
        }
        ~Aside() {
            if (screen) screen->afterResults(rowClosed);
        }
    } aside(screen_);
    out_.write(pending_);
    writtenAtLineStart_ = pending_.back() == '\n';
    aside.rowClosed = writtenAtLineStart_;
    // The pages a large held window touched go back to the system; the room
    // of small ones is kept for the next window.
    if (pending_.size() > 4 * kFlushAt) {
        std::string().swap(pending_);
    } else {
        pending_.clear();
    }
}

void ResultWriter::put(std::string_view text) {
    if (!records_) {
        emit(text);
        return;
    }
    count(text);
    if (!holding_) {
        // Nothing to hold: the records go straight where emit() would put
        // them, without a copy.
        records_->feed(text, pending_);
        if (pending_.size() >= kFlushAt) flush();
        return;
    }
    formatted_.clear();
    records_->feed(text, formatted_);
    if (!formatted_.empty()) emit(formatted_);
}

void ResultWriter::lines(std::string_view text) {
    if (records_) {
        // The formatter takes whole lines at once and makes nothing of an
        // empty one; the text goes in slices of whole lines, so that the
        // output waiting stays near kFlushAt.
        constexpr std::size_t kSlice = 64 * 1024;
        // The room the output waits in is taken once: grown by doubling, each
        // larger buffer would be fresh memory, its pages faulted in anew.
        // A slice's records are some four times its bytes.
        if (!holding_) pending_.reserve(kFlushAt + 8 * kSlice);
        while (!text.empty()) {
            // Up to the line end at or after kSlice bytes, or all there is.
            const std::size_t end =
                text.size() <= kSlice ? std::string_view::npos : text.find('\n', kSlice - 1);
            const std::size_t size = end == std::string_view::npos ? text.size() : end + 1;
            put(text.substr(0, size));
            atLineStart_ = text[size - 1] == '\n';
            text.remove_prefix(size);
        }
        return;
    }
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (!line.empty()) {
            put(line);
            atLineStart_ = false;
        }
        if (end == std::string_view::npos) break;
        if (!atLineStart_) put("\n");
        atLineStart_ = true;
        text.remove_prefix(end + 1);
    }
}

void ResultWriter::stopHolding() {
    holding_ = false;
    if (pending_.size() >= kFlushAt) flush();
}

void ResultWriter::change(std::size_t dropFront, std::size_t dropBack, std::string_view bytes) {
    if (form_ == Separator::LineFeed) {
        // The merger already ends each message with a line feed. The dropped
        // bytes are line ends that wrote nothing of their own, and a window's
        // opening line end writes nothing where no line is open.
        if (!bytes.empty() && bytes.front() == '\n' && atLineStart_) bytes.remove_prefix(1);
        if (bytes.empty()) return;
        atLineStart_ = bytes.back() == '\n';
        put(bytes);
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
    // Only a stream needs the window held: a file can be cut back. The room
    // is taken at once (pages are touched only as they are written), so
    // that a window held whole is never copied into a larger buffer.
    holding_ = !out_.rewindable();
    if (holding_) pending_.reserve(kHeldAhead + kHeldAhead / 4);
    saved_.size = size();
    saved_.atLineStart = atLineStart_;
    saved_.held = held_;
    saved_.wrote = wrote_;
    if (records_) saved_.records = records_->state();
    saved_.messages = messages_;
    saved_.afterSeparator = afterSeparator_;
}

void ResultWriter::rollback() {
    holding_ = false;
    const auto restore = [this] {
        atLineStart_ = saved_.atLineStart;
        held_ = saved_.held;
        wrote_ = saved_.wrote;
        if (records_) records_->restore(saved_.records);
        messages_ = saved_.messages;
        afterSeparator_ = saved_.afterSeparator;
    };
    if (saved_.size >= out_.size()) {  // nothing of the window was written yet
        pending_.resize(saved_.size - out_.size());
        restore();
        return;
    }
    if (out_.rewindable()) {
        pending_.clear();
        out_.truncate(saved_.size);
        restore();
        return;
    }
    // A stream keeps what reached it, and what was on its way there, so that
    // what it shows of the window does not depend on where the pieces of
    // the answer happened to fall.
    flush();
    if (form_ == Separator::LineFeed) {
        if (!atLineStart_) put("\n");
        atLineStart_ = true;
        if (records_) records_->keep();
    } else {
        held_.clear();
        wrote_ = true;
    }
}

void ResultWriter::windowDone() {
    holding_ = false;
    // The window's last message is complete: whatever follows starts a line.
    if (form_ == Separator::LineFeed && !atLineStart_) {
        put("\n");
        atLineStart_ = true;
    }
    if (records_) records_->keep();
    flush();
}

void ResultWriter::rows(std::string_view records) {
    if (!atLineStart_) put("\n");
    atLineStart_ = true;
    emit(records);
}

void ResultWriter::finish() {
    if (form_ == Separator::LineFeed) {
        if (!atLineStart_) put("\n");
        atLineStart_ = true;
        if (records_) {
            records_->keep();
            emit(records_->footer());
        }
    } else {
        emit(held_);
        held_.clear();
    }
    flush();
}

}  // namespace solmara::cli
