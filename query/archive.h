#pragma once
// The local archive of answers: each whole answer kept on disk under its
// request, so that a period window whose data can no longer change is not asked for
// again, and a run cut short resumes where it stopped.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "query/period.h"

struct sqlite3;
struct sqlite3_stmt;
struct z_stream_s;

namespace solmara {

// Answers longer than this are not kept.
inline constexpr std::uint64_t kArchiveLimit = 64ull << 20;
// How long the archive waits for another process that holds its lock.
inline constexpr int kArchiveBusyMs = 5000;

using UtcSeconds = std::chrono::sys_seconds;

struct ArchivedAnswer {
    long status = 0;
    std::string body;  // the bytes as received
    UtcSeconds fetchedAt{};
};

// Whether an answer for `w` fetched at `fetchedAt` can no longer change: the
// end of the window's last hour (its end stamp, a UTC hour, plus one hour)
// lies at least 48 hours before `fetchedAt`.
bool isClosed(const Window& w, UtcSeconds fetchedAt);

// "Usando a resposta guardada em AAAA-MM-DD hh:mm UTC."
std::string archivedLine(UtcSeconds fetchedAt);
// "Atenção: o arquivo local de respostas <archive> está danificado; foi
// guardado como <aside> e um novo foi criado."
std::string damagedLine(const std::filesystem::path& archive, const std::filesystem::path& aside);
// "Atenção: arquivo local de respostas indisponível (<reason>); as janelas
// serão pedidas ao serviço."
std::string unavailableLine(std::string_view reason);

// A body on its way into the archive, deflated (raw deflate, zlib's fastest
// level) as its pieces arrive, so that gathering an answer costs about a
// quarter of its size in memory, with the CRC-32 of its bytes as received.
// A body longer than kArchiveLimit is not gathered.
class PackedBody {
  public:
    PackedBody();
    ~PackedBody();
    PackedBody(const PackedBody&) = delete;
    PackedBody& operator=(const PackedBody&) = delete;
    // The whole of `body`, packed.
    static std::unique_ptr<PackedBody> of(std::string_view body);

    // A new body begins.
    void reset();
    void add(std::string_view piece);
    // The body is whole.
    void finish();
    // Finished, and no longer than kArchiveLimit.
    bool whole() const { return finished_ && !over_; }
    std::uint64_t size() const { return size_; }
    std::uint32_t crc32() const { return crc_; }
    std::string_view deflated() const { return out_; }
    // The bytes as received again; null when the deflated ones do not give
    // back exactly size() bytes.
    std::optional<std::string> unpacked() const;

  private:
    void deflateSome(std::string_view piece, int flush);
    std::unique_ptr<z_stream_s> z_;
    std::string out_;
    std::uint64_t size_ = 0;
    std::uint32_t crc_ = 0;
    bool over_ = false;
    bool finished_ = false;
};

// The bytes of `size` bytes given back by the raw deflate stream `deflated`;
// null when it gives back anything else.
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
    // When the answer kept under `key` was fetched, without reading its body;
    // null when none is kept.
    virtual std::optional<UtcSeconds> fetchedAt(const std::string& key) = 0;
    // The answer kept under `key`, its body checked against the checksum kept
    // with it; null when none is kept or the body fails the check.
    virtual std::optional<ArchivedAnswer> find(const std::string& key) = 0;
    // Keeps an answer (a whole body, see PackedBody::whole) under `key`,
    // replacing any kept before, in a transaction of its own.
    virtual void keep(const std::string& key, long status, const PackedBody& body,
                      UtcSeconds fetchedAt) = 0;
    // The warning line for what went wrong since the last call (the archive
    // damaged and set aside, or not usable); empty when nothing did.
    virtual std::string takeWarning() = 0;
};

// consulta-solmara/respostas.sqlite3 under GLib's user cache folder
// ($XDG_CACHE_HOME, by default ~/.cache).
std::filesystem::path userArchivePath();

// The archive as one SQLite database in WAL mode, shared by any number of
// processes: each waits up to kArchiveBusyMs for another's lock. Opened at
// its first use, so an archive never asked for is never made. Bodies are
// kept deflated (PackedBody), with the CRC-32 of the bytes as received,
// checked when they are read back.
//
// A file SQLite finds not to be a database or corrupt (at open or on a read)
// is renamed to "<path>.danificado-AAAAMMDDhhmmss" (local time), with its
// -wal and -shm companions, and a new archive is made in its place
// (damagedLine). An archive that cannot be opened read-write, made or
// written (a read-only or full disk, a lock held past the wait) is given up
// for the rest of this object's life (unavailableLine, told once).
class SqliteArchive final : public AnswerArchive {
  public:
    explicit SqliteArchive(std::filesystem::path path) : path_(std::move(path)) {}
    ~SqliteArchive() override;
    SqliteArchive(const SqliteArchive&) = delete;
    SqliteArchive& operator=(const SqliteArchive&) = delete;

    std::optional<UtcSeconds> fetchedAt(const std::string& key) override;
    std::optional<ArchivedAnswer> find(const std::string& key) override;
    void keep(const std::string& key, long status, const PackedBody& body,
              UtcSeconds fetchedAt) override;
    std::string takeWarning() override;

  private:
    enum class State { Closed, Open, Off };
    bool ready();
    int open();
    void close();
    // After a failed call with SQLite's code `rc`: sets a damaged archive
    // aside and opens a new one, or gives the archive up.
    void failed(int rc);
    void giveUp(std::string_view reason);

    std::mutex mutex_;  // every call holds it
    std::filesystem::path path_;
    State state_ = State::Closed;
    bool setAside_ = false;  // one damaged archive per run is set aside, no more
    std::string warning_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* meta_ = nullptr;
    sqlite3_stmt* read_ = nullptr;
    sqlite3_stmt* write_ = nullptr;
};

}  // namespace solmara
