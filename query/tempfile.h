#pragma once
// The run's temporary file, which holds the latest stored answer body.

#include <filesystem>
#include <string_view>
#include <variant>

#include "compose.h"

namespace solmara {

inline constexpr std::string_view kTempFileName = "apiSolmaraFileTMP.txt";
inline constexpr std::string_view kBusy = "Outra consulta em andamento nesta pasta.";

// `apiSolmaraFileTMP.txt` in a folder, held open and locked (flock) for the
// whole run, so a second run in the same folder is refused instead of mixing
// its answers into the first's. Never follows a symbolic link: a link planted
// under that name is an error and its target is not touched.
class TempFile {
  public:
    // Opens the file, creating it when missing, and takes the lock; does not
    // change its content. A refusal (kBusy) when another run holds the lock.
    // Throws RunError("Unable to create file \"apiSolmaraFileTMP.txt\"") when
    // the file cannot be opened (a link, a folder, no permission).
    static std::variant<TempFile, Refusal> acquire(const std::filesystem::path& dir);

    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&&) = delete;
    TempFile(const TempFile&) = delete;
    ~TempFile();  // closes and unlocks; the file stays

    // Cuts the file to zero length. A failure is ignored.
    void makeEmpty() noexcept;
    // Replaces the content with exactly `body`. Throws RunError with
    // "Unable to create file ..." when it cannot be emptied and "Stream write
    // error" when the bytes cannot all be written (the file keeps what was).
    void store(std::string_view body);
    // Deletes the file (when it is still ours) and releases it. Failures are
    // ignored.
    void remove() noexcept;

    const std::filesystem::path& path() const { return path_; }

  private:
    TempFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
    std::filesystem::path path_;
    int fd_ = -1;
};

}  // namespace solmara
