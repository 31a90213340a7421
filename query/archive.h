#pragma once
// The local archive of answers: each whole answer kept on disk under its
// request, so that a period window whose data can no longer change is not asked for
// again, and a run cut short resumes where it stopped.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "query/period.h"

struct sqlite3;
struct sqlite3_stmt;
struct ZSTD_CCtx_s;

namespace solmara {

// Answers longer than this are not kept.
inline constexpr std::uint64_t kArchiveLimit = 64ull << 20;
// How long the archive waits for another process that holds its lock.
inline constexpr int kArchiveBusyMs = 5000;
// Bytes of answers a run holds uncompressed for the archive, and bytes
// compressed waiting to be written (see PackedBody, ArchiveWriter).
inline constexpr std::uint64_t kArchiveHeldRaw = 32ull << 20;
inline constexpr std::uint64_t kArchiveQueued = 16ull << 20;
// Bytes of kept bodies (unpacked) that look-ups hold for the reads that
// follow them (see SqliteArchive::fetchedAt).
inline constexpr std::uint64_t kArchiveLooked = 32ull << 20;

// A true instant, to the second: when an answer was asked for, and the
// clock's now (Clock). Not an Instant, which is a calendar hour of a period
// with no zone, nor a decode::DateTime, which is a message's civil fields.
using UtcSeconds = std::chrono::sys_seconds;

struct ArchivedAnswer {
    long status = 0;
    std::string body;  // the bytes as received
    UtcSeconds fetchedAt{};
};

// Whether an answer for `w` fetched at `fetchedAt` can no longer change: the
// end of the window's last hour (its end stamp, a UTC hour, plus one hour)
// lies at least 48 hours before `fetchedAt`, and `fetchedAt` is not later
// than `now` (a fetch time from a clock that was ahead proves nothing). Any
// 64-bit `fetchedAt` is compared without overflow.
bool isClosed(const Window& w, UtcSeconds fetchedAt, UtcSeconds now);

// "Usando a resposta guardada em AAAA-MM-DD hh:mm UTC."
std::string archivedLine(UtcSeconds fetchedAt);
// "Atenção: o arquivo local de respostas <archive> está danificado; foi
// guardado como <aside> e um novo foi criado."
std::string damagedLine(const std::filesystem::path& archive, const std::filesystem::path& aside);
// "Atenção: arquivo local de respostas indisponível (<reason>); as janelas
// serão pedidas ao serviço."
std::string unavailableLine(std::string_view reason);

// Bytes of answers held uncompressed for the archive, all bodies of a run
// together: a body gathers its bytes as they arrive while this lets it, and
// from then on compresses them as they arrive. Safe from any thread.
class HeldBytes {
  public:
    explicit HeldBytes(std::uint64_t bound) : bound_(bound) {}
    // Takes `n` bytes of the bound: false, taking nothing, when they are not
    // left.
    bool take(std::uint64_t n);
    void give(std::uint64_t n) { held_ -= n; }
    std::uint64_t held() const { return held_; }

  private:
    std::uint64_t bound_;
    std::atomic<std::uint64_t> held_{0};
};

// A body on its way into the archive. Its bytes are gathered as they arrive,
// uncompressed while `held` lets them be (null: always), so that compressing
// them (pack) can wait for another thread; past that bound they are
// compressed as they arrive. Packed, it is one zstd frame (level 1) with the
// frame's own checksum of the bytes as received. A body longer than
// kArchiveLimit is not gathered.
class PackedBody {
  public:
    explicit PackedBody(HeldBytes* held = nullptr);
    ~PackedBody();
    PackedBody(const PackedBody&) = delete;
    PackedBody& operator=(const PackedBody&) = delete;
    // The whole of `body`.
    static std::unique_ptr<PackedBody> of(std::string_view body);

    // A new body begins.
    void reset();
    void add(std::string_view piece);
    // The body is whole.
    void finish();
    // Finished, and no longer than kArchiveLimit.
    bool whole() const { return finished_ && !over_; }
    std::uint64_t size() const { return size_; }
    // Compresses what is not yet, once the body is whole; its bytes held
    // uncompressed go back to `held`. False when it cannot be packed.
    bool pack();
    // The zstd frame, once packed.
    std::string_view packed() const { return packed_ ? out_.bytes() : ""; }
    // Bytes compressed so far.
    std::uint64_t compressedSize() const { return out_.bytes().size(); }
    // The bytes as received again; null when the body is not whole or its
    // compressed bytes do not give them back.
    std::optional<std::string> unpacked() const;

  private:
    bool start();
    bool compress(std::string_view piece, bool end);
    bool stream(ZSTD_CCtx_s* z, std::string_view piece, bool end);
    void release();
    HeldBytes* budget_;
    std::vector<std::string> raw_;  // gathered, in pieces of at most kRawPiece
    std::uint64_t held_ = 0;        // bytes in raw_, taken from budget_
    // Grows without touching its room first.
    class Buffer {
      public:
        std::string_view bytes() const { return {data_.get(), size_}; }
        char* end() { return data_.get() + size_; }
        std::size_t free() const { return capacity_ - size_; }
        void grew(std::size_t n) { size_ += n; }
        // At least `n` bytes free.
        void room(std::size_t n);

      private:
        std::unique_ptr<char[]> data_;
        std::size_t size_ = 0;
        std::size_t capacity_ = 0;
    };
    ZSTD_CCtx_s* z_ = nullptr;
    bool begun_ = false;  // the frame under way in z_
    Buffer out_;          // compressed so far
    std::uint64_t size_ = 0;
    bool over_ = false;
    bool finished_ = false;
    bool packed_ = false;
};

// The `size` bytes that `frame`, one zstd frame with its checksum, gives
// back; null when it gives back anything else or fails its checksum.
std::optional<std::string> unzstd(std::string_view frame, std::uint64_t size);
// The `size` bytes that the raw deflate stream `deflated` gives back; null
// when it gives back anything else. How older builds kept bodies.
std::optional<std::string> inflated(std::string_view deflated, std::uint64_t size);

// Where answers are kept, under the key of their request: the URL as it is
// asked for ("http://host[:port]/target"), so the scheme, the host and port
// as configured and the target exactly as sent all tell answers apart.
// Failures are never thrown: an archive that cannot be used tells it once
// through takeWarning() and from then on keeps nothing and finds nothing.
// Safe to call from several threads at once.
class AnswerArchive {
  public:
    virtual ~AnswerArchive() = default;
    // When the answer kept under `key` was fetched; null when none is kept.
    // An archive may read the answer with it, for a find() that follows.
    virtual std::optional<UtcSeconds> fetchedAt(const std::string& key) = 0;
    // The answer kept under `key`, its body checked against the checksum kept
    // with it; null when none is kept, the body fails the check or it is
    // longer than kArchiveLimit (which is then not read).
    virtual std::optional<ArchivedAnswer> find(const std::string& key) = 0;
    // Keeps an answer (a whole body, see PackedBody::whole) under `key`,
    // replacing any kept before, in a transaction of its own; packs the body
    // first when it is not yet.
    virtual void keep(const std::string& key, long status, PackedBody& body,
                      UtcSeconds fetchedAt) = 0;
    struct ToKeep {
        const std::string* key;
        long status;
        PackedBody* body;
        UtcSeconds fetchedAt;
    };
    // keep() for each, in one transaction where the archive has them.
    virtual void keepAll(const std::vector<ToKeep>& answers) {
        for (const ToKeep& a : answers) keep(*a.key, a.status, *a.body, a.fetchedAt);
    }
    // The warning line for what went wrong since the last call (the archive
    // damaged and set aside, or not usable); empty when nothing did.
    virtual std::string takeWarning() = 0;
};

// consulta-solmara/respostas.sqlite3 under GLib's user cache folder
// ($XDG_CACHE_HOME, by default ~/.cache).
std::filesystem::path userArchivePath();

// The archive as one SQLite database in WAL mode, shared by any number of
// processes: each waits up to kArchiveBusyMs for another's lock, and so does
// the opening (switching a new file to WAL, making the table), which SQLite
// may refuse at once while another process is doing the same. Opened at its
// first use, so an archive never asked for is never made; a look-up alone
// never makes one. Bodies are kept as
// zstd frames (PackedBody), whose checksum is checked when they are read
// back; a body kept by an older build as raw deflate with a CRC-32 is still
// read.
//
// A file SQLite finds not to be a database or corrupt (at open or on a read)
// is renamed to "<path>.danificado-AAAAMMDDhhmmss" (local time), with its
// -wal and -shm companions, and a new archive is made in its place
// (damagedLine). An archive that cannot be opened read-write, made or
// written (a read-only or full disk, a lock held past the wait) is given up
// for the rest of this object's life (unavailableLine, told once).
//
// fetchedAt() reads the whole row in its one look-up, checks and unpacks its
// body on the caller's thread, outside the lock, and holds it (up to
// kArchiveLooked bytes in all) for the find() of the same key, which then
// only hands it over: a run's fetchers unpack what its merge will serve.
class SqliteArchive final : public AnswerArchive {
  public:
    // How the archive waits for a lock, `d` at a time: the waits of one
    // lock, or of the whole opening, add up to at most kArchiveBusyMs.
    using Wait = std::function<void(std::chrono::milliseconds d)>;
    explicit SqliteArchive(std::filesystem::path path, Wait wait = sleepFor)
        : path_(std::move(path)), wait_(std::move(wait)) {}
    static void sleepFor(std::chrono::milliseconds d);
    ~SqliteArchive() override;
    SqliteArchive(const SqliteArchive&) = delete;
    SqliteArchive& operator=(const SqliteArchive&) = delete;

    std::optional<UtcSeconds> fetchedAt(const std::string& key) override;
    std::optional<ArchivedAnswer> find(const std::string& key) override;
    void keep(const std::string& key, long status, PackedBody& body, UtcSeconds fetchedAt) override;
    void keepAll(const std::vector<ToKeep>& answers) override;
    std::string takeWarning() override;

  private:
    enum class State { Closed, Open, Off };
    // A statement prepared once for the connection's life.
    struct Finalize {
        void operator()(sqlite3_stmt* s) const;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;
    // A row as read, its body still as kept.
    struct Row {
        long status = 0;
        std::int64_t fetchedAt = 0;
        std::uint64_t size = 0;
        std::uint32_t crc = 0;
        int packing = 0;
        std::optional<std::string> stored;  // null: longer than kArchiveLimit, not read
    };
    // The row under `key` (one SELECT); null when there is none or the read
    // failed (then failed() has run). Holds mutex_.
    std::optional<Row> select(const std::string& key);

    // Not yet opened, and no file: nothing to find, and nothing made for it
    // (the first keep() makes it).
    bool absent() const;
    bool ready();
    // open(), tried again while another process holds what it needs.
    int openWithin();
    int open();
    // The journal in WAL mode, or the reason it is not.
    int enterWal();
    // The look-up and the keep, prepared once a connection.
    int prepareStatements();
    // One more wait for a lock: false when the waits already add up to
    // kArchiveBusyMs.
    bool waitMore();
    static int onBusy(void* self, int count);
    // After each commit, with the pages in the log: marks a checkpoint due
    // (SQLite's default 1000 pages; kUnsyncedLogPages while unsynced_).
    static int onCommit(void* self, sqlite3* db, const char* name, int pages);
    // Copies the log into the file (syncing from then on); 0 or SQLite's code.
    int checkpoint();
    // 64 MiB of 4 KiB pages: a year of a large query's answers, several times.
    static constexpr int kUnsyncedLogPages = 16384;
    bool unsynced_ = false;       // the archive was made by this connection, not yet synced
    bool checkpointDue_ = false;  // set by onCommit, run after the commit returns
    void close();
    // After a failed call with SQLite's code `rc`: sets a damaged archive
    // aside and opens a new one, or gives the archive up.
    void failed(int rc);
    void giveUp(std::string_view reason);

    std::mutex mutex_;  // every call holds it
    std::filesystem::path path_;
    Wait wait_;
    std::chrono::milliseconds waited_{0};  // for the lock, or the opening, at hand
    unsigned waits_ = 0;
    bool opening_ = false;
    State state_ = State::Closed;
    bool setAside_ = false;  // one damaged archive per run is set aside, no more
    std::string warning_;
    sqlite3* db_ = nullptr;
    Statement read_;
    Statement write_;
    // The answers fetchedAt() read and unpacked, for find() to take without
    // a second look-up: at most kArchiveLooked bytes of bodies; past that, a
    // find() reads its row again. A key kept anew drops its answer.
    struct Looked {
        long status = 0;
        std::int64_t fetchedAt = 0;
        std::optional<std::string> body;  // null: failed its check, or not read
    };
    std::map<std::string, Looked, std::less<>> looked_;
    std::uint64_t lookedBytes_ = 0;
    std::uint64_t keeps_ = 0;  // keepAll() calls that wrote, so a look-up sees one in between
};

}  // namespace solmara
