#pragma once
// How the command line shows a run's status log on standard error.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "cli/output.h"
#include "query/run.h"

namespace solmara::cli {

enum class StatusMode {
    Lines,     // every line, as the window's status log has them
    Quiet,     // failures only
    Progress,  // a terminal: one line updated in place, failures and retries kept above it
};

// After this long without a byte of the answer awaited, the progress line
// says so, and counts the seconds.
inline constexpr std::chrono::seconds kSilenceShown{5};

// The run's last line on the command line: "Janelas: <k> de <n> obtidas (<r>
// com nova tentativa); mensagens: <m>; saída: <output>." Plain digits.
std::string summaryLine(std::size_t obtained, std::size_t windows, std::size_t retried,
                        std::uint64_t messages, std::string_view output);

// The run reports on its own thread; resize() and tick() may come from
// another one (the one that watches the signals), so every member is taken
// under one lock.
class StatusLog final : public RunSink, public ScreenShare {
  public:
    using Write = std::function<void(std::string_view)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // `columns`: the terminal's width, for Progress (its line never wraps).
    StatusLog(StatusMode mode, Write write, std::size_t columns = 80,
              Clock clock = std::chrono::steady_clock::now)
        : mode_(mode),
          write_(std::move(write)),
          clock_(std::move(clock)),
          columns_(fitColumns(columns)) {}
    ~StatusLog() override { finish(); }
    StatusLog(const StatusLog&) = delete;
    StatusLog& operator=(const StatusLog&) = delete;

    StatusMode mode() const { return mode_; }

    void status(std::string_view line) override;
    // On a terminal a retry's line stays above the progress line, as a
    // failure's does.
    void retrying(std::string_view line) override;
    void failure(std::string_view line) override;
    void windowStarted(std::size_t index, std::size_t total) override;
    void windowMerged(std::size_t lines) override;
    // Lines waiting are written before the run waits, those that come at once
    // together. On a terminal the wait for an answer starts here, unless a
    // retry's pause does.
    void waiting() override;

    // Bytes of the awaited answer arrived: its silence starts again.
    void received();
    // The terminal now has `columns` columns; the line is drawn again to fit.
    void resize(std::size_t columns);
    // The clock's turn: on a terminal, a wait that has gone silent for
    // kSilenceShown shows its seconds. Returns how long until the line next
    // needs a tick, or nothing when it never will (Lines, Quiet, finished).
    std::optional<std::chrono::milliseconds> tick();

    // The results are about to be written to the terminal this line is on:
    // the line is cleared, and drawn again once they close their row. Until
    // then nothing is drawn, and a line kept starts on a row of its own.
    void beforeResults() override;
    void afterResults(bool rowClosed) override;

    // Windows merged so far, and those of them that needed another attempt.
    std::size_t obtained() const;
    std::size_t retried() const;

    // The run is over, or was refused: what waits is written, and the
    // progress line gives way to the last status line, which stays.
    void finish();
    // finish(), then `line` (the summary), except with -q.
    void summary(std::string_view line);

    // The progress line: "[k/N] <line> · m mensagens até agora", then " · sem
    // resposta há s s" when `silentSeconds` is above 0, in at most `columns` -
    // 1 characters: when it is wider, <line> is cut and ends in "…"; when not
    // even that fits, <line> and " · " go, then "até agora", then the
    // silence, and what remains is cut at its end.
    static std::string progressLine(std::size_t index, std::size_t total, std::string_view line,
                                    std::size_t messages, std::size_t silentSeconds,
                                    std::size_t columns);

  private:
    static std::size_t fitColumns(std::size_t columns) { return columns < 2 ? 80 : columns; }
    void finishLocked();
    void show(std::string_view line, bool retry);  // a status or retry line, under the lock
    void keep(std::string_view line);  // Progress: a line that stays above the progress line
    std::string opening() const;       // what starts a line kept: a row of its own
    void flush();
    void redraw();
    std::chrono::seconds silence() const;  // of the awaited answer, 0 when none is awaited

    const StatusMode mode_;
    Write write_;
    Clock clock_;
    mutable std::mutex mutex_;
    std::size_t columns_;
    std::string pending_;         // Lines: the batch not yet written
    std::string current_;         // Progress: the latest status line
    bool drawn_ = false;          // Progress: a progress line stands on the screen
    std::size_t drawnChars_ = 0;  // ...of this many characters
    bool aside_ = false;          // Progress: results are being written, or left their row open
    bool awaiting_ = false;       // Progress: an answer is awaited...
    std::chrono::steady_clock::time_point since_{};  // ...without a byte since then
    bool pausing_ = false;                           // a retry's pause, not a wait for an answer
    std::chrono::seconds shownSilence_{0};           // what the line drawn says of it
    bool finished_ = false;
    std::size_t index_ = 0, total_ = 0, messages_ = 0;
    bool windowRetried_ = false;  // the window reported now had another attempt
    std::size_t obtained_ = 0, retried_ = 0;
};

}  // namespace solmara::cli
