// Another attempt after a transient failure, and windows fetched in
// parallel: runs against the scripted server, their pauses taken by a
// stand-in that takes no time and records what it was asked.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>

#include "net/curl_client.h"
#include "query/errors.h"
#include "query/run.h"
#include "tests/support/recording_run.h"
#include "tests/support/run_fixture.h"
#include "tests/support/scripted_server.h"
#include "tests/support/window_script.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using solmara::PreparedPeriod;
using testing_support::FileRun;
using testing_support::Script;
using testing_support::ScriptedServer;
using testing_support::Step;

namespace {

using testing_support::at;

class RetryTest : public testing_support::RunFixture {
  protected:
    // One window, 2015-03-01 00 h.
    PreparedPeriod oneWindow() { return prepare(at(2015, 3, 1, 0), at(2015, 3, 1, 0)); }
    // Seven windows, 2015030100 to 2015030706.
    PreparedPeriod sevenWindows() { return prepare(at(2015, 3, 1, 0), at(2015, 3, 8, 0)); }

    std::string url(const ScriptedServer& s) const {
        return "http://" + s.host() + "/api/consulta_automatica/index.php?msg=metar&local=SBGR";
    }
};

const std::string kFetching = "Obtendo dados de 2015030100 até 2015030100";

// The client's wait limit where no silence is under test: far above what any
// scripted answer takes, so that a slow machine cannot turn an answer into a
// silence. Silences are given the short limit, which is what ends them.
constexpr auto kPatient = 20s;
constexpr auto kShortWait = 300ms;

}  // namespace

TEST_F(RetryTest, EachTransientFailureIsTriedAgainAndTheAnswerMergedOnce) {
    const struct {
        const char* kind;
        Script failure;
        std::chrono::milliseconds waitLimit = kPatient;
    } cases[] = {
        {"500", testing_support::answer("HTTP/1.0 500 Internal Server Error", "")},
        {"502", testing_support::answer("HTTP/1.0 502 Bad Gateway", "")},
        {"503", testing_support::busy()},
        {"504", testing_support::answer("HTTP/1.0 504 Gateway Timeout", "")},
        {"reset before any byte", testing_support::resetFirst()},
        {"closed without a byte", {Step{""}}},
        {"silent past the wait limit", {testing_support::silenceUntilHangUp()}, kShortWait},
        {"body cut short by the close", testing_support::cutBody()},
        {"body cut short by a reset",
         {Step{"HTTP/1.0 200 OK\r\nContent-Length: 999\r\n\r\nMETAR PART", 10ms, 1, true}}},
        {"body cut short by silence",
         {Step{"HTTP/1.0 200 OK\r\n\r\nMETAR PART"}, testing_support::silenceUntilHangUp()},
         kShortWait},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ScriptedServer server(testing_support::byWindow({{"2015030100", {c.failure}}}));
        solmara::CurlHttpClient http(c.waitLimit);
        PreparedPeriod period = oneWindow();
        FileRun run(http, period, {.attempts = 3});

        const auto summary = run.run(url(server));

        EXPECT_EQ(summary.failed, 0u);
        EXPECT_EQ(server.requests().size(), 2u);
        EXPECT_EQ(run.sink.lines,
                  (std::vector<std::string>{
                      kFetching, "Aguarde...",
                      "Nova tentativa (2 de 3) de 2015030100 até 2015030100 em 1 s.", "Aguarde...",
                      "Adicionando 1 linhas ao resultado.", "Processo concluído!"}));
        EXPECT_EQ(run.results(), "\rMETAR 2015030100=");
        EXPECT_EQ(run.pauses.asked, std::vector<std::chrono::milliseconds>{1s});
    }
}

TEST_F(RetryTest, AnswersThatWouldComeAgainAreNotRetriedAndTheLastFailureIsReportedAsToday) {
    const struct {
        const char* kind;
        Script failure;
        std::size_t requests;
        std::string reason;
    } cases[] = {
        {"404", testing_support::notFound(), 1, "HTTP 404"},
        {"400", testing_support::answer("HTTP/1.0 400 Bad Request", ""), 1, "HTTP 400"},
        {"unreadable header",
         {Step{"HTTP/1.0 200 OK\r\nX-Big: " + std::string(1 << 20, 'a') + "\r\n\r\nA="}},
         1,
         "resposta inválida do servidor"},
        {"503 every time", testing_support::busy(), 4, "HTTP 503"},
        // Answers that did not arrive whole, or cannot be taken as they came:
        // the window gets none of their bytes.
        {"cut short every time", testing_support::cutBody(), 4,
         "resposta incompleta (recebidos 10 de 999 bytes)"},
        {"a chunk size not hexadecimal",
         {Step{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nA=\r\nZZZ\r\n"}},
         1,
         "resposta inválida do servidor"},
        {"two lengths that differ",
         {Step{"HTTP/1.0 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nA="}},
         1,
         "resposta inválida do servidor"},
        {"gzip never asked for",
         testing_support::answer("HTTP/1.0 200 OK", "A=", "Content-Encoding: gzip\r\n"), 1,
         "resposta em codificação não pedida (gzip)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ScriptedServer server([&](std::size_t, const std::string&) { return c.failure; });
        solmara::CurlHttpClient http(kPatient);
        PreparedPeriod period = oneWindow();
        FileRun run(http, period, {.attempts = 4});

        EXPECT_EQ(run.run(url(server)).failed, 1u);

        EXPECT_EQ(server.requests().size(), c.requests);
        EXPECT_EQ(run.pauses.asked.size(), c.requests - 1);
        EXPECT_EQ(run.sink.lines[run.sink.lines.size() - 3],
                  "Falha ao obter dados de 2015030100 até 2015030100: " + c.reason + ".");
        EXPECT_EQ(run.results(), "");
    }
    // The pauses grow, and each retry says which attempt it is.
    ScriptedServer server([](std::size_t, const std::string&) { return testing_support::busy(); });
    solmara::CurlHttpClient http(kPatient);
    PreparedPeriod period = oneWindow();
    FileRun run(http, period, {.attempts = 4});
    run.run(url(server));
    EXPECT_EQ(run.pauses.asked, (std::vector<std::chrono::milliseconds>{1s, 2s, 4s}));
    EXPECT_EQ(run.sink.lines[6], "Nova tentativa (4 de 4) de 2015030100 até 2015030100 em 4 s.");
    EXPECT_EQ(solmara::retryPause(12), solmara::kMaxPause);

    // A server nobody answers for: as many attempts, then as today.
    const int closedPort = testing_support::closedPort();
    PreparedPeriod alone = oneWindow();
    FileRun refused(http, alone, {.attempts = 2});
    EXPECT_EQ(refused.run("http://127.0.0.1:" + std::to_string(closedPort) + "/x?a=1").failed, 1u);
    EXPECT_EQ(refused.pauses.asked.size(), 1u);
    EXPECT_EQ(
        refused.sink.lines[4],
        "Falha ao obter dados de 2015030100 até 2015030100: servidor inacessível (127.0.0.1:" +
            std::to_string(closedPort) + ": conexão recusada).");
}

TEST_F(RetryTest, CancelDuringAPauseEndsTheRunAtOnce) {
    ScriptedServer server(testing_support::byWindow({{"2015030100", {testing_support::busy()}}}));
    solmara::CurlHttpClient http(kPatient);
    PreparedPeriod period = sevenWindows();
    FileRun run(http, period, {.attempts = 3});
    std::stop_source stop;
    run.pauses.during = [&] { stop.request_stop(); };

    const auto summary = run.run(url(server), stop.get_token());

    EXPECT_TRUE(summary.cancelled);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(run.sink.lines.back(), "Consulta cancelada.");
    EXPECT_EQ(run.sink.lines[run.sink.lines.size() - 2],
              "Nova tentativa (2 de 3) de 2015030100 até 2015030200 em 1 s.");
    EXPECT_EQ(run.results(), "");
    EXPECT_FALSE(fs::exists(temp()));

    // The real pause: an hour that a stop request ends at once.
    std::stop_source other;
    auto paused = std::async(std::launch::async, [&] {
        return solmara::pauseUnlessStopped(std::chrono::hours(1), other.get_token());
    });
    other.request_stop();
    ASSERT_EQ(paused.wait_for(10s), std::future_status::ready) << "the pause ignored the stop";
    EXPECT_FALSE(paused.get());
    EXPECT_TRUE(solmara::pauseUnlessStopped(1ms, {}));
}

TEST_F(RetryTest, ParallelRunTellsExactlyWhatARunOneWindowAtATimeTells) {
    using namespace testing_support;
    // Failures of every kind, one window that never succeeds, one that is
    // refused for good, and answers whose messages run across their lines.
    const WindowPlan plan = {
        {"2015030201", {busy()}},
        {"2015030302", {notFound()}},
        {"2015030403", {cutBody(), resetFirst()}},
        {"2015030504", {busy(), busy(), busy()}},
        {"2015030605", {resetFirst()}},
    };
    struct Told {
        std::vector<std::string> lines, requests;
        std::string results;
        std::vector<std::pair<std::size_t, std::size_t>> started;
        std::size_t failed;
    };
    const auto runWith = [&](unsigned parallel) {
        ScriptedServer server(byWindow(plan, "SPECI SBGR\r\n 1200Z="));
        solmara::CurlHttpClient http(kPatient);
        PreparedPeriod period = sevenWindows();
        FileRun run(http, period, {.attempts = 3, .parallel = parallel});
        const auto summary = run.run(url(server));
        Told told{run.sink.lines, server.requests(), run.results(), run.sink.started,
                  summary.failed};
        // Each run has a server of its own, on a port of its own.
        for (std::string& r : told.requests) {
            const auto host = r.find(server.host());
            if (host != std::string::npos) r.replace(host, server.host().size(), "HOST");
        }
        std::sort(told.requests.begin(), told.requests.end());
        return told;
    };
    const Told one = runWith(1);
    const Told four = runWith(4);
    EXPECT_EQ(one.failed, 2u);
    EXPECT_EQ(four.failed, one.failed);
    EXPECT_EQ(four.lines, one.lines);
    EXPECT_EQ(four.results, one.results);
    EXPECT_EQ(four.started, one.started);
    EXPECT_EQ(four.requests, one.requests);
    EXPECT_EQ(one.requests.size(), 7u + 1 + 2 + 2 + 1);
}

namespace {

// Answers by window, each as soon as asked, except (when `gate` is set) the
// first window's: it waits until every other window has been asked for, so
// they are all in before it.
class FirstWindowLast final : public solmara::HttpClient {
  public:
    FirstWindowLast(std::size_t windows, bool gate) : windows_(gate ? windows : 0) {}
    solmara::HttpResponse get(const std::string& url, std::stop_token,
                              solmara::BodySink& body) override {
        const std::string window = testing_support::requestedWindow(url);
        std::unique_lock lock(mutex_);
        asked_.push_back(window);
        changed_.notify_all();
        if (window == "2015030100" && windows_ > 0)
            gateHeld_ = changed_.wait_for(lock, 10s, [&] { return asked_.size() >= windows_; });
        lock.unlock();
        body.take(window + "=\r\n");
        return {.outcome = solmara::Outcome::Answered, .status = 200};
    }
    bool gateHeld() const { return gateHeld_; }

  private:
    std::size_t windows_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> asked_;
    bool gateHeld_ = false;
};

}  // namespace

TEST_F(RetryTest, WindowsThatArriveEarlyWaitForTheirTurn) {
    // Four windows in flight at once, the first of them arriving last.
    const auto runWith = [&](unsigned parallel) {
        PreparedPeriod period = prepare(at(2015, 3, 1, 0), at(2015, 3, 4, 23));
        EXPECT_EQ(period.windows.size(), 4u);
        FirstWindowLast http(period.windows.size(), parallel > 1);
        FileRun run(http, period, {.attempts = 1, .parallel = parallel});
        run.run("http://127.0.0.1:1/x?a=1");
        if (parallel > 1) {
            EXPECT_TRUE(http.gateHeld()) << "the windows were not in flight together";
        }
        return std::pair(run.sink.lines, run.results());
    };
    const auto [lines, results] = runWith(4);
    EXPECT_EQ(results, "2015030100=\r2015030201=\r2015030302=\r2015030403=");
    EXPECT_EQ(std::pair(lines, results), runWith(1));
}

TEST_F(RetryTest, ErrorOfTheStoreEndsAParallelRunWithItsFetchersStopped) {
    // The store fails on the second window while later ones are in flight
    // or held: the error reaches the caller, and what was merged stays.
    PreparedPeriod period = sevenWindows();
    FirstWindowLast http(period.windows.size(), false);
    testing_support::RecordingSink sink;
    solmara::ResultMerger merger(sink);
    solmara::FileStore file(period.temp, merger);
    testing_support::FullAt store(file, 1);
    solmara::QueryRun run(http, sink, store, {.attempts = 1, .parallel = 4});
    EXPECT_THROW(run.run("http://127.0.0.1:1/x?a=1", period.windows, {}), solmara::RunError);
    EXPECT_EQ(sink.view, "\r2015030100=");
}
