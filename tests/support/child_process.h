#pragma once
// Runs a program as a child process in a given folder, collecting its
// standard output and error, for tests of the command-line front end.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_support {

// Whether this build runs under AddressSanitizer (as `make sanitize` builds
// the tests and the programs alike): its shadow memory and quarantine make a
// bound on a child's peak memory meaningless.
constexpr bool underSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

// How the child's standard descriptors start: open on pipes to the test, or
// closed, as `>&-` and `2>&-` leave them.
struct Stdio {
    bool closeOut = false;
    bool closeErr = false;
    std::string outFile{};  // standard output to this file instead, as `>` or
    bool append = false;    // `>>` would open it
    // Above 0: standard error is a terminal of this many columns (a pseudo-
    // terminal in raw mode, so its bytes arrive as written).
    unsigned short errTerminalColumns = 0;
    // With errTerminalColumns: standard output is that same terminal, as on a
    // console where nothing is redirected; both arrive in err().
    bool outOnErrTerminal = false;
};

// How long a child that moves hundreds of MiB may take before it is killed:
// a net against a hang, never a measure. On a machine loaded with twice as
// many busy processes as cores beside the whole suite, such children took
// over 200 s.
inline constexpr std::chrono::seconds kHeavyChildLimit{900};

class ChildProcess {
  public:
    ChildProcess(const std::vector<std::string>& argv, const std::string& cwd,
                 const Stdio& stdio = {}) {
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        if (stdio.errTerminalColumns > 0) {
            ::close(err[0]);
            ::close(err[1]);
            err[0] = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (err[0] < 0 || ::grantpt(err[0]) != 0 || ::unlockpt(err[0]) != 0)
                throw std::runtime_error("posix_openpt");
            err[1] = ::open(::ptsname(err[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (err[1] < 0) throw std::runtime_error("ptsname");
            termios raw{};
            ::tcgetattr(err[1], &raw);
            ::cfmakeraw(&raw);
            ::tcsetattr(err[1], TCSANOW, &raw);
            const winsize size{24, stdio.errTerminalColumns, 0, 0};
            ::ioctl(err[1], TIOCSWINSZ, &size);
        }
        // Made before the fork: the child of a process with threads (a
        // scripted server's) may only make async-signal-safe calls, and an
        // allocation could wait forever on a lock another thread held.
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            ::dup2(stdio.outOnErrTerminal ? err[1] : out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            if (stdio.closeOut) ::close(STDOUT_FILENO);
            if (!stdio.outFile.empty()) {
                const int f =
                    ::open(stdio.outFile.c_str(),
                           O_WRONLY | O_CREAT | (stdio.append ? O_APPEND : O_TRUNC), 0644);
                if (f < 0) ::_exit(126);
                ::dup2(f, STDOUT_FILENO);
                ::close(f);
            }
            if (stdio.closeErr) ::close(STDERR_FILENO);
            if (::chdir(cwd.c_str()) != 0) ::_exit(127);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }

    ~ChildProcess() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
        if (err_ >= 0) ::close(err_);
    }

    // Reads until standard error holds `text`, or the child closes both
    // pipes, or `limit` passes. True when the text was seen.
    bool waitForStderr(const std::string& text,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (stderr_.find(text) == std::string::npos) {
            if ((out_ < 0 && err_ < 0) || std::chrono::steady_clock::now() > deadline) return false;
            pump(50);
        }
        return true;
    }

    // Reads until standard error ends with `text` (as it stands between two
    // writes of the child), or the child closes both pipes, or `limit` passes.
    bool waitForStderrEnding(const std::string& text,
                             std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!stderr_.ends_with(text)) {
            if ((out_ < 0 && err_ < 0) || std::chrono::steady_clock::now() > deadline) return false;
            pump(50);
        }
        return true;
    }

    void signal(int sig) { ::kill(pid_, sig); }

    // Gives the terminal of errTerminalColumns a new width and tells the
    // child with SIGWINCH, as a terminal tells its foreground process (the
    // child has no controlling terminal, so the kernel tells no one).
    void resizeTerminal(unsigned short columns) {
        const winsize size{24, columns, 0, 0};
        ::ioctl(err_, TIOCSWINSZ, &size);
        ::kill(pid_, SIGWINCH);
    }

    // Stops reading standard output and closes it, as `| head -c N` does
    // once it has its bytes.
    void closeOutput() {
        if (out_ >= 0) ::close(out_);
        out_ = -1;
    }

    // Reads standard output until it holds `bytes` bytes or `limit` passes.
    bool waitForStdout(std::size_t bytes,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (stdout_.size() < bytes) {
            if (out_ < 0 || std::chrono::steady_clock::now() > deadline) return false;
            pump(50);
        }
        return true;
    }

    // The child's peak resident memory, once wait() has returned.
    long maxRssKiB() const { return maxRssKiB_; }

    // Collects everything and returns the exit status (128 + signal when
    // killed); kills the child after `limit`.
    int wait(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (out_ >= 0 || err_ >= 0) {
            if (std::chrono::steady_clock::now() > deadline) ::kill(pid_, SIGKILL);
            pump(50);
        }
        int status = 0;
        rusage usage{};
        ::wait4(pid_, &status, 0, &usage);
        maxRssKiB_ = usage.ru_maxrss;
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    const std::string& out() const { return stdout_; }
    const std::string& err() const { return stderr_; }

  private:
    void pump(int timeoutMs) {
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        if (::poll(fds, 2, timeoutMs) <= 0) return;
        readFrom(fds[0], out_, stdout_);
        readFrom(fds[1], err_, stderr_);
    }
    static void readFrom(const pollfd& p, int& fd, std::string& into) {
        if (fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) return;
        char buf[65536];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            into.append(buf, static_cast<std::size_t>(n));
        } else {
            ::close(fd);
            fd = -1;
        }
    }

    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    bool reaped_ = false;
    long maxRssKiB_ = 0;
    std::string stdout_, stderr_;
};

}  // namespace testing_support
