// The local archive of answers: when a kept answer may stand in for a
// request, a run's lines and results with it, and the SQLite archive's
// keys, checksums and damaged files.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "query/archive.h"
#include "query/archive_run.h"
#include "query/run.h"
#include "tests/support/fake_archive.h"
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

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(solmara::archivedLine(c.fetched));
        EXPECT_EQ(solmara::isClosed(w, c.fetched), c.closed);
    }
    // Across a month's end and a leap day.
    EXPECT_TRUE(solmara::isClosed({at(2016, 2, 27, 0), at(2016, 2, 27, 22)}, utc(2016, 2, 29, 23)));
    EXPECT_FALSE(
        solmara::isClosed({at(2016, 2, 27, 0), at(2016, 2, 27, 23)}, utc(2016, 2, 29, 23, 59)));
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
            const auto before = floor<seconds>(system_clock::now());
            FileRun run(http, period, policy, &archive);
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
                EXPECT_GE(a.fetchedAt, before);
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
        EXPECT_GT(archive.kept.at(urls[2]).fetchedAt, utc(2026, 1, 1, 0));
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
    EXPECT_EQ(run.sink.lines[6], warning);  // right after the second window's merge
    EXPECT_EQ(archive.kept.size(), 1u);
}

TEST(ArchiveGathering, AnAnswerOverTheLimitIsNotGathered) {
    struct Discard final : solmara::AnswerStore {
        void begin() override {}
        void store(std::string_view) override {}
        std::size_t finish() override { return 0; }
        void discard() override {}
    } real;
    solmara::GatheringStore store(real);
    const std::string mib(1 << 20, 'x');
    store.begin();
    for (int i = 0; i < 64; ++i) store.store(mib);
    store.finish();
    ASSERT_NE(store.body(), nullptr);
    EXPECT_EQ(store.body()->size(), solmara::kArchiveLimit);
    EXPECT_EQ(store.body()->unpacked(), std::string(solmara::kArchiveLimit, 'x'));
    store.begin();
    for (int i = 0; i < 64; ++i) store.store(mib);
    store.store("y");
    store.finish();
    EXPECT_EQ(store.body(), nullptr);
    store.begin();
    store.store("z=");
    EXPECT_EQ(store.body(), nullptr);  // not whole yet
    store.finish();
    ASSERT_NE(store.body(), nullptr);
    EXPECT_EQ(store.body()->unpacked(), "z=");
    store.begin();
    store.store("cut");
    store.discard();
    store.begin();
    store.finish();
    ASSERT_NE(store.body(), nullptr);
    EXPECT_EQ(store.body()->unpacked(), "");
}

class SqliteArchiveTest : public testing_support::RunFixture {
  protected:
    fs::path file() const { return dir / "cache" / "respostas.sqlite3"; }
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

TEST_F(SqliteArchiveTest, AYearOfTextComesBackByteForByteAndTakesLessRoom) {
    std::string year;
    for (int i = 0; year.size() < (4u << 20); ++i)
        year += "2015030" + std::to_string(i % 10) + "00 - METAR SBGR 0" + std::to_string(i % 97) +
                "00Z 33005KT CAVOK 27/18 Q1015=\r\n      TEMPO 5000 TSRA\r\n";
    {
        solmara::SqliteArchive archive(file());
        keep(archive, "http://a/year", 200, year, utc(2020, 1, 1, 0));
    }
    EXPECT_LT(fs::file_size(file()), year.size() / 2);
    solmara::SqliteArchive archive(file());
    const auto a = archive.find("http://a/year");
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->body == year);
}

TEST_F(SqliteArchiveTest, ABodyThatFailsItsChecksumIsNotUsed) {
    {
        solmara::SqliteArchive archive(file());
        keep(archive, "http://a/1", 200, "METAR SBGR=", utc(2020, 1, 1, 0));
        keep(archive, "http://a/2", 200, "METAR SBGL=", utc(2020, 1, 1, 0));
        keep(archive, "http://a/3", 200, std::string(4096, 'M'), utc(2020, 1, 1, 0));
    }
    execute("UPDATE answers SET body = CAST('METAR SBGX=' AS BLOB) WHERE key = 'http://a/1'");
    // The body as it was kept, its checksum not: only the checksum tells.
    execute("UPDATE answers SET crc32 = (crc32 + 1) % 4294967296 WHERE key = 'http://a/3'");
    solmara::SqliteArchive archive(file());
    EXPECT_FALSE(archive.find("http://a/1"));
    EXPECT_FALSE(archive.find("http://a/3"));
    ASSERT_TRUE(archive.find("http://a/2"));
    EXPECT_EQ(archive.find("http://a/2")->body, "METAR SBGL=");
    EXPECT_EQ(archive.takeWarning(), "");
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
