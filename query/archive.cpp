#include "query/archive.h"

#include <glib.h>
#include <sqlite3.h>
#include <zlib.h>

#include <cstdio>
#include <ctime>
#include <optional>
#include <system_error>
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
    " packing INTEGER NOT NULL,"     // 1: raw deflate
    " body BLOB NOT NULL)";

// How a body is kept: 1, raw deflate (PackedBody). A body kept otherwise
// is not read back.
constexpr int kDeflate = 1;

}  // namespace

PackedBody::PackedBody() : z_(std::make_unique<z_stream_s>()) {
    *z_ = z_stream{};
    if (::deflateInit2(z_.get(), 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) over_ = true;
}

PackedBody::~PackedBody() {
    ::deflateEnd(z_.get());
}

std::unique_ptr<PackedBody> PackedBody::of(std::string_view body) {
    auto packed = std::make_unique<PackedBody>();
    packed->add(body);
    packed->finish();
    return packed;
}

void PackedBody::reset() {
    if (z_->state) ::deflateReset(z_.get());
    std::string().swap(out_);
    size_ = 0;
    crc_ = 0;
    over_ = z_->state == nullptr;
    finished_ = false;
}

void PackedBody::deflateSome(std::string_view piece, int flush) {
    z_->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    z_->avail_in = static_cast<uInt>(piece.size());
    do {
        if (out_.size() - z_->total_out < 16384) out_.resize(out_.size() + 65536 + out_.size() / 4);
        z_->next_out = reinterpret_cast<Bytef*>(out_.data() + z_->total_out);
        z_->avail_out = static_cast<uInt>(out_.size() - z_->total_out);
        const int rc = ::deflate(z_.get(), flush);
        if (rc == Z_STREAM_ERROR) {
            over_ = true;
            return;
        }
        if (rc == Z_STREAM_END) return;
    } while (z_->avail_in > 0 || z_->avail_out == 0 || flush == Z_FINISH);
}

void PackedBody::add(std::string_view piece) {
    if (over_ || finished_) return;
    if (piece.size() > kArchiveLimit - size_) {
        over_ = true;
        std::string().swap(out_);
        return;
    }
    size_ += piece.size();
    crc_ = crc32Of(piece, crc_);
    deflateSome(piece, Z_NO_FLUSH);
}

void PackedBody::finish() {
    if (over_ || finished_) return;
    deflateSome({}, Z_FINISH);
    out_.resize(z_->total_out);
    finished_ = true;
}

std::optional<std::string> PackedBody::unpacked() const {
    if (!whole()) return std::nullopt;
    return inflated(out_, size_);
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

bool isClosed(const Window& w, UtcSeconds fetchedAt) {
    const UtcSeconds lastHourEnd = utcHour(w.end) + std::chrono::hours(1);
    return fetchedAt - lastHourEnd >= std::chrono::hours(48);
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

void SqliteArchive::close() {
    for (sqlite3_stmt* s : {meta_, read_, write_}) ::sqlite3_finalize(s);
    meta_ = read_ = write_ = nullptr;
    if (db_) ::sqlite3_close_v2(db_);
    db_ = nullptr;
}

int SqliteArchive::open() {
    std::error_code ec;
    std::filesystem::create_directories(path_.parent_path(), ec);
    if (ec) return ec.value() == EROFS ? SQLITE_READONLY : SQLITE_CANTOPEN;
    int rc = ::sqlite3_open_v2(path_.c_str(), &db_,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                               nullptr);
    if (rc != SQLITE_OK) return rc;
    ::sqlite3_extended_result_codes(db_, 1);
    ::sqlite3_busy_timeout(db_, kArchiveBusyMs);
    // SQLite falls back to reading alone when the file cannot be written.
    if (::sqlite3_db_readonly(db_, "main") == 1) return SQLITE_READONLY;
    sqlite3_stmt* wal = nullptr;
    rc = ::sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL", -1, &wal, nullptr);
    if (rc == SQLITE_OK) rc = ::sqlite3_step(wal);
    const bool inWal =
        rc == SQLITE_ROW &&
        std::string_view(reinterpret_cast<const char*>(::sqlite3_column_text(wal, 0))) == "wal";
    ::sqlite3_finalize(wal);
    if (rc != SQLITE_ROW) return rc;
    if (!inWal) return SQLITE_CANTOPEN;
    // A commit is then safe from a killed process without waiting for the
    // disk; only a power cut may lose the latest answers, never the file.
    rc = ::sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = ::sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = ::sqlite3_prepare_v2(db_, "SELECT fetched_at FROM answers WHERE key = ?1", -1, &meta_,
                                  nullptr);
    if (rc == SQLITE_OK)
        rc = ::sqlite3_prepare_v2(
            db_,
            "SELECT status, fetched_at, size, crc32, packing, body FROM answers WHERE key = ?1", -1,
            &read_, nullptr);
    if (rc == SQLITE_OK)
        rc = ::sqlite3_prepare_v2(db_,
                                  "INSERT OR REPLACE INTO answers"
                                  " (key, status, fetched_at, size, crc32, packing, body)"
                                  " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                                  -1, &write_, nullptr);
    return rc;
}

bool SqliteArchive::ready() {
    if (state_ == State::Closed) {
        const int rc = open();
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
    const int again = open();
    if (again == SQLITE_OK) {
        state_ = State::Open;
    } else {
        const std::string damaged = warning_;
        giveUp(reasonFor(again));
        warning_ = damaged + "\n" + warning_;
    }
}

std::optional<UtcSeconds> SqliteArchive::fetchedAt(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (!ready()) return std::nullopt;
    ::sqlite3_bind_text(meta_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    const int rc = ::sqlite3_step(meta_);
    std::optional<UtcSeconds> at;
    if (rc == SQLITE_ROW) at = UtcSeconds(std::chrono::seconds(::sqlite3_column_int64(meta_, 0)));
    ::sqlite3_reset(meta_);
    ::sqlite3_clear_bindings(meta_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) failed(rc);
    return at;
}

std::optional<ArchivedAnswer> SqliteArchive::find(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (!ready()) return std::nullopt;
    ::sqlite3_bind_text(read_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    const int rc = ::sqlite3_step(read_);
    std::optional<ArchivedAnswer> found;
    if (rc == SQLITE_ROW) {
        ArchivedAnswer a;
        a.status = static_cast<long>(::sqlite3_column_int64(read_, 0));
        a.fetchedAt = UtcSeconds(std::chrono::seconds(::sqlite3_column_int64(read_, 1)));
        const auto size = static_cast<std::uint64_t>(::sqlite3_column_int64(read_, 2));
        const auto crc = static_cast<std::uint32_t>(::sqlite3_column_int64(read_, 3));
        const int packing = ::sqlite3_column_int(read_, 4);
        const char* blob = static_cast<const char*>(::sqlite3_column_blob(read_, 5));
        const auto length = static_cast<std::size_t>(::sqlite3_column_bytes(read_, 5));
        auto body = packing == kDeflate
                        ? inflated(std::string_view(blob ? blob : "", blob ? length : 0), size)
                        : std::nullopt;
        if (body && crc32Of(*body) == crc) {
            a.body = std::move(*body);
            found = std::move(a);
        }
    }
    ::sqlite3_reset(read_);
    ::sqlite3_clear_bindings(read_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) failed(rc);
    return found;
}

void SqliteArchive::keep(const std::string& key, long status, const PackedBody& body,
                         UtcSeconds fetchedAt) {
    std::lock_guard lock(mutex_);
    if (!body.whole() || !ready()) return;
    ::sqlite3_bind_text(write_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    ::sqlite3_bind_int64(write_, 2, status);
    ::sqlite3_bind_int64(write_, 3, fetchedAt.time_since_epoch().count());
    ::sqlite3_bind_int64(write_, 4, static_cast<sqlite3_int64>(body.size()));
    ::sqlite3_bind_int64(write_, 5, body.crc32());
    ::sqlite3_bind_int(write_, 6, kDeflate);
    const std::string_view stored = body.deflated();
    ::sqlite3_bind_blob64(write_, 7, stored.data(), stored.size(), SQLITE_STATIC);
    const int rc = ::sqlite3_step(write_);
    ::sqlite3_reset(write_);
    ::sqlite3_clear_bindings(write_);
    if (rc != SQLITE_DONE) failed(rc);
}

std::string SqliteArchive::takeWarning() {
    std::lock_guard lock(mutex_);
    return std::exchange(warning_, {});
}

}  // namespace solmara
