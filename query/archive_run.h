#pragma once
// How a run uses the local archive: which windows it can answer before any
// is fetched, a window's answer taken from it, and each whole answer kept,
// compressed and written behind the run.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "query/archive.h"
#include "query/clock.h"
#include "query/store.h"

namespace solmara {

class RunSink;

// Answers handed to the archive, packed and kept on a thread of its own, in
// the order handed, so that the run does not wait for the compression or the
// disk. At most kWriterQueue answers wait while as many are written (in one
// transaction), holding (besides the uncompressed bytes their bodies took
// from their HeldBytes) at most kArchiveQueued bytes already compressed:
// hand() waits while either is over, so a process killed loses at most those
// few. Safe from any thread.
class ArchiveWriter {
  public:
    static constexpr std::size_t kWriterQueue = 4;
    explicit ArchiveWriter(AnswerArchive& archive) : archive_(archive) {}
    ~ArchiveWriter() { finish(); }
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    // `body` (whole) to be kept under `key`.
    void hand(std::string key, long status, std::unique_ptr<PackedBody> body, UtcSeconds at);
    // Returns once everything handed so far is kept (or failed to be).
    void finish();

  private:
    struct Item {
        std::string key;
        long status;
        std::unique_ptr<PackedBody> body;
        UtcSeconds at;
    };
    void work();
    AnswerArchive& archive_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item> queue_;
    std::uint64_t queuedCompressed_ = 0;
    bool ending_ = false;
    std::thread thread_;  // started by the first hand()
};

// The archive for one run. With no archive, every call does nothing and
// every window is fetched. With `renew`, nothing is taken from the archive,
// and every answer fetched is kept. Any warning of the archive goes to the
// sink as a failure line, at the next tell() on the run's thread. `clock`
// is what the archive's answers are closed against.
class RunArchive {
  public:
    RunArchive(AnswerArchive* archive, bool renew, RunSink& sink, Clock clock)
        : archive_(archive), renew_(renew), sink_(sink), clock_(std::move(clock)) {
        if (archive_) writer_ = std::make_unique<ArchiveWriter>(*archive_);
    }

    // Whether the archive holds an answer to `url` fetched once `w` was
    // closed (isClosed, now), without reading it; never with `renew`. Safe
    // from any thread; what the archive warns of is told at the next tell().
    bool closedKept(const std::string& url, const Window& w);
    // At the turn of a window that closedKept(), once it is announced: its
    // kept answer, when it still is closed and passes its checksum and
    // `limit`, goes through `store` whole ("Usando a resposta guardada ...",
    // then "Adicionando ..."): true. False when the window must be fetched.
    bool serve(const std::string& url, const Window& w, std::uint64_t limit, AnswerStore& store);
    // A body to gather a window's answer in for keep(); null with no archive.
    std::unique_ptr<PackedBody> gatherer();
    // A fetched answer arrived whole with `status`, `body` (not whole: over
    // the limit, not kept) and the time it was asked for: handed to the
    // writer. Safe from any thread.
    void keep(const std::string& url, long status, std::unique_ptr<PackedBody> body,
              UtcSeconds askedAt);
    bool keeps() const { return archive_ != nullptr; }

    // What the archive warned of, to the sink (on the run's thread).
    void tell();
    // Waits until every answer handed is kept, then tell().
    void finish();

  private:
    AnswerArchive* archive_;
    bool renew_;
    RunSink& sink_;
    Clock clock_;  // what "now" is to isClosed
    HeldBytes held_{kArchiveHeldRaw};
    std::unique_ptr<ArchiveWriter> writer_;  // after held_: ended first
};

}  // namespace solmara
