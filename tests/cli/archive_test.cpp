// consulta-solmara-cli with its local archive of answers: what a run takes
// from it instead of asking, and what it does when the archive is damaged,
// cannot be written, is shared or was cut short.

#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>

#include <atomic>
#include <ctime>
#include <fstream>
#include <future>
#include <iterator>
#include <regex>
#include <thread>

#include "query/archive.h"
#include "query/period.h"
#include "tests/cli/cli_run.h"
#include "tests/support/child_process.h"
#include "tests/support/scripted_server.h"
#include "tests/support/small_disk.h"

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::ScriptedServer;

namespace {

// The window a request asks for: its data_ini.
std::string windowOf(const std::string& request) {
    const std::size_t at = request.find("data_ini=");
    return at == std::string::npos ? "" : request.substr(at + 9, 10);
}

// An answer of its own for each window and `generation`, of `size` bytes
// or more, which shrink little when compressed.
std::string bodyFor(const std::string& request, int generation = 0, std::size_t size = 0) {
    std::string body = "METAR G" + std::to_string(generation) + " " + windowOf(request) + "=\n";
    for (unsigned x = 1; body.size() < size;) {
        body += "RMK ";
        for (int i = 0; i < 60; ++i) {
            x = x * 1103515245u + 12345u;
            body += static_cast<char>('A' + (x >> 16) % 26);
        }
        body += "=\n";
    }
    return body;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// What SQLite's own check says of the file.
std::string integrity(const fs::path& file) {
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (::sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (::sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK &&
            ::sqlite3_step(s) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(::sqlite3_column_text(s, 0));
        ::sqlite3_finalize(s);
    }
    ::sqlite3_close(db);
    return result;
}

void execute(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(::sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(::sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    ::sqlite3_close(db);
}

// The rows of the archive once it holds `n`, or after 20 s (bounded): answers
// are written a moment after they arrive.
int rowsOnceThere(const fs::path& file, int n) {
    int rows = -1;
    for (int i = 0; i < 2000 && rows != n; ++i) {
        if (i > 0) std::this_thread::sleep_for(10ms);
        if (!fs::exists(file)) continue;
        sqlite3* db = nullptr;
        if (::sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (::sqlite3_prepare_v2(db, "SELECT count(*) FROM answers", -1, &st, nullptr) ==
                    SQLITE_OK &&
                ::sqlite3_step(st) == SQLITE_ROW)
                rows = ::sqlite3_column_int(st, 0);
            ::sqlite3_finalize(st);
        }
        ::sqlite3_close(db);
    }
    return rows;
}

std::vector<std::string> windowsAsked(const ScriptedServer& s, std::size_t from = 0) {
    std::vector<std::string> windows;
    const auto requests = s.requests();
    for (std::size_t i = from; i < requests.size(); ++i) windows.push_back(windowOf(requests[i]));
    return windows;
}

const std::regex kArchivedWindow(
    "Obtendo dados de 2015030201 até 2015030301\n"
    "Usando a resposta guardada em 20[0-9]{2}-[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9] UTC\\.\n"
    "Adicionando 1 linhas ao resultado\\.\n");

class CliArchive : public CliRun {
  protected:
    CliArchive() { useArchive = true; }
};

}  // namespace

TEST_F(CliArchive, KeptAnswersAreUsedOnlyForTheirOwnRequestUnlessTurnedOffOrRenewed) {
    std::atomic<int> generation{0};
    ScriptedServer server([&](std::size_t, const std::string& r) {
        return testing_support::ok(bodyFor(r, generation));
    });

    ChildProcess off(argv(server, {"--sem-arquivo"}), dir.string());
    EXPECT_EQ(off.wait(), 0) << off.err();
    EXPECT_FALSE(fs::exists(cache));
    const std::string expected = off.out();

    ChildProcess first(argv(server, {}), dir.string());
    EXPECT_EQ(first.wait(), 0) << first.err();
    EXPECT_EQ(first.out(), expected);
    EXPECT_EQ(server.requests().size(), 6u);

    ChildProcess second(argv(server, {"-o", "saida.txt"}), dir.string());
    EXPECT_EQ(second.wait(), 0) << second.err();
    EXPECT_EQ(server.requests().size(), 6u);
    EXPECT_EQ(testing_support::readFile(dir / "saida.txt"), expected);
    EXPECT_EQ(count(second.err(), "Usando a resposta guardada em "), 3u);
    EXPECT_EQ(count(second.err(), "Aguarde..."), 0u);
    EXPECT_TRUE(std::regex_search(second.err(), kArchivedWindow)) << second.err();

    // Another query, and the same query to another host, are other answers.
    auto otherQuery = argv(server, {});
    otherQuery[4] = "SBSP";
    ChildProcess other(otherQuery, dir.string());
    EXPECT_EQ(other.wait(), 0) << other.err();
    EXPECT_EQ(server.requests().size(), 9u);
    ScriptedServer otherHost(
        [&](std::size_t, const std::string& r) { return testing_support::ok(bodyFor(r, 7)); });
    ChildProcess elsewhere(argv(otherHost, {}), dir.string());
    EXPECT_EQ(elsewhere.wait(), 0) << elsewhere.err();
    EXPECT_EQ(otherHost.requests().size(), 3u);
    EXPECT_NE(elsewhere.out(), expected);

    // --sem-arquivo asks, and --renovar asks and replaces what was kept.
    ChildProcess asked(argv(server, {"--sem-arquivo"}), dir.string());
    EXPECT_EQ(asked.wait(), 0) << asked.err();
    EXPECT_EQ(server.requests().size(), 12u);
    generation = 1;
    ChildProcess renewed(argv(server, {"--renovar"}), dir.string());
    EXPECT_EQ(renewed.wait(), 0) << renewed.err();
    EXPECT_EQ(server.requests().size(), 15u);
    ChildProcess after(argv(server, {}), dir.string());
    EXPECT_EQ(after.wait(), 0) << after.err();
    EXPECT_EQ(server.requests().size(), 15u);
    EXPECT_EQ(after.out(), renewed.out());
    EXPECT_NE(after.out(), expected);
}

TEST_F(CliArchive, AWindowNotYetClosedIsAskedForAgain) {
    ScriptedServer server(
        [](std::size_t, const std::string& r) { return testing_support::ok(bodyFor(r)); });
    // Four windows, the last ending at this hour: the two last end less than
    // 48 hours before now, with at least an hour to spare either way.
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    const solmara::Instant end =
        *solmara::Instant::fromCivil(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour);
    const solmara::Instant start = end.plusHours(-99);
    const auto text = [](solmara::Instant i) {
        const std::string s = i.stamp();
        return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2) + "T" + s.substr(8, 2);
    };
    auto args = argv(server, {});
    args[6] = text(start);
    args[8] = text(end);
    const auto windows = solmara::cutWindows(start, end);
    ASSERT_EQ(windows.size(), 4u);

    ChildProcess first(args, dir.string());
    EXPECT_EQ(first.wait(), 0) << first.err();
    ChildProcess second(args, dir.string());
    EXPECT_EQ(second.wait(), 0) << second.err();
    EXPECT_EQ(windowsAsked(server, 4),
              (std::vector<std::string>{windows[2].start.stamp(), windows[3].start.stamp()}));
    EXPECT_EQ(second.out(), first.out());
    EXPECT_EQ(count(second.err(), "Usando a resposta guardada em "), 2u);
}

TEST_F(CliArchive, AKilledRunLeavesAnIntactArchiveAndTheNextAsksOnlyForWhatIsLeft) {
    std::atomic<bool> hold{true};
    std::promise<void> holding;
    ScriptedServer server([&](std::size_t n, const std::string& r) {
        if (hold && n == 3) {
            holding.set_value();
            // Half an answer, then nothing until the client is gone.
            return testing_support::Script{
                {"HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\nMETAR SBGR 0112"},
                testing_support::silenceUntilHangUp()};
        }
        return testing_support::ok(bodyFor(r));
    });
    auto args = argv(server, {});
    args[8] = "2015-03-07T04";  // six windows
    ChildProcess killed(args, dir.string());
    ASSERT_EQ(holding.get_future().wait_for(20s), std::future_status::ready) << killed.err();
    ASSERT_EQ(rowsOnceThere(archive(), 3), 3) << killed.err();
    killed.signal(SIGKILL);
    EXPECT_EQ(killed.wait(), 128 + SIGKILL);
    EXPECT_EQ(integrity(archive()), "ok");

    hold = false;
    ChildProcess resumed(args, dir.string());
    EXPECT_EQ(resumed.wait(), 0) << resumed.err();
    EXPECT_EQ(windowsAsked(server, 4),
              (std::vector<std::string>{"2015030403", "2015030504", "2015030605"}));
    auto fresh = args;
    fresh.push_back("--sem-arquivo");
    ChildProcess whole(fresh, dir.string());
    EXPECT_EQ(whole.wait(), 0) << whole.err();
    EXPECT_EQ(resumed.out(), whole.out());
}

TEST_F(CliArchive, AKilledParallelRunKeepsTheAnswersThatArrivedAheadOfTheirTurn) {
    // The first window never comes; the five after it do, ahead of its turn.
    std::atomic<bool> hold{true};
    ScriptedServer server(
        [&](std::size_t, const std::string& r) {
            if (hold && windowOf(r) == "2015030100")
                return testing_support::Script{
                    {"HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\nMETAR SBGR 0100"},
                    testing_support::silenceUntilHangUp()};
            return testing_support::ok(bodyFor(r, 0, 64 << 10));
        },
        /*concurrent=*/true);
    auto args = argv(server, {"--paralelo", "4"});
    args[8] = "2015-03-07T04";  // six windows
    ChildProcess killed(args, dir.string());
    // The five answers are kept while the run waits for the first.
    ASSERT_EQ(rowsOnceThere(archive(), 5), 5) << killed.err();
    killed.signal(SIGKILL);
    EXPECT_EQ(killed.wait(), 128 + SIGKILL);
    EXPECT_EQ(integrity(archive()), "ok");

    hold = false;
    const std::size_t before = server.requests().size();
    ChildProcess resumed(args, dir.string());
    EXPECT_EQ(resumed.wait(), 0) << resumed.err();
    EXPECT_EQ(windowsAsked(server, before), std::vector<std::string>{"2015030100"});
    auto fresh = args;
    fresh.push_back("--sem-arquivo");
    ChildProcess whole(fresh, dir.string());
    EXPECT_EQ(whole.wait(), 0) << whole.err();
    EXPECT_EQ(resumed.out(), whole.out());
}

TEST_F(CliArchive, AnAnswerKeptWithAFetchTimeLaterThanNowIsAskedForAgain) {
    ScriptedServer server(
        [](std::size_t, const std::string& r) { return testing_support::ok(bodyFor(r)); });
    ChildProcess first(argv(server, {}), dir.string());
    EXPECT_EQ(first.wait(), 0) << first.err();
    const std::string inThreeDays = std::to_string(std::time(nullptr) + 3 * 86400);
    for (const std::string& fetched :
         {inThreeDays, std::string("9223372036854775807"), std::string("-9223372036854775808")}) {
        SCOPED_TRACE(fetched);
        execute(archive(), "UPDATE answers SET fetched_at = " + fetched +
                               " WHERE key LIKE '%data_ini=2015030201%'");
        const std::size_t before = server.requests().size();
        ChildProcess again(argv(server, {}), dir.string());
        EXPECT_EQ(again.wait(), 0) << again.err();
        EXPECT_EQ(windowsAsked(server, before), std::vector<std::string>{"2015030201"});
        EXPECT_EQ(again.out(), first.out());
        EXPECT_EQ(count(again.err(), "Usando a resposta guardada em "), 2u) << again.err();
        // Replaced by the new answer: the next run asks nothing.
        ChildProcess served(argv(server, {}), dir.string());
        EXPECT_EQ(served.wait(), 0) << served.err();
        EXPECT_EQ(server.requests().size(), before + 1);
    }
}

TEST_F(CliArchive, ADamagedArchiveIsSetAsideWithAWarningAndANewOneServesTheNextRun) {
    ScriptedServer server(
        [](std::size_t, const std::string& r) { return testing_support::ok(bodyFor(r)); });
    fs::create_directories(archive().parent_path());
    std::ofstream(archive(), std::ios::binary) << std::string(4096, '\x7f');

    ChildProcess p(argv(server, {}), dir.string());
    EXPECT_EQ(p.wait(), 0) << p.err();
    std::vector<fs::path> aside;
    for (const auto& e : fs::directory_iterator(archive().parent_path()))
        if (e.path().filename().string().starts_with("respostas.sqlite3.danificado-"))
            aside.push_back(e.path());
    ASSERT_EQ(aside.size(), 1u) << p.err();
    EXPECT_EQ(fs::file_size(aside[0]), 4096u);
    EXPECT_TRUE(
        p.err().starts_with("Realizando consulta pela INTERNET!\nAtenção: o arquivo local "
                            "de respostas " +
                            archive().string() + " está danificado; foi guardado como " +
                            aside[0].string() + " e um novo foi criado.\n"))
        << p.err();
    EXPECT_EQ(server.requests().size(), 3u);

    ChildProcess again(argv(server, {}), dir.string());
    EXPECT_EQ(again.wait(), 0) << again.err();
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(again.out(), p.out());
}

TEST_F(CliArchive, AReadOnlyOrFullDiskCostsOneWarningAndNoWindow) {
    struct Case {
        const char* name;
        const char* size;
        bool readOnly;       // the archive made first, then the disk made read-only
        std::size_t bodies;  // bytes of each answer
        std::string reason;
    };
    const Case cases[] = {
        {"read-only", "1m", true, 0, "somente leitura"},
        {"full", "160k", false, 400 * 1024, "disco cheio"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::SmallDisk disk(c.name, c.size);
        if (!disk.available()) GTEST_SKIP() << "no right to mount a small file system here";
        ::setenv("XDG_CACHE_HOME", disk.path().c_str(), 1);
        ScriptedServer server([&](std::size_t, const std::string& r) {
            return testing_support::ok(bodyFor(r, 0, c.bodies));
        });
        if (c.readOnly) {
            ChildProcess made(argv(server, {}), dir.string());
            EXPECT_EQ(made.wait(), 0) << made.err();
            ASSERT_EQ(
                ::mount(nullptr, disk.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
        }
        const std::size_t before = server.requests().size();
        ChildProcess p(argv(server, {}), dir.string());
        EXPECT_EQ(p.wait(), 0) << p.err();
        const std::string warning = "Atenção: arquivo local de respostas indisponível (" +
                                    c.reason + "); as janelas serão pedidas ao serviço.\n";
        EXPECT_EQ(count(p.err(), warning), 1u) << p.err();
        EXPECT_EQ(count(p.err(), "Atenção"), 1u) << p.err();
        EXPECT_EQ(server.requests().size(), before + 3);
        EXPECT_EQ(count(p.out(), "METAR G0 "), 3u);
    }
}

TEST_F(CliArchive, ThreeRunsAtOnceInParallelShareOneArchive) {
    ScriptedServer server(
        [](std::size_t, const std::string& r) {
            return testing_support::ok(bodyFor(r, 0, 64 << 10));
        },
        /*concurrent=*/true);
    auto args = argv(server, {"--paralelo", "4"});
    args[8] = "2015-03-11T09";  // ten windows
    std::vector<std::unique_ptr<ChildProcess>> runs;
    for (int i = 0; i < 3; ++i) runs.push_back(std::make_unique<ChildProcess>(args, dir.string()));
    for (auto& r : runs) EXPECT_EQ(r->wait(60s), 0) << r->err();
    auto fresh = args;
    fresh.push_back("--sem-arquivo");
    ChildProcess alone(fresh, dir.string());
    EXPECT_EQ(alone.wait(), 0) << alone.err();
    for (auto& r : runs) EXPECT_EQ(r->out(), alone.out());
    EXPECT_EQ(count(alone.out(), "METAR G0 "), 10u);
    EXPECT_EQ(integrity(archive()), "ok");
    ChildProcess after(args, dir.string());
    const std::size_t before = server.requests().size();
    EXPECT_EQ(after.wait(), 0) << after.err();
    EXPECT_EQ(server.requests().size(), before);
    EXPECT_EQ(after.out(), alone.out());
}

TEST_F(CliArchive, AKeptBodyThatFailsItsChecksumIsAskedForAgain) {
    ScriptedServer server(
        [](std::size_t, const std::string& r) { return testing_support::ok(bodyFor(r)); });
    ChildProcess first(argv(server, {}), dir.string());
    EXPECT_EQ(first.wait(), 0) << first.err();
    execute(archive(),
            "UPDATE answers SET body = zeroblob(length(body)) WHERE key LIKE "
            "'%data_ini=2015030201%'");
    ChildProcess second(argv(server, {}), dir.string());
    EXPECT_EQ(second.wait(), 0) << second.err();
    EXPECT_EQ(windowsAsked(server, 3), std::vector<std::string>{"2015030201"});
    EXPECT_EQ(second.out(), first.out());
    EXPECT_EQ(count(second.err(), "Usando a resposta guardada em "), 2u);
}
