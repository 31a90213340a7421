// Faults from outside: a server that breaks off or never stops, a full disk.
// What must survive each is said in the test.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "net/curl_client.h"
#include "query/compose.h"
#include "query/errors.h"
#include "query/run.h"
#include "tests/support/collect.h"
#include "tests/support/files.h"
#include "tests/support/recording_run.h"
#include "tests/support/run_fixture.h"
#include "tests/support/scripted_server.h"
#include "tests/support/small_disk.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using solmara::Outcome;
using testing_support::at;
using testing_support::FullAt;
using testing_support::Script;
using testing_support::ScriptedServer;
using testing_support::Step;

TEST(Faults, ConnectionResetMidBodyLeavesTheAnswerIncomplete) {
    ScriptedServer server([](std::size_t, const std::string&) {
        Step s{"HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\npart", 100ms};
        s.reset = true;
        return Script{s};
    });
    solmara::CurlHttpClient http(2s);
    const auto r = testing_support::collect(http, "http://" + server.host() + "/x", {});
    EXPECT_EQ(r.outcome, Outcome::Incomplete);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "part");
    EXPECT_EQ(r.announced, 100000u);
}

namespace {

// Counts the body without keeping it, checks its bytes, and tells whoever
// waits that the first of them are in. Past `cap` bytes it ends the
// transfer, so that a cancel that is never noticed fails the test instead of
// hanging it on an endless body.
class ArrivalSink final : public solmara::BodySink {
  public:
    explicit ArrivalSink(std::size_t cap) : cap_(cap) {}
    bool take(std::string_view piece) override {
        std::lock_guard lock(mutex_);
        received_ += piece.size();
        if (piece.find_first_not_of('x') != std::string_view::npos) foreign_ = true;
        arrived_.notify_all();
        return received_ < cap_;
    }
    // False when nothing arrived within `limit`.
    bool waitForBytes(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, limit, [&] { return received_ > 0; });
    }
    std::size_t received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    bool foreign() {
        std::lock_guard lock(mutex_);
        return foreign_;
    }

  private:
    const std::size_t cap_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::size_t received_ = 0;
    bool foreign_ = false;
};

}  // namespace

TEST(Faults, EndlessBodyStopsOnCancelWithMemoryBoundedByWhatArrived) {
    // The body never ends on its own: only the cancel can end the transfer.
    ScriptedServer server([](std::size_t, const std::string&) {
        return Script{Step{"HTTP/1.0 200 OK\r\n\r\n"},
                      Step{std::string(64 * 1024, 'x'), 1ms, testing_support::kUntilHangUp}};
    });
    solmara::CurlHttpClient http(2s);
    std::stop_source stop;
    const std::size_t cap = 256u << 20;
    ArrivalSink sink(cap);
    std::jthread canceller([&] {
        EXPECT_TRUE(sink.waitForBytes(20s)) << "no body arrived";
        stop.request_stop();
    });
    const auto r = http.get("http://" + server.host() + "/x", stop.get_token(), sink);
    EXPECT_EQ(r.outcome, Outcome::Cancelled) << r.detail;
    EXPECT_GT(sink.received(), 0u);
    EXPECT_LT(sink.received(), cap) << "the cancel went unnoticed";
    EXPECT_FALSE(sink.foreign()) << "bytes other than the body's reached the sink";
}

TEST(Faults, FullDiskEndsTheRunWithAStreamWriteErrorAndKeepsTheMerges) {
    testing_support::SmallDisk disk("run", "16k");
    if (!disk.available()) GTEST_SKIP() << "mounting a small tmpfs needs root";
    const std::string big(64 * 1024, 'M');
    ScriptedServer server([&](std::size_t n, const std::string&) {
        return testing_support::ok(n == 0 ? std::string("A=") : big);
    });
    solmara::CurlHttpClient http;
    auto prepared = solmara::preparePeriod(at(2015, 3, 1, 0), at(2015, 3, 3, 23), disk.path());
    auto& period = std::get<solmara::PreparedPeriod>(prepared);
    testing_support::FileRun run(http, period);
    try {
        run.run("http://" + server.host() + "/q?msg=metar");
        ADD_FAILURE() << "a full disk went unnoticed";
    } catch (const solmara::RunError& e) {
        EXPECT_STREQ(e.what(), "Stream write error");
    }
    EXPECT_EQ(run.results(), "\rA=");
    EXPECT_EQ(run.sink.lines.back(), "Aguarde...");  // no "Processo concluído!"
    EXPECT_TRUE(fs::exists(disk.path() / solmara::kTempFileName));
}

TEST(Faults, StoreThatFailsMidRunEndsItAndKeepsTheMergesWithoutNeedingADisk) {
    testing_support::FakeHttp http;
    http.answers = {testing_support::answered(200, "A="), testing_support::answered(404, ""),
                    testing_support::answered(200, "B="), testing_support::answered(200, "C=")};
    const testing_support::TestFolder folder("full");
    const fs::path& dir = folder.path();
    auto prepared = solmara::preparePeriod(at(2015, 3, 1, 0), at(2015, 3, 4, 23), dir);
    auto& period = std::get<solmara::PreparedPeriod>(prepared);
    testing_support::RecordingSink sink;
    solmara::ResultMerger merger(sink);
    solmara::FileStore file(period.temp, merger);
    FullAt store(file, 1);  // the 404 counts for nothing, so B= is the one refused
    solmara::QueryRun run(http, sink, store);
    try {
        run.run("U", period.windows, {});
        ADD_FAILURE() << "the failing store went unnoticed";
    } catch (const solmara::RunError& e) {
        EXPECT_STREQ(e.what(), "Stream write error");
    }
    EXPECT_EQ(sink.view, "\rA=");
    EXPECT_EQ(http.urls.size(), 3u);
    EXPECT_EQ(sink.lines.back(), "Aguarde...");
}

TEST(Faults, LocalitiesOfEveryByteValueTravelEncodedAndArriveWhole) {
    // 100 KB cycling through all 256 byte values: NULs, line breaks, blanks,
    // bytes that are not UTF-8.
    std::string localities;
    for (std::size_t i = 0; i < 100 * 1024; ++i) localities += static_cast<char>(i % 256);
    solmara::Selections s;
    s.localidade = {false, false, false, true};
    s.localidades = localities;
    ScriptedServer server(
        [](std::size_t, const std::string&) { return testing_support::ok("A="); });
    const auto query = std::get<solmara::Query>(compose(s, solmara::Settings{server.host(), "x"}));
    solmara::CurlHttpClient http;
    const auto r = testing_support::collect(http, query.url, {});
    ASSERT_EQ(r.outcome, Outcome::Answered) << r.detail;

    const std::string request = server.requests().at(0);
    const std::string line = request.substr(0, request.find("\r\n"));
    ASSERT_EQ(std::count(line.begin(), line.end(), ' '), 2);
    const auto from = line.find("&local=") + 7;
    const std::string encoded = line.substr(from, line.rfind(' ') - from);
    std::string decoded;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%' && i + 2 < encoded.size()) {
            decoded += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += encoded[i];
        }
    }
    EXPECT_TRUE(decoded == localities) << "the localities changed on the way";
    // The one request line is the only thing the localities could have become.
    EXPECT_NE(request.find("\r\nHost: " + server.host() + "\r\n"), std::string::npos);
}

TEST(Faults, YearLongRunFetchesEveryWindowOnceInOrderAndOneFailureIsExactlyThatWindow) {
    ScriptedServer server([](std::size_t n, const std::string&) {
        if (n == 200) return testing_support::answer("HTTP/1.0 500 Internal", "");
        return testing_support::ok("W" + std::to_string(n) + "=\r\n");
    });
    solmara::CurlHttpClient http;
    const testing_support::TestFolder folder("year");
    const fs::path& dir = folder.path();
    auto prepared = solmara::preparePeriod(at(2015, 1, 1, 0), at(2015, 12, 30, 13), dir);
    auto& period = std::get<solmara::PreparedPeriod>(prepared);
    ASSERT_EQ(period.windows.size(), 350u);
    testing_support::FileRun run(http, period);
    auto& sink = run.sink;

    const auto summary = run.run("http://" + server.host() + "/q?msg=metar");

    EXPECT_EQ(summary.failed, 1u);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 350u);
    std::string expected;
    for (std::size_t i = 0; i < 350; ++i) {
        const auto& w = period.windows[i];
        EXPECT_NE(requests[i].find("&data_ini=" + w.start.stamp() + "&data_fim=" + w.end.stamp() +
                                   " HTTP/1.0\r\n"),
                  std::string::npos)
            << i;
        if (i == 200) continue;
        if (!expected.empty()) expected += '\r';
        expected += "W" + std::to_string(i) + "=";
    }
    EXPECT_EQ(run.results(), expected);
    EXPECT_EQ(std::count(sink.lines.begin(), sink.lines.end(),
                         solmara::failureLine(period.windows[200],
                                              {.outcome = Outcome::Answered, .status = 500})),
              1);
    EXPECT_EQ(sink.lines.back(), "Processo concluído!");
}
