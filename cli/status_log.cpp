#include "cli/status_log.h"

#include "decode/utf8.h"

namespace solmara::cli {

namespace {

constexpr std::string_view kClearLine = "\r\x1b[K";
// How often the clock looks at a line that awaits nothing.
constexpr std::chrono::milliseconds kIdleTick{1000};

std::size_t characterCount(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

}  // namespace

std::string summaryLine(std::size_t obtained, std::size_t windows, std::size_t retried,
                        std::uint64_t messages, std::string_view output) {
    return "Janelas: " + std::to_string(obtained) + " de " + std::to_string(windows) +
           " obtidas (" + std::to_string(retried) +
           " com nova tentativa); mensagens: " + std::to_string(messages) +
           "; saída: " + std::string(output) + ".";
}

std::string StatusLog::progressLine(std::size_t index, std::size_t total, std::string_view line,
                                    std::size_t messages, std::size_t silentSeconds,
                                    std::size_t columns) {
    const std::size_t room = columns - 1;
    const std::string silence =
        silentSeconds > 0 ? " · sem resposta há " + std::to_string(silentSeconds) + " s" : "";
    if (total == 0) {
        const std::string text = std::string(line) + silence;
        return std::string(decode::firstCharacters(text, room));
    }
    const std::string count = "[" + std::to_string(index) + "/" + std::to_string(total) + "] ";
    const std::string tally = std::to_string(messages) + " mensagens";
    // From the whole line to the barest: the status's words are cut first,
    // so that the window's number and the count stay in view.
    const std::string tail = " · " + tally + " até agora" + silence;
    const std::size_t fixed = characterCount(count) + characterCount(tail);
    if (fixed + characterCount(line) <= room) return count + std::string(line) + tail;
    // Fewer than 8 characters of the words would say nothing.
    if (fixed + 9 <= room) {
        std::string cut(decode::firstCharacters(line, room - fixed - 1));
        while (!cut.empty() && cut.back() == ' ') cut.pop_back();
        return count + cut + "…" + tail;
    }
    for (const std::string& bare :
         {count + tally + " até agora" + silence, count + tally + silence, count + tally})
        if (characterCount(bare) <= room) return bare;
    return std::string(decode::firstCharacters(count + tally, room));
}

void StatusLog::status(std::string_view line) {
    std::lock_guard lock(mutex_);
    show(line, false);
}

void StatusLog::retrying(std::string_view line) {
    std::lock_guard lock(mutex_);
    windowRetried_ = true;
    show(line, true);
}

void StatusLog::show(std::string_view line, bool retry) {
    switch (mode_) {
        case StatusMode::Lines:
            pending_ += line;
            pending_ += '\n';
            return;
        case StatusMode::Quiet:
            return;
        case StatusMode::Progress:
            pausing_ = retry;
            if (line == kWait) {
                // The line already says what is awaited; only its silence is new.
                awaiting_ = true;
                since_ = clock_();
                return;
            }
            awaiting_ = false;
            if (retry) {
                keep(line);
                return;
            }
            current_ = line;
            redraw();
            return;
    }
}

void StatusLog::failure(std::string_view line) {
    std::lock_guard lock(mutex_);
    if (mode_ != StatusMode::Progress) {
        pending_ += line;
        pending_ += '\n';
        if (mode_ == StatusMode::Quiet) flush();
        return;
    }
    awaiting_ = false;
    keep(line);
}

void StatusLog::windowStarted(std::size_t index, std::size_t total) {
    std::lock_guard lock(mutex_);
    index_ = index;
    total_ = total;
    windowRetried_ = false;
}

void StatusLog::windowMerged(std::size_t lines) {
    std::lock_guard lock(mutex_);
    messages_ += lines;  // shown with the "Adicionando" line that follows
    ++obtained_;
    if (windowRetried_) ++retried_;
}

void StatusLog::waiting() {
    std::lock_guard lock(mutex_);
    flush();
    // Windows fetched ahead: the one whose turn it is may not have told
    // anything yet, and its silence counts from here.
    if (mode_ == StatusMode::Progress && !awaiting_ && !pausing_) {
        awaiting_ = true;
        since_ = clock_();
    }
}

void StatusLog::received() {
    if (mode_ != StatusMode::Progress) return;
    std::lock_guard lock(mutex_);
    since_ = clock_();
    if (shownSilence_.count() > 0) redraw();
}

void StatusLog::resize(std::size_t columns) {
    std::lock_guard lock(mutex_);
    columns_ = fitColumns(columns);
    if (!drawn_) return;
    // A terminal that narrows wraps the line drawn into rows of the new
    // width, the cursor on the last: those rows are erased before the line
    // is drawn again, so no fragment of the old line stays above it.
    if (drawnChars_ > 0) {
        const std::size_t rowsAbove = (drawnChars_ - 1) / columns_;
        if (rowsAbove > 0) write_("\r\x1b[" + std::to_string(rowsAbove) + "A\x1b[J");
    }
    redraw();
}

std::optional<std::chrono::milliseconds> StatusLog::tick() {
    if (mode_ != StatusMode::Progress) return std::nullopt;
    std::lock_guard lock(mutex_);
    if (finished_) return std::nullopt;
    if (!awaiting_) return kIdleTick;
    const auto silent = clock_() - since_;
    if (silence() != shownSilence_) redraw();
    // The next whole second that the line will show.
    const auto next = std::max<std::chrono::nanoseconds>(
        std::chrono::floor<std::chrono::seconds>(silent) + std::chrono::seconds(1), kSilenceShown);
    return std::chrono::ceil<std::chrono::milliseconds>(next - silent);
}

void StatusLog::beforeResults() {
    std::lock_guard lock(mutex_);
    if (drawn_) write_(kClearLine);
    drawn_ = false;
    aside_ = true;
}

void StatusLog::afterResults(bool rowClosed) {
    std::lock_guard lock(mutex_);
    aside_ = !rowClosed;
    redraw();
}

std::size_t StatusLog::obtained() const {
    std::lock_guard lock(mutex_);
    return obtained_;
}

std::size_t StatusLog::retried() const {
    std::lock_guard lock(mutex_);
    return retried_;
}

std::chrono::seconds StatusLog::silence() const {
    if (!awaiting_) return std::chrono::seconds(0);
    const auto s = std::chrono::floor<std::chrono::seconds>(clock_() - since_);
    return s < kSilenceShown ? std::chrono::seconds(0) : s;
}

void StatusLog::keep(std::string_view line) {
    write_(opening() + std::string(line) + '\n');
    drawn_ = false;
    aside_ = false;  // the row is ours again
    redraw();
}

std::string StatusLog::opening() const {
    if (aside_) return "\n";
    return std::string(drawn_ ? kClearLine : "");
}

void StatusLog::redraw() {
    if (current_.empty() || aside_ || finished_) return;
    shownSilence_ = silence();
    const std::string line =
        progressLine(index_, total_, current_, messages_,
                     static_cast<std::size_t>(shownSilence_.count()), columns_);
    write_(std::string(kClearLine) + line);
    drawn_ = true;
    drawnChars_ = characterCount(line);
}

void StatusLog::flush() {
    if (pending_.empty()) return;
    write_(pending_);
    pending_.clear();
}

void StatusLog::finish() {
    std::lock_guard lock(mutex_);
    finishLocked();
}

void StatusLog::finishLocked() {
    if (finished_) return;
    finished_ = true;
    awaiting_ = false;
    flush();
    if (mode_ == StatusMode::Progress && !current_.empty()) write_(opening() + current_ + "\n");
    drawn_ = false;
    aside_ = false;
}

void StatusLog::summary(std::string_view line) {
    std::lock_guard lock(mutex_);
    finishLocked();
    if (mode_ != StatusMode::Quiet) write_(std::string(line) + "\n");
}

}  // namespace solmara::cli
