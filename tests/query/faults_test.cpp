// Faults from outside: a server that breaks off or never stops, a full disk.
// What must survive each is said in the test.

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "curl_client.h"
#include "errors.h"
#include "run.h"
#include "scripted_server.h"
#include "small_disk.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using solmara::Outcome;
using testing_support::Script;
using testing_support::ScriptedServer;
using testing_support::Step;

namespace {

struct Lines : solmara::RunSink {
    std::vector<std::string> lines;
    void status(std::string_view l) override { lines.emplace_back(l); }
    void merged(const solmara::Merge&) override {}
};

solmara::Instant at(int y, int m, int d, int h) {
    return *solmara::Instant::fromCivil(y, m, d, h);
}

}  // namespace

TEST(Faults, ConnectionResetMidBodyKeepsWhatArrived) {
    ScriptedServer server([](std::size_t, const std::string&) {
        Step s{"HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\npart", 100ms};
        s.reset = true;
        return Script{s};
    });
    solmara::CurlHttpClient http(2s);
    const auto r = http.get("http://" + server.host() + "/x", {});
    EXPECT_EQ(r.outcome, Outcome::Answered);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "part");
}

TEST(Faults, EndlessBodyStopsOnCancelWithMemoryBoundedByWhatArrived) {
    ScriptedServer server([](std::size_t, const std::string&) {
        return Script{Step{"HTTP/1.0 200 OK\r\n\r\n"},
                      Step{std::string(64 * 1024, 'x'), 1ms, 4000}};
    });
    solmara::CurlHttpClient http(2s);
    std::stop_source stop;
    std::jthread canceller([&] {
        std::this_thread::sleep_for(500ms);
        stop.request_stop();
    });
    const auto r = http.get("http://" + server.host() + "/x", stop.get_token());
    EXPECT_EQ(r.outcome, Outcome::Cancelled);
    EXPECT_GT(r.body.size(), 0u);
    EXPECT_LT(r.body.size(), 4000u * 64 * 1024);
}

TEST(Faults, FullDiskEndsTheRunWithAStreamWriteErrorAndKeepsTheMerges) {
    testing_support::SmallDisk disk("run", "16k");
    if (!disk.available()) GTEST_SKIP() << "mounting a small tmpfs needs root";
    const std::string big(64 * 1024, 'M');
    ScriptedServer server([&](std::size_t n, const std::string&) {
        return testing_support::ok(n == 0 ? std::string("A=") : big);
    });
    solmara::CurlHttpClient http;
    Lines sink;
    solmara::QueryRun run(http, sink);
    auto prepared = solmara::preparePeriod(at(2015, 3, 1, 0), at(2015, 3, 3, 23), disk.path());
    auto& period = std::get<solmara::PreparedPeriod>(prepared);
    try {
        run.run("http://" + server.host() + "/q?msg=metar", period, {});
        ADD_FAILURE() << "a full disk went unnoticed";
    } catch (const solmara::RunError& e) {
        EXPECT_STREQ(e.what(), "Stream write error");
    }
    EXPECT_EQ(run.results(), "\rA=");
    EXPECT_EQ(sink.lines.back(), "Aguarde...");  // no "Processo concluído!"
    EXPECT_TRUE(fs::exists(disk.path() / solmara::kTempFileName));
}
