#include "query/tempfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "query/errors.h"

namespace solmara {

namespace {

bool sameFile(int fd, const std::filesystem::path& path) {
    struct stat a {};
    struct stat b {};
    return fstat(fd, &a) == 0 && lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// Where a chain of links leads when it ends at a name not yet taken; the
// path itself when it is no link.
std::filesystem::path followDangling(std::filesystem::path p) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(p, ec)) break;
        const std::filesystem::path next = std::filesystem::read_symlink(p, ec);
        if (ec) break;
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    return p;
}

}  // namespace

bool isTempFileOf(const std::filesystem::path& target, const std::filesystem::path& dir) {
    const std::filesystem::path temp = dir / kTempFileName;
    struct stat a {};
    struct stat b {};
    if (::stat(target.c_str(), &a) == 0 && ::stat(temp.c_str(), &b) == 0)
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    // Absolute first: a relative path none of whose folders exists would
    // otherwise stay relative and never match.
    const auto resolve =
        [](const std::filesystem::path& p) -> std::optional<std::filesystem::path> {
        std::error_code ec;
        const std::filesystem::path whole = std::filesystem::absolute(p, ec);
        if (ec) return std::nullopt;
        std::filesystem::path resolved = std::filesystem::weakly_canonical(whole, ec);
        if (ec) return std::nullopt;
        return resolved;
    };
    const auto chosen = resolve(followDangling(target));
    const auto ours = resolve(temp);
    return chosen && ours && *chosen == *ours;
}

std::variant<TempFile, Refusal> TempFile::acquire(const std::filesystem::path& dir) {
    const std::filesystem::path path = dir / kTempFileName;
    // A finishing run unlinks the file it had locked; if that happens between
    // our open and our lock we hold an orphan, so look again. Bounded: each
    // retry needs another run to finish in that instant.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Non-blocking, so that a FIFO under the name cannot hold the open.
        const int fd =
            ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
        if (fd < 0) throw RunError(unableToCreate(std::string(kTempFileName)));
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink > 1) {
            // Writing through a second name would change the other file.
            ::close(fd);
            throw RunError(unableToCreate(std::string(kTempFileName)));
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            if (err == EWOULDBLOCK) return Refusal{std::string(kBusy)};
            throw RunError(unableToCreate(std::string(kTempFileName)));
        }
        if (sameFile(fd, path)) return TempFile(path, fd);
        ::close(fd);
    }
    return Refusal{std::string(kBusy)};
}

TempFile::TempFile(TempFile&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) {
    other.fd_ = -1;
}

TempFile::~TempFile() {
    if (fd_ >= 0) ::close(fd_);
}

void TempFile::makeEmpty() noexcept {
    if (fd_ < 0) return;
    // A failure here is not the run's: the next store finds it.
    [[maybe_unused]] const int emptied = ::ftruncate(fd_, 0);
}

void TempFile::append(std::string_view piece) {
    if (fd_ < 0) throw RunError(kStreamWriteError);
    while (!piece.empty()) {
        const ssize_t n = ::pwrite(fd_, piece.data(), piece.size(), static_cast<off_t>(written_));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Keeps what was written; the write error is what is reported.
            [[maybe_unused]] const int trimmed = ::ftruncate(fd_, static_cast<off_t>(written_));
            throw RunError(kStreamWriteError);
        }
        written_ += static_cast<std::uint64_t>(n);
        piece.remove_prefix(static_cast<std::size_t>(n));
    }
}

void TempFile::cut() {
    if (fd_ < 0 || ::ftruncate(fd_, static_cast<off_t>(written_)) != 0)
        throw RunError(unableToCreate(std::string(kTempFileName)));
}

std::size_t TempFile::read(std::uint64_t offset, char* into, std::size_t size) const {
    for (;;) {
        const ssize_t n = ::pread(fd_, into, size, static_cast<off_t>(offset));
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) throw RunError(unableToOpen(std::string(kTempFileName)));
    }
}

void TempFile::remove() noexcept {
    if (fd_ < 0) return;
    if (sameFile(fd_, path_)) (void)::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
}

}  // namespace solmara
