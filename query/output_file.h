#pragma once
// A file the user names for the results (the window's Save, the command
// line's -o), with one rule for both front ends.

#include <cstdint>
#include <string>
#include <string_view>

#include "query/errors.h"

namespace solmara {

// What the system said of a file the results go to, in the user's words:
// "disco cheio" for ENOSPC, "pasta inexistente" for ENOENT, and so on for
// the causes a person can act on; empty for 0 and for any other errno.
std::string_view fileErrorCause(int error);

// A RunError of an output file: what() is the message as the front ends
// have always shown it; cause() what the system told of it (empty when it
// told nothing), for a front end that shows it after the message.
class OutputError : public RunError {
  public:
    OutputError(const std::string& message, int error)
        : RunError(message), cause_(fileErrorCause(error)) {}
    const std::string& cause() const { return cause_; }

  private:
    std::string cause_;
};

// Opened before anything is fetched or written, so that a target that cannot
// take the results costs nothing:
// - a regular file, or a name that does not exist yet: the results go to an
//   unnamed file in the target's folder (O_TMPFILE), which replaces the
//   target only on commit(), atomically; until then the target is untouched,
//   and nothing is left behind whatever ends the process (on a file system
//   without unnamed files, a short hidden name that only a kill leaves). A symbolic link stays a
//   link: the file it leads to is the one replaced, in that file's folder. A file that is
//   read-only, or a folder, is refused.
// - our own standard output or error, by any name (/dev/stdout, the file it
//   goes to), is written through that descriptor; an existing target that
//   is not a regular file (a character device, a FIFO) is written into
//   directly. Neither is ever renamed over, replaced or removed.
// Errors are OutputError with "Unable to create file \"<path>\"" (opening,
// replacing) or "Stream write error" (writing), and the errno's cause.
class OutputFile {
  public:
    // How long a stream may keep us waiting: the command line waits for a
    // FIFO's reader and for a slow reader as long as it takes (Ctrl-C ends
    // it); the window, whose thread must not freeze, refuses a FIFO without
    // a reader and gives up on a reader that takes nothing for a few seconds.
    enum class Patience { Wait, Brief };

    explicit OutputFile(std::string path, Patience patience = Patience::Wait);
    // A stream on an open descriptor that stays the caller's (standard output).
    static OutputFile stream(int fd, std::string name);
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    OutputFile(const OutputFile&) = delete;
    ~OutputFile();  // without commit(), the target stays as it was

    void write(std::string_view bytes);
    // Whether what was written can be taken back (a file to be replaced).
    bool rewindable() const { return replacing_; }
    // Bytes written so far.
    std::uint64_t size() const { return size_; }
    // Takes back everything written after the first `size` bytes; only when
    // rewindable().
    void truncate(std::uint64_t size);
    // Puts the results in place: renames them over the target (a new file
    // gets 0666 less the umask, an existing one keeps its mode and owner and
    // is replaced only after the new bytes reached the disk), or, for a
    // stream, nothing more.
    void commit();

  private:
    OutputFile(std::string path, int fd, bool owned);
    // The steps of opening `path_`, in order. Our own standard output or
    // error under that name: true, written through it.
    bool openStandard();
    // A device or a FIFO, written into as it is: true. A regular file or no
    // file: false, with target_ the file to replace.
    bool openDirect();
    // The unnamed (or, where unsupported, hidden) file that commit() puts in
    // target_'s place.
    void openReplacement();
    // unableToCreate(path_) with `error`.
    OutputError refusal(int error) const;
    std::string path_;    // as the user gave it, for messages
    std::string target_;  // the file replaced: the path, or where its links lead
    int fd_ = -1;
    bool owned_ = true;       // fd_ is ours to close
    bool replacing_ = false;  // fd_ is an unnamed file that replaces target_
    bool unnamed_ = false;    // opened with O_TMPFILE; else temp_ is its name
    std::string temp_;        // the fallback's visible name, removed on every path
    std::uint64_t size_ = 0;
    Patience patience_ = Patience::Wait;
    static constexpr int kWindowPatienceMs = 5000;
};

}  // namespace solmara
