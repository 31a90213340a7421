#include "query/output_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <utility>

namespace solmara {

std::string_view fileErrorCause(int error) {
    switch (error) {
        case ENOSPC:
            return "disco cheio";
        case EDQUOT:
            return "cota de disco esgotada";
        case EFBIG:
            return "arquivo grande demais para o sistema de arquivos";
        case ENOENT:
            return "pasta inexistente";
        case ENOTDIR:
            return "parte do caminho não é uma pasta";
        case EACCES:
        case EPERM:
            return "sem permissão";
        case EROFS:
            return "sistema de arquivos somente leitura";
        case EISDIR:
            return "é uma pasta";
        case ENAMETOOLONG:
            return "nome longo demais";
        case ELOOP:
            return "links simbólicos demais no caminho";
        case EPIPE:
            return "a saída foi fechada por quem a lia";
        case EIO:
            return "erro de entrada e saída no disco";
        default:
            return {};
    }
}

namespace {

namespace fs = std::filesystem;

bool sameFile(const struct stat& a, int fd) {
    struct stat b {};
    return ::fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Where a chain of symbolic links that ends at a name not yet taken leads.
// The path itself when it is no link.
std::string danglingTarget(const std::string& path) {
    fs::path p(path);
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(p, ec)) return p.string();
        const fs::path next = fs::read_symlink(p, ec);
        if (ec) return p.string();
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    return p.string();
}

std::string folderOf(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// A short name that is free in `dir`, for a file about to be renamed.
std::string freeName(const std::string& dir) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::minstd_rand pick(seed());
    std::string name = dir + "/.cs-";
    for (int i = 0; i < 8; ++i) name += kLetters[pick() % (sizeof kLetters - 1)];
    return name;
}

}  // namespace

OutputFile::OutputFile(std::string path, int fd, bool owned)
    : path_(std::move(path)), fd_(fd), owned_(owned) {}

OutputFile OutputFile::stream(int fd, std::string name) {
    return OutputFile(std::move(name), fd, false);
}

OutputFile::OutputFile(std::string path, Patience patience)
    : path_(std::move(path)), patience_(patience) {
    if (openStandard() || openDirect()) return;
    openReplacement();
}

OutputError OutputFile::refusal(int error) const {
    return OutputError(unableToCreate(path_), error);
}

bool OutputFile::openStandard() {
    // Our own standard output or error, by whatever name (/dev/stdout, the
    // file it was redirected to): written through that descriptor, so that
    // its offset and append mode are the caller's, whatever it is.
    struct stat named {};
    if (::stat(path_.c_str(), &named) != 0) return false;
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        if (!sameFile(named, fd)) continue;
        fd_ = fd;
        owned_ = false;
        return true;
    }
    return false;
}

bool OutputFile::openDirect() {
    // Non-blocking, so that a FIFO without a reader is told apart here
    // instead of holding the open; only the command line waits for one.
    int probe = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (probe < 0 && errno == ENXIO && patience_ == Patience::Wait)
        probe = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (probe < 0) {
        if (errno != ENOENT)
            throw refusal(errno);  // a folder, no permission, a read-only file system...
        target_ = danglingTarget(path_);
        return false;
    }
    struct stat st {};
    if (::fstat(probe, &st) != 0) {
        const int error = errno;
        ::close(probe);
        throw refusal(error);
    }
    if (!S_ISREG(st.st_mode)) {
        // A device, a FIFO: written into as it is.
        if (patience_ == Patience::Wait) {
            const int flags = ::fcntl(probe, F_GETFL);
            if (flags >= 0) (void)::fcntl(probe, F_SETFL, flags & ~O_NONBLOCK);
        }
        fd_ = probe;
        return true;
    }
    ::close(probe);
    // No write permission for anyone is a refusal, for root too.
    if ((st.st_mode & 0222) == 0) throw refusal(EACCES);
    char real[PATH_MAX];
    if (!::realpath(path_.c_str(), real)) throw refusal(errno);
    target_ = real;
    return false;
}

void OutputFile::openReplacement() {
    replacing_ = true;
    const std::string dir = folderOf(target_);
    fd_ = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
        unnamed_ = true;
        return;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) throw refusal(errno);
    // A file system without unnamed files: a short visible name, removed
    // on every way out but a kill.
    temp_ = dir + "/.cs-XXXXXX";
    fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        const int error = errno;
        temp_.clear();
        throw refusal(error);
    }
}

OutputFile::OutputFile(OutputFile&& o) noexcept
    : path_(std::move(o.path_)),
      target_(std::move(o.target_)),
      fd_(o.fd_),
      owned_(o.owned_),
      replacing_(o.replacing_),
      unnamed_(o.unnamed_),
      temp_(std::move(o.temp_)),
      size_(o.size_),
      patience_(o.patience_) {
    o.fd_ = -1;
    o.temp_.clear();
}

OutputFile::~OutputFile() {
    if (fd_ >= 0 && owned_) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

void OutputFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            // A stream that is not taking more yet: wait, for ever on the
            // command line, a few seconds in the window.
            pollfd p{fd_, POLLOUT, 0};
            const int waited = ::poll(&p, 1, patience_ == Patience::Wait ? -1 : kWindowPatienceMs);
            if (waited == 0) throw OutputError(kStreamWriteError, 0);
            continue;
        }
        if (n <= 0) throw OutputError(kStreamWriteError, n < 0 ? errno : 0);
        bytes.remove_prefix(static_cast<std::size_t>(n));
        size_ += static_cast<std::uint64_t>(n);
    }
}

void OutputFile::truncate(std::uint64_t size) {
    if (!replacing_ || size > size_) return;
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0 ||
        ::lseek(fd_, static_cast<off_t>(size), SEEK_SET) < 0)
        throw OutputError(kStreamWriteError, errno);
    size_ = size;
}

void OutputFile::commit() {
    if (!replacing_) return;
    const auto refuse = [this](int error) { return OutputError(unableToCreate(path_), error); };

    // What stands at the target now: a regular file is replaced, nothing
    // else (a FIFO or a link put there during the run) ever is.
    struct stat old {};
    const bool exists = ::lstat(target_.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) throw refuse(0);
    mode_t mode;
    if (exists) {
        mode = old.st_mode & 07777;
        // Root replacing another user's file keeps its owner.
        struct stat mine {};
        if (::fstat(fd_, &mine) == 0 && (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid))
            if (::fchown(fd_, old.st_uid, old.st_gid) != 0) {
                // Not ours to give: the file is replaced with our own owner.
            }
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // An existing file is only replaced once the new bytes are on the disk,
    // so that a crash leaves the old file or the new one, never an empty one.
    // A new name has nothing to lose (GLib draws the same line).
    (void)::fchmod(fd_, mode);  // some file systems have no modes to set
    if (exists && ::fsync(fd_) != 0) throw OutputError(kStreamWriteError, errno);

    if (!unnamed_) {
        // A network file system may report a failed write only here.
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0) throw OutputError(kStreamWriteError, errno);
        if (::rename(temp_.c_str(), target_.c_str()) != 0) throw refuse(errno);
        temp_.clear();
        return;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    const auto linkAs = [&](const std::string& name) {
        return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
               (errno != EEXIST && ::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0);
    };
    if (!exists && linkAs(target_)) return;
    if (!exists && errno != EEXIST) throw refuse(errno);
    // Over an existing file: a name of our own beside it, renamed over it.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string name = freeName(folderOf(target_));
        if (!linkAs(name)) {
            if (errno == EEXIST) continue;
            throw refuse(errno);
        }
        if (::rename(name.c_str(), target_.c_str()) != 0) {
            const int error = errno;
            ::unlink(name.c_str());
            throw refuse(error);
        }
        return;
    }
    throw refuse(EEXIST);
}

}  // namespace solmara
