#pragma once
// How the command line shows a run's status log on standard error.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "query/run.h"

namespace solmara::cli {

enum class StatusMode {
    Lines,     // every line, as the window's status log has them
    Quiet,     // failures only
    Progress,  // a terminal: one line updated in place, failures kept above it
};

class StatusLog final : public RunSink {
  public:
    using Write = std::function<void(std::string_view)>;
    // `columns`: the terminal's width, for Progress (its line never wraps).
    StatusLog(StatusMode mode, Write write, std::size_t columns = 80)
        : mode_(mode), write_(std::move(write)), columns_(columns < 2 ? 80 : columns) {}
    ~StatusLog() override { finish(); }
    StatusLog(const StatusLog&) = delete;
    StatusLog& operator=(const StatusLog&) = delete;

    void status(std::string_view line) override;
    void failure(std::string_view line) override;
    void windowStarted(std::size_t index, std::size_t total) override;
    void windowMerged(std::size_t lines) override;
    // Lines waiting are written before the run waits, those that come at once
    // together.
    void waiting() override { flush(); }

    // The run is over, or was refused: what waits is written, and the
    // progress line gives way to the last status line, which stays.
    void finish();

    // The progress line: "[k/N] <line> · m mensagens até agora", cut to fit
    // `columns` - 1 characters.
    static std::string progressLine(std::size_t index, std::size_t total, std::string_view line,
                                    std::size_t messages, std::size_t columns);

  private:
    void flush();
    void redraw();
    StatusMode mode_;
    Write write_;
    std::size_t columns_;
    std::string pending_;  // Lines: the batch not yet written
    std::string current_;  // Progress: the latest status line
    bool drawn_ = false;   // Progress: a progress line stands on the screen
    bool finished_ = false;
    std::size_t index_ = 0, total_ = 0, messages_ = 0;
};

}  // namespace solmara::cli
