#include "query/archive.h"

#include <glib.h>
#include <sqlite3.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace solmara {

namespace {

// The UTC instant at which hour `at` (a stamp of the service, in UTC) begins.
UtcSeconds utcHour(Instant at) {
    namespace c = std::chrono;
    const c::sys_days date =
        c::year_month_day{c::year{at.year()}, c::month{static_cast<unsigned>(at.month())},
                          c::day{static_cast<unsigned>(at.day())}};
    return UtcSeconds(date) + c::hours(at.hour());
}

std::uint32_t crc32Of(std::string_view bytes, std::uint32_t from = 0) {
    uLong crc = from;
    // zlib takes at most a uInt at a time.
    while (!bytes.empty()) {
        const uInt n = static_cast<uInt>(std::min<std::size_t>(bytes.size(), 1u << 30));
        crc = ::crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), n);
        bytes.remove_prefix(n);
    }
    return static_cast<std::uint32_t>(crc);
}

std::string reasonFor(int rc) {
    switch (rc & 0xff) {
        case SQLITE_READONLY:
            return "somente leitura";
        case SQLITE_FULL:
            return "disco cheio";
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return "em uso por outro processo há mais de 5 s";
        case SQLITE_CANTOPEN:
            return "não pôde ser aberto";
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return "sem permissão";
        case SQLITE_IOERR:
            return "erro de leitura ou gravação";
        case SQLITE_NOMEM:
            return "memória insuficiente";
        default:
            return std::string("erro do SQLite: ") + ::sqlite3_errstr(rc);
    }
}

bool isBusy(int rc) {
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

bool isDamage(int rc) {
    return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB;
}

// "AAAAMMDDhhmmss", local time now.
std::string localStampNow() {
    const std::time_t t = std::time(nullptr);
    std::tm parts{};
    ::localtime_r(&t, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &parts);
    return text;
}

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS answers ("
    " key TEXT PRIMARY KEY NOT NULL,"  // the URL asked for
    " status INTEGER NOT NULL,"
    " fetched_at INTEGER NOT NULL,"  // UTC, seconds since 1970
    " size INTEGER NOT NULL,"        // bytes of the body as received
    " crc32 INTEGER NOT NULL,"       // of the body as received
    " packing INTEGER NOT NULL,"     // 2: zstd (1: raw deflate, by older builds)
    " body BLOB NOT NULL)";

// How a body is kept: 2, one zstd frame with its checksum (PackedBody), the
// crc32 column 0; 1, raw deflate checked by the crc32 column, as older builds
// kept them. A body kept otherwise is not read back.
constexpr int kDeflate = 1;
constexpr int kZstd = 2;

// One use of a prepared statement: each bind's result is kept (the first
// failure is what step() returns, without stepping), and the statement is
// reset with its bindings cleared however the use ends, so that the next
// use starts clean and no bound value outlives the caller's.
class Use {
  public:
    explicit Use(sqlite3_stmt* s) : s_(s) {}
    ~Use() {
        ::sqlite3_reset(s_);
        ::sqlite3_clear_bindings(s_);
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

    // Bound without a copy: `v` must outlive the use.
    Use& text(int i, std::string_view v) {
        return check(::sqlite3_bind_text64(s_, i, v.data(), v.size(), SQLITE_STATIC, SQLITE_UTF8));
    }
    Use& blob(int i, std::string_view v) {
        return check(::sqlite3_bind_blob64(s_, i, v.data(), v.size(), SQLITE_STATIC));
    }
    Use& integer(int i, std::int64_t v) { return check(::sqlite3_bind_int64(s_, i, v)); }
    int step() { return rc_ == SQLITE_OK ? ::sqlite3_step(s_) : rc_; }

    std::int64_t integer(int column) const { return ::sqlite3_column_int64(s_, column); }
    // Null for an SQL NULL.
    std::optional<std::string_view> blob(int column) const {
        if (::sqlite3_column_type(s_, column) == SQLITE_NULL) return std::nullopt;
        const char* bytes = static_cast<const char*>(::sqlite3_column_blob(s_, column));
        const auto length = static_cast<std::size_t>(::sqlite3_column_bytes(s_, column));
        return bytes ? std::string_view(bytes, length) : std::string_view();
    }

  private:
    Use& check(int rc) {
        if (rc_ == SQLITE_OK) rc_ = rc;
        return *this;
    }
    sqlite3_stmt* s_;
    int rc_ = SQLITE_OK;
};

}  // namespace

bool HeldBytes::take(std::uint64_t n) {
    std::uint64_t now = held_.load();
    do {
        if (n > bound_ || now > bound_ - n) return false;
    } while (!held_.compare_exchange_weak(now, now + n));
    return true;
}

void PackedBody::Buffer::room(std::size_t n) {
    if (capacity_ - size_ >= n) return;
    const std::size_t capacity = std::max(size_ + n, capacity_ + capacity_ / 2);
    std::unique_ptr<char[]> data(new char[capacity]);  // uninitialised: written before read
    if (size_) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
}

PackedBody::PackedBody(HeldBytes* held) : budget_(held) {}

PackedBody::~PackedBody() {
    release();
    ::ZSTD_freeCCtx(z_);
}

std::unique_ptr<PackedBody> PackedBody::of(std::string_view body) {
    auto packed = std::make_unique<PackedBody>();
    packed->add(body);
    packed->finish();
    return packed;
}

void PackedBody::release() {
    std::vector<std::string>().swap(raw_);
    if (budget_) budget_->give(held_);
    held_ = 0;
}

void PackedBody::reset() {
    release();
    out_ = {};
    if (z_) ::ZSTD_CCtx_reset(z_, ZSTD_reset_session_only);
    begun_ = false;
    size_ = 0;
    over_ = finished_ = packed_ = false;
}

bool PackedBody::start() {
    if (begun_) return true;
    if (!z_ && !(z_ = ::ZSTD_createCCtx())) return false;
    if (ZSTD_isError(::ZSTD_CCtx_setParameter(z_, ZSTD_c_compressionLevel, 1)) ||
        ZSTD_isError(::ZSTD_CCtx_setParameter(z_, ZSTD_c_checksumFlag, 1)))
        return false;
    begun_ = true;
    return true;
}

bool PackedBody::compress(std::string_view piece, bool end) {
    return start() && stream(z_, piece, end);
}

bool PackedBody::stream(ZSTD_CCtx_s* z, std::string_view piece, bool end) {
    ZSTD_inBuffer in{piece.data(), piece.size(), 0};
    for (;;) {
        out_.room(ZSTD_CStreamOutSize());
        ZSTD_outBuffer out{out_.end(), out_.free(), 0};
        const std::size_t left =
            ::ZSTD_compressStream2(z, &out, &in, end ? ZSTD_e_end : ZSTD_e_continue);
        out_.grew(out.pos);
        if (ZSTD_isError(left)) return false;
        if (end ? left == 0 : in.pos == in.size) return true;
    }
}

void PackedBody::add(std::string_view piece) {
    if (over_ || finished_) return;
    if (piece.size() > kArchiveLimit - size_) {
        over_ = true;
        release();
        out_ = {};
        return;
    }
    size_ += piece.size();
    if (!begun_) {
        if (!budget_ || budget_->take(piece.size())) {
            held_ += budget_ ? piece.size() : 0;
            // Appended to the last piece while it has room, so a trickle of
            // small pieces costs no more than a few large ones.
            constexpr std::size_t kRawPiece = 1 << 20;
            while (!piece.empty()) {
                if (raw_.empty() || raw_.back().size() >= kRawPiece) raw_.emplace_back();
                const std::size_t n = std::min(piece.size(), kRawPiece - raw_.back().size());
                raw_.back().append(piece.substr(0, n));
                piece.remove_prefix(n);
            }
            return;
        }
        // Past the bound: what was gathered is compressed now, and every
        // piece from here on as it arrives.
        for (const std::string& r : raw_)
            if (!compress(r, false)) over_ = true;
        release();
    }
    if (!over_ && !compress(piece, false)) over_ = true;
    if (over_) out_ = {};
}

void PackedBody::finish() {
    if (over_ || finished_) return;
    finished_ = true;
}

bool PackedBody::pack() {
    if (!whole()) return false;
    if (packed_) return true;
    bool ok = true;
    if (!begun_) {
        // All of it gathered: compressed in one go with the thread's own
        // context (making one costs more than a window's answer); the frame
        // says its size, and its room is made once (pages are touched only
        // as they are written).
        thread_local const std::unique_ptr<ZSTD_CCtx, std::size_t (*)(ZSTD_CCtx*)> context(
            ::ZSTD_createCCtx(), ::ZSTD_freeCCtx);
        ZSTD_CCtx* z = context.get();
        ok = z && !ZSTD_isError(::ZSTD_CCtx_reset(z, ZSTD_reset_session_and_parameters)) &&
             !ZSTD_isError(::ZSTD_CCtx_setParameter(z, ZSTD_c_compressionLevel, 1)) &&
             !ZSTD_isError(::ZSTD_CCtx_setParameter(z, ZSTD_c_checksumFlag, 1)) &&
             !ZSTD_isError(::ZSTD_CCtx_setPledgedSrcSize(z, size_));
        out_.room(::ZSTD_compressBound(size_) + ZSTD_CStreamOutSize());
        for (const std::string& r : raw_)
            if (ok && !stream(z, r, false)) ok = false;
        if (ok) ok = stream(z, {}, true);
        release();
    } else {
        ok = compress({}, true);
    }
    if (!ok) {
        over_ = true;
        out_ = {};
        return false;
    }
    packed_ = true;
    return true;
}

std::optional<std::string> PackedBody::unpacked() const {
    if (!whole()) return std::nullopt;
    if (packed_) return unzstd(packed(), size_);
    if (begun_) return std::nullopt;  // part compressed, its frame not yet ended
    std::string bytes;
    bytes.reserve(size_);
    for (const std::string& r : raw_) bytes += r;
    return bytes;
}

std::optional<std::string> unzstd(std::string_view frame, std::uint64_t size) {
    if (size > kArchiveLimit) return std::nullopt;
    // A frame (its magic number, then the header's descriptor byte) that
    // carries the checksum of its content (the descriptor's bit 2).
    constexpr unsigned char kMagic[] = {0x28, 0xb5, 0x2f, 0xfd};
    if (frame.size() < 5 || std::memcmp(frame.data(), kMagic, 4) != 0 ||
        (static_cast<unsigned char>(frame[4]) & 0x04) == 0)
        return std::nullopt;
    const unsigned long long said = ::ZSTD_getFrameContentSize(frame.data(), frame.size());
    if (said == ZSTD_CONTENTSIZE_ERROR || (said != ZSTD_CONTENTSIZE_UNKNOWN && said != size))
        return std::nullopt;
    // One byte more than expected, so that a longer stream shows.
    std::string out(size + 1, '\0');
    // One context a thread, made once: making one costs more than a window.
    thread_local const std::unique_ptr<ZSTD_DCtx, std::size_t (*)(ZSTD_DCtx*)> context(
        ::ZSTD_createDCtx(), ::ZSTD_freeDCtx);
    if (!context) return std::nullopt;
    const std::size_t n =
        ::ZSTD_decompressDCtx(context.get(), out.data(), out.size(), frame.data(), frame.size());
    if (ZSTD_isError(n) || n != size) return std::nullopt;
    out.resize(size);
    return out;
}

std::optional<std::string> inflated(std::string_view deflated, std::uint64_t size) {
    if (size > kArchiveLimit) return std::nullopt;
    z_stream z{};
    if (::inflateInit2(&z, -15) != Z_OK) return std::nullopt;
    // One byte more than expected, so that a longer stream shows.
    std::string out(size + 1, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
    z.avail_in = static_cast<uInt>(deflated.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = ::inflate(&z, Z_FINISH);
    const std::size_t length = z.total_out;
    ::inflateEnd(&z);
    if (rc != Z_STREAM_END || length != size) return std::nullopt;
    out.resize(size);
    return out;
}

bool isClosed(const Window& w, UtcSeconds fetchedAt, UtcSeconds now) {
    // Both bounds are near the present, so only fetchedAt may be extreme,
    // and it is never taken into arithmetic.
    const UtcSeconds closesAt = utcHour(w.end) + std::chrono::hours(1 + 48);
    return fetchedAt >= closesAt && fetchedAt <= now;
}

std::string archivedLine(UtcSeconds fetchedAt) {
    const auto day = std::chrono::floor<std::chrono::days>(fetchedAt);
    const std::chrono::year_month_day ymd{day};
    const std::chrono::hh_mm_ss time{fetchedAt - day};
    char text[24];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()));
    return std::string("Usando a resposta guardada em ") + text + " UTC.";
}

std::string damagedLine(const std::filesystem::path& archive, const std::filesystem::path& aside) {
    return "Atenção: o arquivo local de respostas " + archive.string() +
           " está danificado; foi guardado como " + aside.string() + " e um novo foi criado.";
}

std::string unavailableLine(std::string_view reason) {
    return "Atenção: arquivo local de respostas indisponível (" + std::string(reason) +
           "); as janelas serão pedidas ao serviço.";
}

std::filesystem::path userArchivePath() {
    return std::filesystem::path(g_get_user_cache_dir()) / "consulta-solmara" / "respostas.sqlite3";
}

SqliteArchive::~SqliteArchive() {
    close();
}

void SqliteArchive::Finalize::operator()(sqlite3_stmt* s) const {
    ::sqlite3_finalize(s);
}

void SqliteArchive::close() {
    read_.reset();
    write_.reset();
    looked_.clear();
    lookedBytes_ = 0;
    if (db_) ::sqlite3_close_v2(db_);
    db_ = nullptr;
}

void SqliteArchive::sleepFor(std::chrono::milliseconds d) {
    std::this_thread::sleep_for(d);
}

bool SqliteArchive::waitMore() {
    constexpr std::chrono::milliseconds kBudget{kArchiveBusyMs};
    if (waited_ >= kBudget) return false;
    // SQLite's own steps: short at first, then 100 ms at a time.
    constexpr int kSteps[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    const std::chrono::milliseconds step = std::min(
        std::chrono::milliseconds(kSteps[std::min<std::size_t>(waits_, 11)]), kBudget - waited_);
    ++waits_;
    waited_ += step;
    wait_(step);
    return true;
}

int SqliteArchive::onBusy(void* self, int count) {
    auto* archive = static_cast<SqliteArchive*>(self);
    // A new lock to wait for, unless it is part of the opening.
    if (count == 0 && !archive->opening_) {
        archive->waited_ = std::chrono::milliseconds(0);
        archive->waits_ = 0;
    }
    return archive->waitMore() ? 1 : 0;
}

int SqliteArchive::openWithin() {
    opening_ = true;
    waited_ = std::chrono::milliseconds(0);
    waits_ = 0;
    int rc;
    // Another process making the same new archive holds locks that SQLite
    // does not wait for (it would deadlock): the whole opening is tried
    // again, from a new connection.
    while (isBusy(rc = open()) && waitMore()) close();
    opening_ = false;
    return rc;
}

int SqliteArchive::open() {
    std::error_code ec;
    std::filesystem::create_directories(path_.parent_path(), ec);
    if (ec) return ec.value() == EROFS ? SQLITE_READONLY : SQLITE_CANTOPEN;
    // A new file holds nothing a power cut could lose: it is made without
    // waiting for the disk (which costs a new archive several syncs).
    const bool made = std::filesystem::file_size(path_, ec) == 0 || ec;
    int rc = ::sqlite3_open_v2(path_.c_str(), &db_,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                               nullptr);
    if (rc != SQLITE_OK) return rc;
    ::sqlite3_extended_result_codes(db_, 1);
    ::sqlite3_busy_handler(db_, &SqliteArchive::onBusy, this);
    // SQLite falls back to reading alone when the file cannot be written.
    if (::sqlite3_db_readonly(db_, "main") == 1) return SQLITE_READONLY;
    // The log is left for the next run rather than copied into the file and
    // synced at every run's end; SQLite copies it as it grows.
    ::sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    if (made) rc = ::sqlite3_exec(db_, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
    rc = enterWal();
    if (rc != SQLITE_OK) return rc;
    rc = ::sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr);
    // An archive this connection made stays unsynced while its log holds
    // all it wrote: the file itself is not written until a checkpoint, and
    // a log cut short by a power cut ends at its last whole commit (its
    // frames are checksummed), so such a cut loses only answers this
    // connection kept (all of them, at worst), never the file. The first
    // checkpoint (kUnsyncedLogPages on) syncs, as any other connection's
    // does (see onCommit). The log left for the next run is cut back to
    // 4 MiB whenever SQLite has copied it into the file.
    unsynced_ = made;
    checkpointDue_ = false;
    if (rc == SQLITE_OK)
        rc = ::sqlite3_exec(db_,
                            made ? "PRAGMA journal_size_limit=4194304"
                                 : "PRAGMA synchronous=NORMAL; PRAGMA journal_size_limit=4194304",
                            nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) ::sqlite3_wal_hook(db_, &SqliteArchive::onCommit, this);
    if (rc == SQLITE_OK) rc = prepareStatements();
    return rc;
}

int SqliteArchive::enterWal() {
    // In WAL, a commit is safe from a killed process without waiting for
    // the disk; only a power cut may lose the latest answers, never the file.
    sqlite3_stmt* wal = nullptr;
    int rc = ::sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL", -1, &wal, nullptr);
    if (rc == SQLITE_OK) rc = ::sqlite3_step(wal);
    const bool inWal =
        rc == SQLITE_ROW &&
        std::string_view(reinterpret_cast<const char*>(::sqlite3_column_text(wal, 0))) == "wal";
    ::sqlite3_finalize(wal);
    if (rc != SQLITE_ROW) return rc;
    return inWal ? SQLITE_OK : SQLITE_CANTOPEN;
}

int SqliteArchive::prepareStatements() {
    const auto prepare = [&](const char* sql, Statement& into) {
        sqlite3_stmt* s = nullptr;
        const int result = ::sqlite3_prepare_v2(db_, sql, -1, &s, nullptr);
        into.reset(s);
        return result;
    };
    int rc = prepare(
        // A body longer than what is kept is not even read.
        "SELECT status, fetched_at, size, crc32, packing,"
        " CASE WHEN size <= ?2 AND length(body) <= ?2 THEN body END"
        " FROM answers WHERE key = ?1",
        read_);
    if (rc == SQLITE_OK)
        rc = prepare(
            "INSERT OR REPLACE INTO answers"
            " (key, status, fetched_at, size, crc32, packing, body)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
            write_);
    return rc;
}

bool SqliteArchive::ready() {
    if (state_ == State::Closed) {
        const int rc = openWithin();
        if (rc == SQLITE_OK) {
            state_ = State::Open;
        } else {
            failed(rc);
        }
    }
    return state_ == State::Open;
}

void SqliteArchive::giveUp(std::string_view reason) {
    close();
    state_ = State::Off;
    if (warning_.empty()) warning_ = unavailableLine(reason);
}

void SqliteArchive::failed(int rc) {
    if (!isDamage(rc) || setAside_) {
        giveUp(isDamage(rc) ? "danificado" : reasonFor(rc));
        return;
    }
    close();
    setAside_ = true;
    const std::filesystem::path aside = path_.string() + ".danificado-" + localStampNow();
    std::error_code ec;
    std::filesystem::rename(path_, aside, ec);
    if (ec) {
        giveUp("danificado; não pôde ser renomeado");
        return;
    }
    // The companions go with it: a new file must not take the old one's log.
    for (const char* companion : {"-wal", "-shm"}) {
        std::error_code ignored;
        std::filesystem::rename(path_.string() + companion, aside.string() + companion, ignored);
    }
    warning_ = damagedLine(path_, aside);
    const int again = openWithin();
    if (again == SQLITE_OK) {
        state_ = State::Open;
    } else {
        const std::string damaged = warning_;
        giveUp(reasonFor(again));
        warning_ = damaged + "\n" + warning_;
    }
}

bool SqliteArchive::absent() const {
    std::error_code ec;
    return state_ == State::Closed && !std::filesystem::exists(path_, ec) && !ec;
}

std::optional<SqliteArchive::Row> SqliteArchive::select(const std::string& key) {
    Use use(read_.get());
    use.text(1, key).integer(2, static_cast<std::int64_t>(kArchiveLimit));
    const int rc = use.step();
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE) failed(rc);
        return std::nullopt;
    }
    Row row;
    row.status = static_cast<long>(use.integer(0));
    row.fetchedAt = use.integer(1);
    row.size = static_cast<std::uint64_t>(use.integer(2));
    row.crc = static_cast<std::uint32_t>(use.integer(3));
    row.packing = static_cast<int>(use.integer(4));
    if (const auto stored = use.blob(5)) row.stored.emplace(*stored);
    return row;
}

namespace {

// The body as received from `stored`, kept as `packing` says; null when it was
// not read (too long) or fails its check.
std::optional<std::string> unpack(const std::optional<std::string>& stored, int packing,
                                  std::uint64_t size, std::uint32_t crc) {
    if (!stored) return std::nullopt;
    if (packing == kZstd) return unzstd(*stored, size);
    if (packing == kDeflate) {
        std::optional<std::string> body = inflated(*stored, size);
        if (body && crc32Of(*body) != crc) body.reset();
        return body;
    }
    return std::nullopt;
}

}  // namespace

std::optional<UtcSeconds> SqliteArchive::fetchedAt(const std::string& key) {
    std::unique_lock lock(mutex_);
    if (absent() || !ready()) return std::nullopt;
    std::optional<Row> row = select(key);
    if (!row) return std::nullopt;
    const UtcSeconds at{std::chrono::seconds(row->fetchedAt)};
    const std::uint64_t keeps = keeps_;
    if (auto old = looked_.find(key); old != looked_.end()) {
        lookedBytes_ -= old->second.body ? old->second.body->size() : 0;
        looked_.erase(old);
    }
    // Too large to hold beside what is held: find() reads it again.
    if (!row->stored || row->size > kArchiveLooked - lookedBytes_) return at;
    lock.unlock();
    Looked looked{row->status, row->fetchedAt,
                  unpack(row->stored, row->packing, row->size, row->crc)};
    row.reset();
    lock.lock();
    const std::uint64_t bytes = looked.body ? looked.body->size() : 0;
    // Held unless an answer was kept meanwhile (it may be this key's) or the
    // room went to other look-ups.
    if (keeps == keeps_ && state_ == State::Open && bytes <= kArchiveLooked - lookedBytes_ &&
        !looked_.contains(key)) {
        lookedBytes_ += bytes;
        looked_.emplace(key, std::move(looked));
    }
    return at;
}

std::optional<ArchivedAnswer> SqliteArchive::find(const std::string& key) {
    std::optional<Row> row;
    {
        std::lock_guard lock(mutex_);
        if (auto held = looked_.find(key); held != looked_.end()) {
            Looked looked = std::move(held->second);
            lookedBytes_ -= looked.body ? looked.body->size() : 0;
            looked_.erase(held);
            if (!looked.body) return std::nullopt;
            return ArchivedAnswer{looked.status, std::move(*looked.body),
                                  UtcSeconds(std::chrono::seconds(looked.fetchedAt))};
        }
        if (!absent() && ready()) row = select(key);
    }
    // Checked and unpacked outside the lock: the other threads' look-ups go on.
    if (!row) return std::nullopt;
    std::optional<std::string> body = unpack(row->stored, row->packing, row->size, row->crc);
    if (!body) return std::nullopt;
    return ArchivedAnswer{row->status, std::move(*body),
                          UtcSeconds(std::chrono::seconds(row->fetchedAt))};
}

void SqliteArchive::keep(const std::string& key, long status, PackedBody& body,
                         UtcSeconds fetchedAt) {
    keepAll({{&key, status, &body, fetchedAt}});
}

void SqliteArchive::keepAll(const std::vector<ToKeep>& answers) {
    // Compressed before the lock is taken: another thread may read meanwhile.
    std::vector<const ToKeep*> packed;
    for (const ToKeep& a : answers)
        if (a.body->pack()) packed.push_back(&a);
    if (packed.empty()) return;
    std::lock_guard lock(mutex_);
    if (!ready()) return;
    // An answer looked at before is no longer what is kept.
    ++keeps_;
    for (const ToKeep* a : packed)
        if (auto looked = looked_.find(*a->key); looked != looked_.end()) {
            lookedBytes_ -= looked->second.body ? looked->second.body->size() : 0;
            looked_.erase(looked);
        }
    // One transaction for all: each costs the file's locks and a commit.
    int rc = ::sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (std::size_t i = 0; rc == SQLITE_OK && i < packed.size(); ++i) {
        const ToKeep& a = *packed[i];
        Use use(write_.get());
        use.text(1, *a.key)
            .integer(2, a.status)
            .integer(3, a.fetchedAt.time_since_epoch().count())
            .integer(4, static_cast<std::int64_t>(a.body->size()))
            .integer(5, 0)
            .integer(6, kZstd)
            .blob(7, a.body->packed());
        rc = use.step();
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    if (rc == SQLITE_OK) rc = ::sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK && checkpointDue_) rc = checkpoint();
    if (rc != SQLITE_OK) {
        if (!::sqlite3_get_autocommit(db_))
            ::sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        failed(rc);
    }
}

int SqliteArchive::onCommit(void* self, sqlite3*, const char*, int pages) {
    auto* archive = static_cast<SqliteArchive*>(self);
    // SQLite's own default, 1000 pages, for a connection that syncs.
    if (pages >= (archive->unsynced_ ? kUnsyncedLogPages : 1000)) archive->checkpointDue_ = true;
    return SQLITE_OK;
}

int SqliteArchive::checkpoint() {
    checkpointDue_ = false;
    // Copying the log into the file is where an unsynced archive could be
    // left torn: from here on this connection syncs.
    if (unsynced_) {
        const int rc = ::sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return rc;
        unsynced_ = false;
    }
    const int rc =
        ::sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    // Another connection reading holds the log: the next commit tries again.
    return isBusy(rc) ? SQLITE_OK : rc;
}

std::string SqliteArchive::takeWarning() {
    std::lock_guard lock(mutex_);
    return std::exchange(warning_, {});
}

}  // namespace solmara
