#pragma once
// The run's temporary file, which holds the latest stored answer body.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <variant>

#include "query/errors.h"

namespace solmara {

inline constexpr std::string_view kTempFileName = "apiSolmaraFileTMP.txt";
inline constexpr std::string_view kBusy = "Outra consulta em andamento nesta pasta.";
inline constexpr std::string_view kIsTheTempFile =
    "Este é o arquivo temporário das consultas; escolha outro nome.";

// Whether saving results to `target` would write the temporary file of
// folder `dir`, which a run empties and deletes: the same file (device and
// inode, through links) when both exist, else the same path once `.`, `..`
// and links are resolved, a link that leads to a name not yet taken
// included. Relative paths are taken from the working folder.
bool isTempFileOf(const std::filesystem::path& target, const std::filesystem::path& dir);

// `apiSolmaraFileTMP.txt` in a folder, held open and locked (flock) for the
// whole run, so a second run in the same folder is refused instead of mixing
// its answers into the first's. Never follows a symbolic link: a link planted
// under that name is an error and its target is not touched.
class TempFile {
  public:
    // Opens the file, creating it when missing, and takes the lock; does not
    // change its content. A refusal (kBusy) when another run holds the lock.
    // Throws RunError("Unable to create file \"apiSolmaraFileTMP.txt\"") when
    // the file cannot be opened (a link, a folder, a FIFO, no permission).
    static std::variant<TempFile, Refusal> acquire(const std::filesystem::path& dir);

    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&&) = delete;
    TempFile(const TempFile&) = delete;
    ~TempFile();  // closes and unlocks; the file stays

    // Cuts the file to zero length. A failure is ignored.
    void makeEmpty() noexcept;

    // A new content is written from the start: rewind(), append() its pieces,
    // cut(). The old bytes are overwritten in place and the rest cut off, the
    // same bytes as emptying first without handing the file's pages back for
    // every window.
    void rewind() noexcept { written_ = 0; }
    // Throws RunError("Stream write error") when the bytes cannot all be
    // written; the file then keeps what was.
    void append(std::string_view piece);
    // Throws RunError("Unable to create file ...") when the file cannot be cut.
    void cut();
    // Up to `size` bytes from `offset`; 0 at the end. Throws RunError
    // ("Unable to open file ...") when the file cannot be read.
    std::size_t read(std::uint64_t offset, char* into, std::size_t size) const;
    // Deletes the file (when it is still ours) and releases it. Failures are
    // ignored.
    void remove() noexcept;

    const std::filesystem::path& path() const { return path_; }

  private:
    TempFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
    std::filesystem::path path_;
    int fd_ = -1;
    std::uint64_t written_ = 0;
};

}  // namespace solmara
