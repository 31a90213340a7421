// Whole runs: the windows in order, their status lines, the results text, the
// temporary file's life, failures and cancellation.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "net/curl_client.h"
#include "query/errors.h"
#include "query/run.h"
#include "tests/support/accumulator.h"
#include "tests/support/files.h"
#include "tests/support/recording_run.h"
#include "tests/support/run_fixture.h"
#include "tests/support/scripted_server.h"
#include "tests/support/temp_content.h"
#include "tests/support/worked_example.h"

namespace fs = std::filesystem;
using solmara::HttpResponse;
using solmara::Instant;
using solmara::Outcome;
using solmara::PreparedPeriod;
using solmara::QueryRun;
using solmara::Refusal;

namespace {

using testing_support::at;

using testing_support::readFile;

using testing_support::answered;
using testing_support::FakeHttp;
using testing_support::FileRun;

using RunTest = testing_support::RunFixture;

}  // namespace

TEST_F(RunTest, ThreeDayRunAgainstAServerGivesTheExactLinesResultsAndRequests) {
    testing_support::ScriptedServer server([&](std::size_t n, const std::string&) {
        return testing_support::ok(testing_support::kExampleBodies[n % 3]);
    });
    solmara::CurlHttpClient http;
    PreparedPeriod period = prepare(at(2015, 3, 1, 0), at(2015, 3, 3, 23));
    FileRun run(http, period);
    auto& sink = run.sink;
    const std::string query =
        "http://" + server.host() + "/api/consulta_automatica/index.php?msg=metar&local=SBGR,SBGL";

    const auto summary = run.run(query, {});

    EXPECT_EQ(summary.windows, 3u);
    EXPECT_EQ(summary.failed, 0u);
    EXPECT_FALSE(summary.cancelled);
    EXPECT_EQ(sink.lines, (std::vector<std::string>{
                              "Obtendo dados de 2015030100 até 2015030200",
                              "Aguarde...",
                              "Adicionando 2 linhas ao resultado.",
                              "Obtendo dados de 2015030201 até 2015030301",
                              "Aguarde...",
                              "Adicionando 1 linhas ao resultado.",
                              "Obtendo dados de 2015030302 até 2015030323",
                              "Aguarde...",
                              "Adicionando 0 linhas ao resultado.",
                              "Processo concluído!",
                          }));
    const std::string& expected = testing_support::kExampleResults;
    EXPECT_EQ(run.results(), expected);
    EXPECT_EQ(sink.view, expected);
    EXPECT_EQ(sink.started,
              (std::vector<std::pair<std::size_t, std::size_t>>{{1, 3}, {2, 3}, {3, 3}}));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    const char* ranges[] = {"data_ini=2015030100&data_fim=2015030200",
                            "data_ini=2015030201&data_fim=2015030301",
                            "data_ini=2015030302&data_fim=2015030323"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(requests[i], "GET /api/consulta_automatica/index.php?msg=metar&local=SBGR,SBGL&" +
                                   std::string(ranges[i]) + " HTTP/1.0\r\nHost: " + server.host() +
                                   "\r\nKeep-Alive: 30\r\nConnection: keep-alive\r\n"
                                   "User-Agent: Mozilla/4.0 (compatible; Synapse)\r\n\r\n");
    }
    EXPECT_FALSE(fs::exists(temp()));
}

TEST_F(RunTest, FailedWindowsAreReportedAndNotMergedAndTheFileKeepsTheLastAnswer) {
    struct Case {
        const char* name;
        HttpResponse failure;
        std::string line;
    };
    const Case cases[] = {
        {"404", answered(404, "not found="), "HTTP 404"},
        {"302", answered(302, ""), "HTTP 302"},
        {"real 500", answered(500, "oops="), "HTTP 500"},
        {"unreachable", {.outcome = Outcome::Unreachable, .status = 500}, "servidor inacessível"},
        {"no response", {.outcome = Outcome::NoResponse}, "sem resposta do servidor"},
        {"unreadable header",
         {.outcome = Outcome::Invalid, .status = 200},
         "resposta inválida do servidor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttp http;
        http.answers = {answered(200, "A="), c.failure, answered(199, "C=")};
        std::vector<std::string> fileAtGet;
        http.onGet = [&](std::size_t) { fileAtGet.push_back(readFile(temp())); };
        PreparedPeriod period = prepare(at(2015, 3, 1, 0), at(2015, 3, 3, 23));
        FileRun run(http, period);
        auto& sink = run.sink;

        const auto summary = run.run("U?msg=metar&local=SBGR", {});

        EXPECT_EQ(summary.failed, 1u);
        EXPECT_EQ(run.results(), "A=\rC=");
        EXPECT_EQ(fileAtGet, (std::vector<std::string>{"", "A=", "A="}));
        ASSERT_EQ(sink.lines.size(), 11u);
        EXPECT_EQ(sink.lines[5],
                  "Falha ao obter dados de 2015030201 até 2015030301: " + c.line + ".");
        EXPECT_EQ(sink.lines[9], "Atenção: 1 de 3 janelas não foram obtidas.");
        EXPECT_EQ(sink.lines[10], "Processo concluído!");
        EXPECT_FALSE(fs::exists(temp()));
    }
}

TEST_F(RunTest, StaleFileOfAnInterruptedRunIsEmptiedFirstAndRemovedAtTheEnd) {
    std::ofstream(temp()) << "left over from a crashed run";
    FakeHttp http;
    http.answers = {answered(404, "")};
    std::string atFirstGet = "not called";
    http.onGet = [&](std::size_t) { atFirstGet = readFile(temp()); };
    PreparedPeriod period = prepare(at(2015, 3, 1, 0), at(2015, 3, 1, 0));
    FileRun run(http, period);
    run.run("U", {});
    EXPECT_EQ(atFirstGet, "");
    EXPECT_FALSE(fs::exists(temp()));
}

TEST_F(RunTest, PeriodChecksRefuseBeforeTheFileIsTouched) {
    // Start later than end: refused, nothing created.
    auto r = solmara::preparePeriod(at(2015, 3, 1, 1), at(2015, 3, 1, 0), dir);
    ASSERT_TRUE(std::holds_alternative<Refusal>(r));
    EXPECT_EQ(std::get<Refusal>(r).message,
              "Início do período é maior que o final do período para se realizar a consulta.");
    EXPECT_FALSE(fs::exists(temp()));

    // Another run holds the folder: refused, its file left as it is.
    PreparedPeriod first = prepare(at(2015, 3, 1, 0), at(2015, 3, 1, 0));
    testing_support::storeWhole(first.temp, "first run's answer");
    auto second = solmara::preparePeriod(at(2015, 3, 1, 0), at(2015, 3, 1, 0), dir);
    ASSERT_TRUE(std::holds_alternative<Refusal>(second));
    EXPECT_EQ(std::get<Refusal>(second).message, "Outra consulta em andamento nesta pasta.");
    EXPECT_EQ(readFile(temp()), "first run's answer");
}

TEST_F(RunTest, PlantedLinkOrFolderUnderTheFileNameIsAnErrorAndTouchesNothing) {
    const fs::path target = dir / "precious.txt";
    std::ofstream(target) << "keep me";
    fs::create_symlink(target, temp());
    try {
        (void)solmara::preparePeriod(at(2015, 3, 1, 0), at(2015, 3, 1, 0), dir);
        ADD_FAILURE() << "a link was followed";
    } catch (const solmara::RunError& e) {
        EXPECT_STREQ(e.what(), "Unable to create file \"apiSolmaraFileTMP.txt\"");
    }
    EXPECT_EQ(readFile(target), "keep me");
    EXPECT_TRUE(fs::is_symlink(temp()));

    fs::remove(temp());
    fs::create_directory(temp());
    EXPECT_THROW((void)solmara::preparePeriod(at(2015, 3, 1, 0), at(2015, 3, 1, 0), dir),
                 solmara::RunError);
    EXPECT_TRUE(fs::is_directory(temp()));
}

TEST_F(RunTest, CancelDuringADownloadEndsTheRunAndRemovesTheFile) {
    FakeHttp http;
    std::stop_source stop;
    http.answers = {answered(200, "A="),
                    {.outcome = Outcome::Cancelled, .status = 0, .body = "half"}};
    http.onGet = [&](std::size_t n) {
        if (n == 1) stop.request_stop();
    };
    PreparedPeriod period = prepare(at(2015, 3, 1, 0), at(2015, 3, 4, 0));
    FileRun run(http, period);
    auto& sink = run.sink;

    const auto summary = run.run("U", stop.get_token());

    EXPECT_TRUE(summary.cancelled);
    EXPECT_EQ(http.urls.size(), 2u);
    EXPECT_EQ(run.results(), "\rA=");
    EXPECT_EQ(sink.lines.back(), "Consulta cancelada.");
    EXPECT_EQ(std::count(sink.lines.begin(), sink.lines.end(), "Processo concluído!"), 0);
    EXPECT_FALSE(fs::exists(temp()));
}

TEST_F(RunTest, StopRequestedBeforeTheRunFetchesNothing) {
    FakeHttp http;
    std::stop_source stop;
    stop.request_stop();
    PreparedPeriod period = prepare(at(2015, 3, 1, 0), at(2015, 3, 4, 0));
    FileRun run(http, period);
    auto& sink = run.sink;
    EXPECT_TRUE(run.run("U", stop.get_token()).cancelled);
    EXPECT_TRUE(http.urls.empty());
    EXPECT_EQ(sink.lines, std::vector<std::string>{"Consulta cancelada."});
}

TEST_F(RunTest, StoringAShorterAnswerLeavesExactlyItsBytes) {
    PreparedPeriod p = prepare(at(2015, 3, 1, 0), at(2015, 3, 1, 0));
    testing_support::storeWhole(p.temp, "a much longer first answer=\r\n");
    testing_support::storeWhole(p.temp, std::string("b\0=", 3));
    EXPECT_EQ(readFile(temp()), std::string("b\0=", 3));
    testing_support::storeWhole(p.temp, "");
    EXPECT_EQ(readFile(temp()), "");
}

TEST_F(RunTest, AnswerOverTheLimitFailsItsWindowAndNothingOfItIsMerged) {
    FakeHttp http;
    http.pieces = 8;  // most of it reaches the file before the limit is passed
    const std::string big = std::string((1 << 20) + 1, 'M');
    const std::string exact = std::string((1 << 20) - 1, 'E') + "=";
    http.answers = {answered(200, "A="), answered(200, big), answered(200, exact)};
    std::vector<std::size_t> fileAtGet;
    http.onGet = [&](std::size_t) { fileAtGet.push_back(fs::file_size(temp())); };
    PreparedPeriod period = prepare(at(2015, 3, 1, 0), at(2015, 3, 3, 23));
    FileRun run(http, period, {.windowLimitMb = 1, .attempts = 1});

    const auto summary = run.run("U");

    EXPECT_EQ(summary.failed, 1u);
    EXPECT_EQ(run.results(), "A=\r" + exact);
    EXPECT_EQ(fileAtGet, (std::vector<std::size_t>{0, 2, 0}));  // the cut-off answer emptied
    EXPECT_EQ(run.sink.lines[5],
              "Falha ao obter dados de 2015030201 até 2015030301: resposta maior que 1 MB.");
    EXPECT_EQ(run.sink.lines[8], "Adicionando 1 linhas ao resultado.");
}

TEST_F(RunTest, BodyInPiecesMergesLikeTheWholeBody) {
    const std::string body = "METAR SBGR=   \r\nSOLMARA  TAF SBGL 011200Z=\n\n   ";
    for (const std::size_t pieces : {1u, 3u, 7u, 40u}) {
        SCOPED_TRACE(pieces);
        FakeHttp http;
        http.pieces = pieces;
        http.answers = {answered(200, body), answered(200, "   "), answered(200, body)};
        PreparedPeriod period = prepare(at(2015, 3, 1, 0), at(2015, 3, 3, 23));
        FileRun run(http, period);
        run.run("U");
        solmara::Accumulator whole;
        for (const auto& a : http.answers) whole.mergeBody(a.body);
        EXPECT_EQ(run.results(), whole.text());
    }
}

TEST_F(RunTest, HardLinkOrFifoUnderTheFileNameIsRefusedAndTheOtherFileUntouched) {
    const fs::path other = dir / "other.txt";
    std::ofstream(other) << "someone else's";
    fs::create_hard_link(other, temp());
    EXPECT_THROW((void)solmara::preparePeriod(at(2015, 3, 1, 0), at(2015, 3, 1, 0), dir),
                 solmara::RunError);
    EXPECT_EQ(readFile(other), "someone else's");
    fs::remove(temp());

    ASSERT_EQ(::mkfifo(temp().c_str(), 0600), 0);
    try {
        (void)solmara::preparePeriod(at(2015, 3, 1, 0), at(2015, 3, 1, 0), dir);
        ADD_FAILURE() << "a FIFO was taken for the temporary file";
    } catch (const solmara::RunError& e) {
        EXPECT_STREQ(e.what(), "Unable to create file \"apiSolmaraFileTMP.txt\"");
    }
    EXPECT_TRUE(fs::is_fifo(temp()));
}
