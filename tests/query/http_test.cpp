// The libcurl client against a scripted loopback server: the bytes on the
// wire, and how each kind of answer maps to an outcome and a status.

#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <thread>

#include "query/curl_client.h"
#include "tests/support/scripted_server.h"

using namespace std::chrono_literals;
using solmara::CurlHttpClient;
using solmara::Outcome;
using testing_support::Script;
using testing_support::ScriptedServer;
using testing_support::Step;

namespace {

std::string target(const ScriptedServer& s, std::string_view rest) {
    return "http://" + s.host() + std::string(rest);
}

}  // namespace

TEST(CurlHttpClient, SendsExactlyTheServiceRequest) {
    // With no proxy variable set, the request is the service's own.
    for (const char* v : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(v);
    ScriptedServer server([](std::size_t, const std::string&) { return testing_support::ok("x"); });
    CurlHttpClient http;
    const auto r =
        http.get(target(server,
                        "/api/consulta_automatica/index.php?msg=metar,taf&local=SBGR,SBSP"
                        "&data_ini=2015030100&data_fim=2015030200"),
                 {});
    ASSERT_EQ(r.outcome, Outcome::Answered) << r.detail;
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0],
              "GET /api/consulta_automatica/index.php?msg=metar,taf&local=SBGR,SBSP"
              "&data_ini=2015030100&data_fim=2015030200 HTTP/1.0\r\n"
              "Host: " +
                  server.host() +
                  "\r\n"
                  "Keep-Alive: 30\r\n"
                  "Connection: keep-alive\r\n"
                  "User-Agent: Mozilla/4.0 (compatible; Synapse)\r\n"
                  "\r\n");
}

TEST(CurlHttpClient, HostHeaderCarriesOnlyAPortOtherThan80) {
    EXPECT_EQ(solmara::hostHeader("http://a.example/x"), "a.example");
    EXPECT_EQ(solmara::hostHeader("http://a.example:80/x"), "a.example");
    EXPECT_EQ(solmara::hostHeader("http://a.example:8080/x"), "a.example:8080");
    EXPECT_EQ(solmara::hostHeader("http://[::1]:8080/x"), "[::1]:8080");
    EXPECT_EQ(solmara::hostHeader("http://[::1]/x"), "[::1]");
}

TEST(CurlHttpClient, MapsEachAnswerToItsOutcome) {
    struct Case {
        const char* name;
        Script script;
        Outcome outcome;
        long status;
        std::string body;
        bool cutShort = false;
    };
    const std::string chunked =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
        "5\r\nMETAR\r\n6\r\n SBGR=\r\n0\r\n\r\n";
    const Case cases[] = {
        {"200 with length", testing_support::ok("A=\r\n"), Outcome::Answered, 200, "A=\r\n"},
        // HTTP gives a 1xx answer no body; libcurl reads what follows as
        // headers of a final answer that never comes, so only the code stays,
        // of an answer cut short.
        {"199 is a final answer", testing_support::answer("HTTP/1.0 199 Odd", "abc"),
         Outcome::Answered, 199, "", true},
        {"201 empty", testing_support::answer("HTTP/1.0 201 Created", ""), Outcome::Answered, 201,
         ""},
        {"204", {Step{"HTTP/1.0 204 No Content\r\n\r\n"}}, Outcome::Answered, 204, ""},
        // The body of an answer that is not kept is not read.
        {"404", testing_support::answer("HTTP/1.0 404 Not Found", "nope"), Outcome::Answered, 404,
         ""},
        {"500", testing_support::answer("HTTP/1.0 500 Oops", "err"), Outcome::Answered, 500, ""},
        {"302 is not followed",
         testing_support::answer("HTTP/1.0 302 Found", "", "Location: http://127.0.0.1:1/\r\n"),
         Outcome::Answered, 302, ""},
        {"chunked is decoded", {Step{chunked}}, Outcome::Answered, 200, "METAR SBGR="},
        {"no length, read to close",
         {Step{"HTTP/1.0 200 OK\r\n\r\nall of it"}},
         Outcome::Answered,
         200,
         "all of it"},
        {"100 Continue skipped",
         {Step{"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"}},
         Outcome::Answered,
         200,
         "ok"},
        {"length longer than sent",
         {Step{"HTTP/1.0 200 OK\r\nContent-Length: 999999\r\n\r\npart"}},
         Outcome::Answered,
         200,
         "part",
         true},
        {"reset in the body",
         {Step{"HTTP/1.0 200 OK\r\nContent-Length: 999999\r\n\r\npart", 50ms, 1, true}},
         Outcome::Answered,
         200,
         "part",
         true},
        {"reset before any byte", {Step{"", 50ms, 1, true}}, Outcome::NoResponse, 0, ""},
        {"close before any line", {Step{""}}, Outcome::NoResponse, 0, ""},
        {"first line not HTTP", {Step{"hello there\r\n\r\n"}}, Outcome::NoResponse, 0, ""},
        {"a header line libcurl cannot take",
         {Step{"HTTP/1.0 200 OK\r\nX-Big: " + std::string(1 << 20, 'a') +
               "\r\nContent-Length: 2\r\n\r\nA="}},
         Outcome::Invalid,
         200,
         ""},
        {"a header line libcurl cannot take after 100 Continue",
         {Step{"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.0 200 OK\r\nX-Big: " +
               std::string(1 << 20, 'a') + "\r\n\r\nA="}},
         Outcome::Invalid,
         200,
         ""},
        {"a break in the headers keeps the code",
         {Step{"HTTP/1.0 200 OK\r\nContent-Ty"}},
         Outcome::Answered,
         200,
         "",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server([&](std::size_t, const std::string&) { return c.script; });
        CurlHttpClient http;
        const auto r = http.get(target(server, "/p?q=1"), {});
        EXPECT_EQ(r.outcome, c.outcome) << r.detail;
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, c.body);
        EXPECT_EQ(r.cutShort, c.cutShort);
        // What a retry may mend, and what it would only get again.
        EXPECT_EQ(solmara::isTransient(r),
                  c.cutShort || c.outcome == Outcome::NoResponse || c.status == 500);
    }
}

TEST(CurlHttpClient, StatusesFrom100To299AreSuccess) {
    for (const auto& [status, success] : {std::pair{199, true},
                                          {200, true},
                                          {201, true},
                                          {204, true},
                                          {299, true},
                                          {300, false},
                                          {301, false},
                                          {302, false},
                                          {304, false},
                                          {404, false},
                                          {500, false}}) {
        solmara::HttpResponse r;
        r.outcome = Outcome::Answered;
        r.status = status;
        EXPECT_EQ(solmara::isSuccess(r), success) << status;
    }
    solmara::HttpResponse unreachable{Outcome::Unreachable, 500, {}, {}};
    EXPECT_FALSE(solmara::isSuccess(unreachable));
}

TEST(CurlHttpClient, RefusedConnectionIsUnreachableWith500) {
    std::uint16_t port;
    {
        ScriptedServer closed([](std::size_t, const std::string&) { return Script{}; });
        port = closed.port();
    }
    CurlHttpClient http;
    const auto r = http.get("http://127.0.0.1:" + std::to_string(port) + "/x", {});
    EXPECT_EQ(r.outcome, Outcome::Unreachable) << r.detail;
    EXPECT_EQ(r.status, 500);
}

TEST(CurlHttpClient, SilenceLongerThanTheLimitKeepsWhatArrived) {
    ScriptedServer server([](std::size_t, const std::string&) {
        return Script{Step{"HTTP/1.0 200 OK\r\n\r\nfirst part", 5000ms}, Step{"never seen"}};
    });
    CurlHttpClient http(1000ms);
    const auto r = http.get(target(server, "/x"), {});
    EXPECT_EQ(r.outcome, Outcome::Answered);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "first part");
    EXPECT_TRUE(r.cutShort);
}

TEST(CurlHttpClient, SilenceBeforeAnyLineIsNoResponse) {
    ScriptedServer server([](std::size_t, const std::string&) {
        return Script{Step{"", 5000ms}, Step{"HTTP/1.0 200 OK\r\n\r\nlate"}};
    });
    CurlHttpClient http(1000ms);
    const auto r = http.get(target(server, "/x"), {});
    EXPECT_EQ(r.outcome, Outcome::NoResponse);
    EXPECT_EQ(r.status, 0);
}

TEST(CurlHttpClient, TrickleSlowerThanTheLimitOverallIsNeverCutOff) {
    // Each gap is shorter than the limit, the whole answer takes longer.
    ScriptedServer server([](std::size_t, const std::string&) {
        Script s{Step{"HTTP/1.0 200 OK\r\n\r\n", 500ms}};
        for (int i = 0; i < 5; ++i) s.push_back(Step{std::string(1, char('a' + i)), 500ms});
        return s;
    });
    CurlHttpClient http(1500ms);
    const auto r = http.get(target(server, "/x"), {});
    EXPECT_EQ(r.outcome, Outcome::Answered);
    EXPECT_EQ(r.body, "abcde");
}

TEST(CurlHttpClient, HeaderTrickledAByteAtATimeIsNeverCutOff) {
    // No header line is complete within the limit, but bytes keep coming.
    ScriptedServer server([](std::size_t, const std::string&) {
        Script s{Step{"HTTP/1.0 200 OK\r\n", 400ms}};
        for (const char c : std::string("X-S: ab\r\n")) s.push_back(Step{std::string(1, c), 400ms});
        s.push_back(Step{"\r\nbody="});
        return s;
    });
    CurlHttpClient http(1500ms);
    const auto r = http.get(target(server, "/x"), {});
    EXPECT_EQ(r.outcome, Outcome::Answered) << r.detail;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "body=");
}

TEST(CurlHttpClient, StopTokenCancelsAWaitingDownload) {
    ScriptedServer server([](std::size_t, const std::string&) {
        return Script{Step{"HTTP/1.0 200 OK\r\n\r\nsome", 20000ms}};
    });
    CurlHttpClient http;
    std::stop_source stop;
    std::jthread canceller([&] {
        std::this_thread::sleep_for(300ms);
        stop.request_stop();
    });
    const auto r = http.get(target(server, "/x"), stop.get_token());
    EXPECT_EQ(r.outcome, Outcome::Cancelled);
    EXPECT_EQ(r.body, "some");
}

TEST(CurlHttpClient, FailuresNameTheHostAndTheCause) {
    const int closedPort = testing_support::closedPort();
    CurlHttpClient http(300ms);
    const auto refused = http.get("http://127.0.0.1:" + std::to_string(closedPort) + "/x", {});
    EXPECT_EQ(refused.cause, "127.0.0.1:" + std::to_string(closedPort) + ": conexão recusada");

    const struct {
        const char* name;
        Script script;
        const char* cause;
    } cases[] = {
        {"silence", {Step{"", 5000ms}}, "tempo esgotado"},
        {"close", {Step{""}}, "conexão encerrada sem resposta"},
        {"reset", testing_support::resetFirst(), "conexão reiniciada"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server([&](std::size_t, const std::string&) { return c.script; });
        const auto r = http.get(target(server, "/x"), {});
        EXPECT_EQ(r.outcome, Outcome::NoResponse);
        EXPECT_EQ(r.cause, server.host() + ": " + c.cause);
    }
    ScriptedServer answering(
        [](std::size_t, const std::string&) { return testing_support::ok("A="); });
    EXPECT_EQ(http.get(target(answering, "/x"), {}).cause, "");
}

TEST(CurlHttpClient, ProxyFromTheEnvironmentOnlyWhenSetAndNotForNoProxyHosts) {
    ScriptedServer proxy(
        [](std::size_t, const std::string&) { return testing_support::ok("via"); });
    CurlHttpClient http(300ms);
    // 127.0.0.2 has no server: only the proxy can answer for it.
    const std::string url = "http://127.0.0.2:9/api?x=1";

    ::setenv("http_proxy", ("http://" + proxy.host()).c_str(), 1);
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
    const auto via = http.get(url, {});
    EXPECT_EQ(via.outcome, Outcome::Answered) << via.detail;
    EXPECT_EQ(via.body, "via");
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_TRUE(proxy.requests()[0].starts_with("GET http://127.0.0.2:9/api?x=1 HTTP/1.0\r\n"))
        << proxy.requests()[0];

    ::setenv("no_proxy", "127.0.0.2", 1);
    EXPECT_EQ(http.get(url, {}).outcome, Outcome::Unreachable);
    EXPECT_EQ(proxy.requests().size(), 1u);
    ::unsetenv("no_proxy");
    ::unsetenv("http_proxy");
}
