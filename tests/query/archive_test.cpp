// The local archive of answers: when a kept answer may stand in for a
// request, a run's lines and results with it, and the SQLite archive's
// keys, checksums and damaged files.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <zlib.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "query/archive.h"
#include "query/archive_run.h"
#include "query/run.h"
#include "tests/support/fake_archive.h"
#include "tests/support/files.h"
#include "tests/support/recording_run.h"
#include "tests/support/run_fixture.h"
#include "tests/support/worked_example.h"

namespace fs = std::filesystem;
using namespace std::chrono;
using solmara::UtcSeconds;
using testing_support::answered;
using testing_support::at;
using testing_support::FakeArchive;
using testing_support::FakeHttp;
using testing_support::FileRun;

namespace {

UtcSeconds utc(int y, unsigned m, unsigned d, int h, int min = 0, int s = 0) {
    return UtcSeconds(sys_days(year{y} / month{m} / day{d})) + hours(h) + minutes(min) + seconds(s);
}

using testing_support::readFile;

// Keeps `body` as a run would.
void keep(solmara::AnswerArchive& archive, const std::string& key, long status,
          std::string_view body, UtcSeconds at) {
    archive.keep(key, status, *solmara::PackedBody::of(body), at);
}

const std::string kQuery = "http://127.0.0.1:1/api/consulta_automatica/index.php?msg=metar";

}  // namespace

TEST(ArchiveRule, AWindowIsClosedFortyEightHoursAfterItsLastHourEnds) {
    // The last hour of a window ending at 23 ends at 00 the next day.
    const solmara::Window w{at(2015, 3, 3, 0), at(2015, 3, 3, 23)};
    const UtcSeconds now = utc(2026, 12, 17, 12);
    using Limits = std::numeric_limits<std::int64_t>;
    struct Case {
        UtcSeconds fetched;
        bool closed;
    };
    const Case cases[] = {
        {utc(2015, 3, 6, 0), true},
        {utc(2015, 3, 5, 23, 59, 59), false},
        {utc(2015, 3, 4, 0), false},
        {utc(2015, 3, 1, 0), false},  // fetched before the window began
        {utc(2026, 1, 1, 0), true},
        {now, true},
        // Fetched with a clock that was ahead: it proves nothing.
        {now + seconds(1), false},
        {now + days(3), false},
        {UtcSeconds(seconds(Limits::max())), false},
        {UtcSeconds(seconds(Limits::min())), false},
        {UtcSeconds(seconds(Limits::min() + 1)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fetched.time_since_epoch().count());
        EXPECT_EQ(solmara::isClosed(w, c.fetched, now), c.closed);
    }
    // Across a month's end and a leap day.
    EXPECT_TRUE(
        solmara::isClosed({at(2016, 2, 27, 0), at(2016, 2, 27, 22)}, utc(2016, 2, 29, 23), now));
    EXPECT_FALSE(solmara::isClosed({at(2016, 2, 27, 0), at(2016, 2, 27, 23)},
                                   utc(2016, 2, 29, 23, 59), now));
    EXPECT_EQ(solmara::archivedLine(utc(2015, 3, 10, 8, 5, 59)),
              "Usando a resposta guardada em 2015-03-10 08:05 UTC.");
}

using ArchiveRun = testing_support::RunFixture;

namespace {

// The request URLs of the windows of 2015-03-01 00 to 2015-03-03 23.
std::vector<std::string> threeDayUrls() {
    std::vector<std::string> urls;
    for (const solmara::Window& w : solmara::cutWindows(at(2015, 3, 1, 0), at(2015, 3, 3, 23)))
        urls.push_back(solmara::windowUrl(kQuery, w));
    return urls;
}

// Each window answered with its own body, in whatever order parallel
// fetchers ask; NoResponse for any other URL.
void answerByUrl(FakeHttp& http, std::map<std::string, std::string> bodies) {
    http.answerFor = [bodies = std::move(bodies)](const std::string& url) {
        const auto it = bodies.find(url);
        return it == bodies.end() ? solmara::HttpResponse{.outcome = solmara::Outcome::NoResponse}
                                  : answered(200, it->second);
    };
}

}  // namespace

TEST_F(ArchiveRun, KeptAnswersStandInForRequestsWithTheSameResultsInOrderAndInParallel) {
    for (const unsigned parallel : {1u, 4u}) {
        SCOPED_TRACE(parallel);
        FakeArchive archive;
        const solmara::RunPolicy policy{.attempts = 1, .parallel = parallel};
        const std::vector<std::string> urls = threeDayUrls();
        {
            FakeHttp http;
            answerByUrl(http, {{urls[0], testing_support::kExampleBodies[0]},
                               {urls[1], testing_support::kExampleBodies[1]},
                               {urls[2], testing_support::kExampleBodies[2]}});
            solmara::PreparedPeriod period = prepare(at(2015, 3, 1, 0), at(2015, 3, 3, 23));
            const UtcSeconds askedAt = utc(2026, 12, 17, 9, 30, 5);
            FileRun run(http, period, policy, &archive);
            run.clock = testing_support::fixedClock(askedAt);
            run.run(kQuery);
            std::vector<std::string> asked = http.urls;
            std::sort(asked.begin(), asked.end());
            std::vector<std::string> expected = urls;
            std::sort(expected.begin(), expected.end());
            ASSERT_EQ(asked, expected);
            ASSERT_EQ(archive.kept.size(), 3u);
            for (std::size_t i = 0; i < 3; ++i) {
                const solmara::ArchivedAnswer& a = archive.kept.at(urls[i]);
                EXPECT_EQ(a.body, testing_support::kExampleBodies[i]);
                EXPECT_EQ(a.status, 200);
                EXPECT_EQ(a.fetchedAt, askedAt);
            }
        }
        for (auto& [url, a] : archive.kept) a.fetchedAt = utc(2015, 3, 10, 8, 5);

        // Every window from the archive: no request at all.
        FakeHttp none;
        solmara::PreparedPeriod period = prepare(at(2015, 3, 1, 0), at(2015, 3, 3, 23));
        FileRun served(none, period, policy, &archive);
        const auto summary = served.run(kQuery);
        EXPECT_TRUE(none.urls.empty());
        EXPECT_EQ(summary.failed, 0u);
        EXPECT_EQ(served.results(), testing_support::kExampleResults);
        const std::string kept = "Usando a resposta guardada em 2015-03-10 08:05 UTC.";
        EXPECT_EQ(served.sink.lines, (std::vector<std::string>{
                                         "Obtendo dados de 2015030100 até 2015030200",
                                         kept,
                                         "Adicionando 2 linhas ao resultado.",
                                         "Obtendo dados de 2015030201 até 2015030301",
                                         kept,
                                         "Adicionando 1 linhas ao resultado.",
                                         "Obtendo dados de 2015030302 até 2015030323",
                                         kept,
                                         "Adicionando 0 linhas ao resultado.",
                                         "Processo concluído!",
                                     }));

        // The first window missing, the last one kept before it was closed:
        // those two are asked for, in their places, the middle one is not.
        archive.kept.erase(urls[0]);
        archive.kept.at(urls[2]).fetchedAt = utc(2015, 3, 5, 23, 59);
        FakeHttp some;
        answerByUrl(some, {{urls[0], testing_support::kExampleBodies[0]},
                           {urls[2], testing_support::kExampleBodies[2]}});
        solmara::PreparedPeriod again = prepare(at(2015, 3, 1, 0), at(2015, 3, 3, 23));
        FileRun mixed(some, again, policy, &archive);
        mixed.clock = testing_support::fixedClock(utc(2026, 12, 17, 10));
        mixed.run(kQuery);
        std::vector<std::string> asked = some.urls;
        std::sort(asked.begin(), asked.end());
        std::vector<std::string> expected = {urls[0], urls[2]};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(asked, expected);
        EXPECT_EQ(mixed.results(), testing_support::kExampleResults);
        EXPECT_EQ(mixed.sink.lines, (std::vector<std::string>{
                                        "Obtendo dados de 2015030100 até 2015030200",
                                        "Aguarde...",
                                        "Adicionando 2 linhas ao resultado.",
                                        "Obtendo dados de 2015030201 até 2015030301",
                                        kept,
                                        "Adicionando 1 linhas ao resultado.",
                                        "Obtendo dados de 2015030302 até 2015030323",
                                        "Aguarde...",
                                        "Adicionando 0 linhas ao resultado.",
                                        "Processo concluído!",
                                    }));
        // What was fetched again replaced what was kept.
        EXPECT_EQ(archive.kept.at(urls[2]).fetchedAt, utc(2026, 12, 17, 10));
    }
}

TEST_F(ArchiveRun, RenewAndNoArchiveAskForEveryWindow) {
    struct Case {
        const char* name;
        solmara::RunPolicy policy;
        std::string keptAfter;  // the body kept for the first window afterwards
    };
    const Case cases[] = {
        {"renew", {.attempts = 1, .renew = true}, "NEW="},
        {"no archive", {.attempts = 1, .useArchive = false}, "OLD="},
        {"renew in parallel", {.attempts = 1, .parallel = 3, .renew = true}, "NEW="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeArchive archive;
        FakeHttp http;
        http.answers.assign(3, answered(200, "NEW="));
        solmara::PreparedPeriod period = prepare(at(2015, 3, 1, 0), at(2015, 3, 3, 23));
        for (const solmara::Window& w : period.windows)
            archive.kept[solmara::windowUrl(kQuery, w)] = {200, "OLD=", utc(2020, 1, 1, 0)};
        FileRun run(http, period, c.policy, &archive);
        run.run(kQuery);
        EXPECT_EQ(http.urls.size(), 3u);
        EXPECT_EQ(run.results(), "NEW=\rNEW=\rNEW=");
        EXPECT_EQ(archive.kept.at(http.urls[0]).body, c.keptAfter);
    }
}

TEST_F(ArchiveRun, AnAnswerFetchedLaterThanNowIsAskedForAgainAndReplaced) {
    using Limits = std::numeric_limits<std::int64_t>;
    const UtcSeconds now = utc(2026, 12, 17, 12);
    const UtcSeconds times[] = {now + seconds(1), now + days(3), UtcSeconds(seconds(Limits::max())),
                                UtcSeconds(seconds(Limits::min()))};
    for (const unsigned parallel : {1u, 3u}) {
        for (const UtcSeconds fetched : times) {
            SCOPED_TRACE(std::to_string(parallel) + " " +
                         std::to_string(fetched.time_since_epoch().count()));
            FakeArchive archive;
            FakeHttp http;
            const std::vector<std::string> urls = threeDayUrls();
            answerByUrl(http, {{urls[0], "NEW0="}, {urls[1], "NEW1="}, {urls[2], "NEW2="}});
            for (const std::string& url : urls)
                archive.kept[url] = {200, "OLD=", utc(2020, 1, 1, 0)};
            archive.kept[urls[1]].fetchedAt = fetched;
            solmara::PreparedPeriod period = prepare(at(2015, 3, 1, 0), at(2015, 3, 3, 23));
            FileRun run(http, period, {.attempts = 1, .parallel = parallel}, &archive);
            run.clock = testing_support::fixedClock(now);
            run.run(kQuery);
            EXPECT_EQ(http.urls, std::vector<std::string>{urls[1]});
            EXPECT_EQ(run.results(), "OLD=\rNEW1=\rOLD=");
            EXPECT_EQ(archive.kept.at(urls[1]).body, "NEW1=");
            EXPECT_EQ(archive.kept.at(urls[1]).fetchedAt, now);
        }
    }
}

TEST_F(ArchiveRun, AnArchiveThatFailsMidRunWarnsOnceAndTheRunGoesOn) {
    FakeArchive archive;
    archive.failKeepAt = 1;
    FakeHttp http;
    const std::vector<std::string> urls = threeDayUrls();
    answerByUrl(http, {{urls[0], "A="}, {urls[1], "B="}, {urls[2], "C="}});
    solmara::PreparedPeriod period = prepare(at(2015, 3, 1, 0), at(2015, 3, 3, 23));
    FileRun run(http, period, {.attempts = 1, .parallel = 2}, &archive);
    const auto summary = run.run(kQuery);
    EXPECT_EQ(summary.failed, 0u);
    EXPECT_EQ(run.results(), "A=\rB=\rC=");
    const std::string warning = solmara::unavailableLine("disco cheio");
    EXPECT_EQ(std::count(run.sink.lines.begin(), run.sink.lines.end(), warning), 1);
    // Answers are written behind the run: the warning comes at the latest
    // before the run's last line.
    ASSERT_FALSE(run.sink.lines.empty());
    EXPECT_EQ(run.sink.lines.back(), "Processo concluído!");
    EXPECT_NE(std::find(run.sink.lines.begin(), run.sink.lines.end() - 1, warning),
              run.sink.lines.end() - 1);
    EXPECT_EQ(archive.kept.size(), 1u);
}

TEST(ArchiveGathering, AnAnswerOverTheLimitIsNotGathered) {
    solmara::PackedBody body;
    const std::string mib(1 << 20, 'x');
    for (int i = 0; i < 64; ++i) body.add(mib);
    body.finish();
    ASSERT_TRUE(body.whole());
    EXPECT_EQ(body.size(), solmara::kArchiveLimit);
    EXPECT_TRUE(body.unpacked() == std::string(solmara::kArchiveLimit, 'x'));
    ASSERT_TRUE(body.pack());
    EXPECT_LT(body.packed().size(), 1u << 20);
    EXPECT_TRUE(body.unpacked() == std::string(solmara::kArchiveLimit, 'x'));

    body.reset();
    for (int i = 0; i < 64; ++i) body.add(mib);
    body.add("y");
    body.finish();
    EXPECT_FALSE(body.whole());
    EXPECT_FALSE(body.pack());

    body.reset();
    body.add("z=");
    EXPECT_FALSE(body.whole());  // not finished yet
    body.finish();
    ASSERT_TRUE(body.pack());
    EXPECT_EQ(body.unpacked(), "z=");
    body.reset();
    body.finish();
    ASSERT_TRUE(body.pack());
    EXPECT_EQ(body.unpacked(), "");
}

TEST(ArchiveGathering, BodiesPastTheHeldBoundAreCompressedAsTheyArriveAndComeBackWhole) {
    solmara::HeldBytes held(3000);
    // Text that shrinks, and bytes that do not.
    std::string text, noise;
    for (unsigned x = 1; noise.size() < 200000;) {
        x = x * 1103515245u + 12345u;
        noise += static_cast<char>(x >> 16);
        text += "METAR SBGR " + std::to_string(x % 97) + "=\n";
    }
    for (const std::string* bytes : {&text, &noise}) {
        solmara::PackedBody first(&held), second(&held);
        first.add(bytes->substr(0, 1000));
        EXPECT_EQ(held.held(), 1000u);
        // Over what is left: the second body compresses from its first piece.
        for (std::size_t at = 0; at < bytes->size(); at += 4096)
            second.add(bytes->substr(at, 4096));
        EXPECT_EQ(held.held(), 1000u);
        first.add(bytes->substr(1000, 1500));
        EXPECT_EQ(held.held(), 2500u);
        // And the first once it no longer fits.
        first.add(bytes->substr(2500));
        EXPECT_EQ(held.held(), 0u);
        for (solmara::PackedBody* b : {&first, &second}) {
            b->finish();
            ASSERT_TRUE(b->pack());
            EXPECT_TRUE(b->unpacked() == *bytes);
        }
        solmara::PackedBody small(&held);
        small.add("A=");
        EXPECT_EQ(held.held(), 2u);
        small.finish();
        ASSERT_TRUE(small.pack());
        EXPECT_EQ(held.held(), 0u);  // given back once compressed
        EXPECT_EQ(small.unpacked(), "A=");
        small.reset();
        small.add("B=");
        {
            solmara::PackedBody gone(&held);
            gone.add("C=");
        }
        EXPECT_EQ(held.held(), 2u);
    }
}

class SqliteArchiveTest : public testing_support::RunFixture {
  protected:
    fs::path file() const { return dir / "cache" / "respostas.sqlite3"; }
    // The kept body of `key`, its bytes as stored changed by `change`.
    void rewriteBody(const std::string& key, const std::function<void(std::string&)>& change) {
        sqlite3* db = nullptr;
        ASSERT_EQ(::sqlite3_open(file().c_str(), &db), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(
            ::sqlite3_prepare_v2(db, "SELECT body FROM answers WHERE key = ?1", -1, &s, nullptr),
            SQLITE_OK);
        ::sqlite3_bind_text(s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        ASSERT_EQ(::sqlite3_step(s), SQLITE_ROW);
        std::string body(static_cast<const char*>(::sqlite3_column_blob(s, 0)),
                         static_cast<std::size_t>(::sqlite3_column_bytes(s, 0)));
        ::sqlite3_finalize(s);
        change(body);
        ASSERT_EQ(::sqlite3_prepare_v2(db, "UPDATE answers SET body = ?2 WHERE key = ?1", -1, &s,
                                       nullptr),
                  SQLITE_OK);
        ::sqlite3_bind_text(s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        ::sqlite3_bind_blob(s, 2, body.data(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(::sqlite3_step(s), SQLITE_DONE);
        ::sqlite3_finalize(s);
        ::sqlite3_close(db);
    }
    // Runs `sql` on the archive file as another program would.
    void execute(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(::sqlite3_open(file().c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(::sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
        ::sqlite3_free(error);
        ::sqlite3_close(db);
    }
};

TEST_F(SqliteArchiveTest, KeepsEachAnswerUnderItsWholeRequestAndReplacesIt) {
    { solmara::SqliteArchive unused(file()); }
    EXPECT_FALSE(fs::exists(file().parent_path()));  // never used, never made

    const std::string keys[] = {
        "http://127.0.0.1:8080/api/consulta_automatica/index.php?msg=metar&local=SBGR",
        "http://127.0.0.1:8081/api/consulta_automatica/index.php?msg=metar&local=SBGR",
        "https://127.0.0.1:8080/api/consulta_automatica/index.php?msg=metar&local=SBGR",
        "http://127.0.0.1:8080/api/consulta_automatica/index.php?msg=metar&local=SBGL",
    };
    {
        solmara::SqliteArchive archive(file());
        for (std::size_t i = 0; i < std::size(keys); ++i)
            keep(archive, keys[i], 200, "BODY" + std::to_string(i) + std::string(1, '\0') + "=",
                 utc(2020, 1, 1, static_cast<int>(i)));
        keep(archive, keys[1], 203, "", utc(2021, 5, 6, 7, 8, 9));
        EXPECT_EQ(archive.takeWarning(), "");
    }
    solmara::SqliteArchive archive(file());
    for (const std::size_t i : {0u, 2u, 3u}) {
        const auto a = archive.find(keys[i]);
        ASSERT_TRUE(a) << keys[i];
        EXPECT_EQ(a->body, "BODY" + std::to_string(i) + std::string(1, '\0') + "=");
        EXPECT_EQ(a->fetchedAt, utc(2020, 1, 1, static_cast<int>(i)));
        EXPECT_EQ(archive.fetchedAt(keys[i]), a->fetchedAt);
    }
    const auto replaced = archive.find(keys[1]);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->status, 203);
    EXPECT_EQ(replaced->body, "");
    EXPECT_EQ(replaced->fetchedAt, utc(2021, 5, 6, 7, 8, 9));
    EXPECT_FALSE(archive.find(keys[0] + "&x"));
    EXPECT_FALSE(archive.fetchedAt(keys[0] + "&x"));
    EXPECT_EQ(archive.takeWarning(), "");
}

// The look-up before a find reads the row for it: an answer kept in between
// (the window fetched after all) must be the one found, and a look-up that
// finds nothing must leave nothing behind for a later find.
TEST_F(SqliteArchiveTest, AnAnswerKeptAfterItsLookUpIsTheOneFound) {
    const std::string key = "http://127.0.0.1:8080/api/consulta_automatica/index.php?msg=metar";
    solmara::SqliteArchive archive(file());
    keep(archive, key + "&kept", 200, "KEPT=", utc(2020, 1, 1, 0));
    EXPECT_FALSE(archive.fetchedAt(key));
    EXPECT_EQ(archive.fetchedAt(key + "&kept"), utc(2020, 1, 1, 0));

    keep(archive, key, 200, "OLD=", utc(2020, 1, 1, 1));
    EXPECT_EQ(archive.fetchedAt(key), utc(2020, 1, 1, 1));
    keep(archive, key, 203, "NEW=", utc(2020, 1, 2, 1));
    const auto found = archive.find(key);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->status, 203);
    EXPECT_EQ(found->body, "NEW=");
    EXPECT_EQ(found->fetchedAt, utc(2020, 1, 2, 1));
    // Found twice: the second from the file again.
    for (int i = 0; i < 2; ++i) {
        const auto again = archive.find(key + "&kept");
        ASSERT_TRUE(again) << i;
        EXPECT_EQ(again->body, "KEPT=") << i;
    }
    EXPECT_EQ(archive.takeWarning(), "");
}

TEST_F(SqliteArchiveTest, AYearOfTextComesBackByteForByteAndTakesLessRoom) {
    std::string year;
    for (int i = 0; year.size() < (4u << 20); ++i)
        year += "2015030" + std::to_string(i % 10) + "00 - METAR SBGR 0" + std::to_string(i % 97) +
                "00Z 33005KT CAVOK 27/18 Q1015=\r\n      TEMPO 5000 TSRA\r\n";
    {
        solmara::SqliteArchive archive(file());
        keep(archive, "http://a/year", 200, year, utc(2020, 1, 1, 0));
    }
    const fs::path wal = file().string() + "-wal";
    EXPECT_LT(fs::file_size(file()) + (fs::exists(wal) ? fs::file_size(wal) : 0), year.size() / 2);
    solmara::SqliteArchive archive(file());
    const auto a = archive.find("http://a/year");
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->body == year);
}

// The log of an archive another run made is copied into the file as it
// grows, so it stays bounded; the log of an archive this run made holds a
// first fetch whole (the file is not written, so nothing unsynced can tear
// it), and either way every answer comes back.
TEST_F(SqliteArchiveTest, TheLogIsCopiedIntoTheFileUnlessThisRunMadeTheArchive) {
    const fs::path wal = file().string() + "-wal";
    // 48 answers of 128 KiB that do not compress: 6 MiB, over SQLite's 1000
    // pages of log, under what a made archive holds.
    std::minstd_rand noise(7);
    std::vector<std::string> bodies(48);
    for (std::string& b : bodies)
        for (std::size_t i = 0; i < (128u << 10); ++i) b += static_cast<char>(noise());
    for (const bool made : {true, false}) {
        SCOPED_TRACE(made ? "made by this run" : "made before");
        fs::remove_all(file().parent_path());
        if (!made) {
            solmara::SqliteArchive before(file());
            keep(before, "http://a/0", 200, "MADE=", utc(2020, 1, 1, 0));
        }
        {
            solmara::SqliteArchive archive(file());
            for (std::size_t i = 0; i < bodies.size(); ++i)
                keep(archive, "http://a/" + std::to_string(i), 200, bodies[i], utc(2020, 1, 2, 0));
            EXPECT_EQ(archive.takeWarning(), "");
            if (made) {
                EXPECT_LT(fs::file_size(file()), 64u << 10);
                EXPECT_GT(fs::file_size(wal), 6u << 20);
            } else {
                EXPECT_GT(fs::file_size(file()), 2u << 20);
                EXPECT_LT(fs::file_size(wal), 6u << 20);
            }
        }
        solmara::SqliteArchive archive(file());
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            const auto a = archive.find("http://a/" + std::to_string(i));
            ASSERT_TRUE(a) << i;
            EXPECT_TRUE(a->body == bodies[i]) << i;
        }
    }
}

TEST_F(SqliteArchiveTest, ABodyThatFailsItsChecksumIsNotUsed) {
    {
        solmara::SqliteArchive archive(file());
        keep(archive, "http://a/1", 200, "METAR SBGR=", utc(2020, 1, 1, 0));
        keep(archive, "http://a/2", 200, "METAR SBGL=", utc(2020, 1, 1, 0));
        keep(archive, "http://a/3", 200, std::string(4096, 'M'), utc(2020, 1, 1, 0));
        keep(archive, "http://a/4", 200, std::string(4096, 'M'), utc(2020, 1, 1, 0));
    }
    execute("UPDATE answers SET body = CAST('METAR SBGX=' AS BLOB) WHERE key = 'http://a/1'");
    // The compressed bytes as they were kept, the frame's checksum (its last
    // four bytes) not: only the checksum tells.
    rewriteBody("http://a/3", [](std::string& b) { b.back() ^= 1; });
    // A byte of the compressed bytes changed, the checksum not.
    rewriteBody("http://a/4", [](std::string& b) { b[b.size() / 2] ^= 1; });
    solmara::SqliteArchive archive(file());
    EXPECT_FALSE(archive.find("http://a/1"));
    EXPECT_FALSE(archive.find("http://a/3"));
    EXPECT_FALSE(archive.find("http://a/4"));
    ASSERT_TRUE(archive.find("http://a/2"));
    EXPECT_EQ(archive.find("http://a/2")->body, "METAR SBGL=");
    EXPECT_EQ(archive.takeWarning(), "");
}

TEST_F(SqliteArchiveTest, BodiesKeptByOlderBuildsAsRawDeflateStillServe) {
    // As older builds wrote them: raw deflate, zlib's fastest level, with
    // the CRC-32 of the bytes as received.
    const auto deflated = [](const std::string& body) {
        z_stream z{};
        EXPECT_EQ(::deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
        std::string out(::deflateBound(&z, body.size()), '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
        z.avail_in = static_cast<uInt>(body.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        EXPECT_EQ(::deflate(&z, Z_FINISH), Z_STREAM_END);
        out.resize(z.total_out);
        ::deflateEnd(&z);
        return out;
    };
    const auto crc = [](const std::string& b) {
        return ::crc32(0, reinterpret_cast<const Bytef*>(b.data()), static_cast<uInt>(b.size()));
    };
    const std::string body =
        "METAR SBGR 010000Z 33005KT CAVOK 27/18 Q1015=\r\n" + std::string(3000, ' ');
    {
        solmara::SqliteArchive made(file());
        keep(made, "http://a/new", 200, "N=", utc(2020, 1, 1, 0));
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(::sqlite3_open(file().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(::sqlite3_prepare_v2(db,
                                   "INSERT INTO answers (key, status, fetched_at, size, crc32,"
                                   " packing, body) VALUES (?1, 200, 1577836800, ?2, ?3, 1, ?4)",
                                   -1, &s, nullptr),
              SQLITE_OK);
    const std::string packed = deflated(body);
    for (const auto& [key, sum] :
         {std::pair{"http://a/old", crc(body)}, std::pair{"http://a/old-bad", crc(body) ^ 1}}) {
        ::sqlite3_bind_text(s, 1, key, -1, SQLITE_STATIC);
        ::sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(body.size()));
        ::sqlite3_bind_int64(s, 3, static_cast<sqlite3_int64>(sum));
        ::sqlite3_bind_blob(s, 4, packed.data(), static_cast<int>(packed.size()), SQLITE_STATIC);
        EXPECT_EQ(::sqlite3_step(s), SQLITE_DONE);
        ::sqlite3_reset(s);
    }
    ::sqlite3_finalize(s);
    ::sqlite3_close(db);

    solmara::SqliteArchive archive(file());
    const auto old = archive.find("http://a/old");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->body, body);
    EXPECT_EQ(old->fetchedAt, utc(2020, 1, 1, 0));
    EXPECT_FALSE(archive.find("http://a/old-bad"));
    EXPECT_EQ(archive.find("http://a/new")->body, "N=");
    EXPECT_EQ(archive.takeWarning(), "");
}

TEST_F(SqliteArchiveTest, ABodyLongerThanWhatIsKeptIsNotRead) {
    {
        solmara::SqliteArchive archive(file());
        keep(archive, "http://a/1", 200, "A=", utc(2020, 1, 1, 0));
    }
    const std::string limit = std::to_string(solmara::kArchiveLimit);
    // Made by hand: stored bytes longer than the limit whatever the row
    // says, and a row that says its body is.
    execute(
        "INSERT INTO answers SELECT 'http://a/stored', status, fetched_at, size, crc32,"
        " packing, zeroblob(" +
        limit + " + 1) FROM answers");
    execute("INSERT INTO answers SELECT 'http://a/said', status, fetched_at, " + limit +
            " + 1, crc32, packing, body FROM answers WHERE key = 'http://a/1'");
    solmara::SqliteArchive archive(file());
    ASSERT_TRUE(archive.find("http://a/1"));
    sqlite3_int64 now = 0, peak = 0;
    ASSERT_EQ(::sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &now, &peak, 1), SQLITE_OK);
    EXPECT_FALSE(archive.find("http://a/stored"));
    EXPECT_FALSE(archive.find("http://a/said"));
    ASSERT_EQ(::sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &now, &peak, 0), SQLITE_OK);
    EXPECT_LT(peak, 16 << 20) << "bytes SQLite held at most";
    // The window's fetch time is still there, so a run looks and asks again.
    EXPECT_TRUE(archive.fetchedAt("http://a/stored"));
    EXPECT_EQ(archive.takeWarning(), "");
}

TEST_F(SqliteArchiveTest, ANewArchiveWaitsForAnotherOpenerThatHoldsItsLock) {
    struct Case {
        const char* name;
        bool released;  // the other connection lets go at the first wait
    };
    for (const Case c : {Case{"released", true}, Case{"held", false}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(file().parent_path());
        fs::create_directories(file().parent_path());
        // Another run making the same new archive, half-way: it holds the
        // write lock of the empty file, which switching to WAL needs and
        // which SQLite does not wait for.
        sqlite3* other = nullptr;
        ASSERT_EQ(::sqlite3_open(file().c_str(), &other), SQLITE_OK);
        ASSERT_EQ(::sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        milliseconds waited{0};
        int waits = 0;
        solmara::SqliteArchive archive(file(), [&](milliseconds d) {
            waited += d;
            if (waits++ == 0 && c.released) {
                EXPECT_EQ(::sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
            }
        });
        keep(archive, "http://a/1", 200, "A=", utc(2020, 1, 1, 0));
        if (c.released) {
            EXPECT_EQ(archive.takeWarning(), "");
            ASSERT_TRUE(archive.find("http://a/1"));
            EXPECT_GE(waits, 1);
        } else {
            EXPECT_EQ(archive.takeWarning(),
                      solmara::unavailableLine("em uso por outro processo há mais de 5 s"));
            EXPECT_EQ(waited, milliseconds(solmara::kArchiveBusyMs));
            EXPECT_FALSE(archive.find("http://a/1"));
        }
        ::sqlite3_close(other);
    }
}

TEST_F(SqliteArchiveTest, ADamagedFileIsSetAsideAndANewOneMade) {
    fs::create_directories(file().parent_path());
    const std::string garbage(8192, 'G');
    std::ofstream(file(), std::ios::binary) << garbage;
    solmara::SqliteArchive archive(file());
    EXPECT_FALSE(archive.fetchedAt("http://a/1"));
    const std::string warning = archive.takeWarning();

    std::vector<fs::path> aside;
    for (const auto& e : fs::directory_iterator(file().parent_path()))
        if (e.path().filename().string().starts_with("respostas.sqlite3.danificado-"))
            aside.push_back(e.path());
    ASSERT_EQ(aside.size(), 1u) << warning;
    EXPECT_EQ(aside[0].filename().string().size(),
              std::string("respostas.sqlite3.danificado-AAAAMMDDhhmmss").size());
    EXPECT_EQ(readFile(aside[0]), garbage);
    EXPECT_EQ(warning, solmara::damagedLine(file(), aside[0]));
    EXPECT_EQ(warning, "Atenção: o arquivo local de respostas " + file().string() +
                           " está danificado; foi guardado como " + aside[0].string() +
                           " e um novo foi criado.");

    keep(archive, "http://a/1", 200, "A=", utc(2020, 1, 1, 0));
    ASSERT_TRUE(archive.find("http://a/1"));
    EXPECT_EQ(archive.takeWarning(), "");
}

TEST_F(SqliteArchiveTest, AnArchiveThatCannotBeMadeWarnsOnceAndIsLeftAlone) {
    // Its folder's place is taken by a file.
    std::ofstream(dir / "cache") << "x";
    solmara::SqliteArchive archive(file());
    keep(archive, "http://a/1", 200, "A=", utc(2020, 1, 1, 0));
    EXPECT_EQ(archive.takeWarning(), solmara::unavailableLine("não pôde ser aberto"));
    EXPECT_FALSE(archive.find("http://a/1"));
    keep(archive, "http://a/1", 200, "A=", utc(2020, 1, 1, 0));
    EXPECT_EQ(archive.takeWarning(), "");
}
