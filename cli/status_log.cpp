#include "cli/status_log.h"

namespace solmara::cli {

namespace {

constexpr std::string_view kClearLine = "\r\x1b[K";

// The first `n` characters of UTF-8 `text` (all of it when shorter).
std::string_view firstCharacters(std::string_view text, std::size_t n) {
    std::size_t at = 0;
    for (std::size_t seen = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
        if (seen++ == n) break;
    }
    return text.substr(0, at);
}

}  // namespace

std::string StatusLog::progressLine(std::size_t index, std::size_t total, std::string_view line,
                                    std::size_t messages, std::size_t columns) {
    std::string text;
    if (total > 0) text = "[" + std::to_string(index) + "/" + std::to_string(total) + "] ";
    text += line;
    if (total > 0) text += " · " + std::to_string(messages) + " mensagens até agora";
    return std::string(firstCharacters(text, columns - 1));
}

void StatusLog::status(std::string_view line) {
    switch (mode_) {
        case StatusMode::Lines:
            pending_ += line;
            pending_ += '\n';
            return;
        case StatusMode::Quiet:
            return;
        case StatusMode::Progress:
            if (line == kWait) return;  // the line already says what is awaited
            current_ = line;
            redraw();
            return;
    }
}

void StatusLog::failure(std::string_view line) {
    if (mode_ != StatusMode::Progress) {
        pending_ += line;
        pending_ += '\n';
        if (mode_ == StatusMode::Quiet) flush();
        return;
    }
    std::string out(drawn_ ? kClearLine : "");
    out += line;
    out += '\n';
    write_(out);
    drawn_ = false;
    redraw();
}

void StatusLog::windowStarted(std::size_t index, std::size_t total) {
    index_ = index;
    total_ = total;
}

void StatusLog::windowMerged(std::size_t lines) {
    messages_ += lines;  // shown with the "Adicionando" line that follows
}

void StatusLog::redraw() {
    if (current_.empty()) return;
    write_(std::string(kClearLine) + progressLine(index_, total_, current_, messages_, columns_));
    drawn_ = true;
}

void StatusLog::flush() {
    if (pending_.empty()) return;
    write_(pending_);
    pending_.clear();
}

void StatusLog::finish() {
    if (finished_) return;
    finished_ = true;
    flush();
    if (mode_ == StatusMode::Progress && !current_.empty())
        write_(std::string(drawn_ ? kClearLine : "") + current_ + "\n");
}

}  // namespace solmara::cli
