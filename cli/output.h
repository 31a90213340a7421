#pragma once

#include <string>
#include <string_view>

namespace solmara::cli {

// An output file that replaces `path` only once the whole text is on disk.
// Opened before the run, so that a folder that is missing or not writable is
// reported before anything is fetched; committed after it.
class PendingFile {
  public:
    // Creates a temporary file beside `path`. Throws RunError "Unable to
    // create file \"path\"".
    explicit PendingFile(std::string path);
    ~PendingFile();  // a file never committed is removed
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Appends to the pending content. Throws RunError "Stream write error".
    void append(std::string_view text);
    // Moves the pending content over `path`. A new file gets 0666 less the
    // umask; an existing one keeps its permissions. Throws RunError "Stream
    // write error" or "Unable to create file ..."; `path` is then as it was.
    void commit();

  private:
    std::string path_;
    std::string temp_;
    int fd_ = -1;
};

// Writes all of `text` to a file descriptor; throws RunError "Stream write
// error" when it cannot.
void writeAll(int fd, std::string_view text);

}  // namespace solmara::cli
