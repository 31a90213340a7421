// The libcurl client against a scripted loopback server: the bytes on the
// wire, and how each kind of answer maps to an outcome and a status.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stop_token>
#include <thread>

#include "net/curl_client.h"
#include "tests/support/collect.h"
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
    const auto r = testing_support::collect(
        http,
        target(server,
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

TEST(CurlHttpClient, TheHostHeaderLeavesOutOnlyTheDefaultPortOfTheScheme) {
    const struct {
        const char* url;
        const char* host;
    } cases[] = {
        {"http://a.example/x", "a.example"},           {"http://a.example:80/x", "a.example"},
        {"http://a.example:8080/x", "a.example:8080"}, {"http://a.example:443/x", "a.example:443"},
        {"http://[::1]:8080/x", "[::1]:8080"},         {"http://[::1]/x", "[::1]"},
        {"https://a.example/x", "a.example"},          {"https://a.example:443/x", "a.example"},
        {"https://a.example:80/x", "a.example:80"},    {"https://[::1]:443/x", "[::1]"},
    };
    for (const auto& c : cases) EXPECT_EQ(solmara::hostHeader(c.url), c.host) << c.url;
}

TEST(CurlHttpClient, MapsEachAnswerToItsOutcome) {
    struct Case {
        const char* name;
        Script script;
        Outcome outcome;
        long status;
        std::string body;  // what reached the sink
        std::optional<std::uint64_t> announced = std::nullopt;
        std::string encoding = "";
    };
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string bigHeader = "X-Big: " + std::string(1 << 20, 'a') + "\r\n";
    const Case cases[] = {
        {"200 with length", testing_support::ok("A=\r\n"), Outcome::Answered, 200, "A=\r\n", 4},
        // HTTP gives a 1xx answer no body; libcurl reads what follows as
        // headers of a final answer that never comes. Any code but Continue
        // is taken as the final answer, with its header for all of it.
        {"199 is a final answer", testing_support::answer("HTTP/1.0 199 Odd", "abc"),
         Outcome::Answered, 199, "", 3},
        {"201 empty", testing_support::answer("HTTP/1.0 201 Created", ""), Outcome::Answered, 201,
         "", 0},
        {"204", {Step{"HTTP/1.0 204 No Content\r\n\r\n"}}, Outcome::Answered, 204, ""},
        // The body of an answer that is not kept is not read.
        {"404", testing_support::answer("HTTP/1.0 404 Not Found", "nope"), Outcome::Answered, 404,
         "", 4},
        {"500", testing_support::answer("HTTP/1.0 500 Oops", "err"), Outcome::Answered, 500, "", 3},
        {"302 is not followed",
         testing_support::answer("HTTP/1.0 302 Found", "", "Location: http://127.0.0.1:1/\r\n"),
         Outcome::Answered, 302, "", 0},
        {"304 without a body",
         {Step{"HTTP/1.0 304 Not Modified\r\n\r\n"}},
         Outcome::Answered,
         304,
         ""},
        {"chunked is decoded",
         {Step{chunked + "5\r\nMETAR\r\n6\r\n SBGR=\r\n0\r\n\r\n"}},
         Outcome::Answered,
         200,
         "METAR SBGR="},
        {"no length, read to close",
         {Step{"HTTP/1.0 200 OK\r\n\r\nall of it"}},
         Outcome::Answered,
         200,
         "all of it"},
        {"100 Continue skipped",
         {Step{"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"}},
         Outcome::Answered,
         200,
         "ok",
         2},
        {"the same length twice",
         testing_support::answer("HTTP/1.0 200 OK", "ok", "Content-Length: 2\r\n"),
         Outcome::Answered, 200, "ok", 2},
        // Cut short: what arrived went to the sink, the answer does not count.
        {"close before the announced length",
         {Step{"HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(500, 'M')}},
         Outcome::Incomplete,
         200,
         std::string(500, 'M'),
         100000},
        {"reset in the body",
         {Step{"HTTP/1.0 200 OK\r\nContent-Length: 999999\r\n\r\npart", 50ms, 1, true}},
         Outcome::Incomplete,
         200,
         "part",
         999999},
        {"reset in a body of no length",
         {Step{"HTTP/1.0 200 OK\r\n\r\npart", 50ms, 1, true}},
         Outcome::Incomplete,
         200,
         "part"},
        {"close inside a chunk",
         {Step{chunked + "10\r\nMETAR"}},
         Outcome::Incomplete,
         200,
         "METAR"},
        {"close before the last chunk",
         {Step{chunked + "5\r\nMETAR\r\n"}},
         Outcome::Incomplete,
         200,
         "METAR"},
        {"headers that never end",
         {Step{"HTTP/1.1 200 OK\r\nX-A: b\r\n"}},
         Outcome::Incomplete,
         200,
         ""},
        {"a break in a header line",
         {Step{"HTTP/1.0 200 OK\r\nContent-Ty"}},
         Outcome::Incomplete,
         200,
         ""},
        {"a lone 100 Continue",
         {Step{"HTTP/1.1 100 Continue\r\n\r\n"}},
         Outcome::Incomplete,
         100,
         ""},
        // Answers that cannot be read, or in an encoding never asked for.
        {"chunk size not hexadecimal",
         {Step{chunked + "ZZZ\r\nMETAR\r\n0\r\n\r\n"}},
         Outcome::Invalid,
         200,
         ""},
        {"chunk size too large",
         {Step{chunked + "FFFFFFFFFFFFFFFFFFFF\r\nMETAR\r\n0\r\n\r\n"}},
         Outcome::Invalid,
         200,
         ""},
        {"chunk size negative",
         {Step{chunked + "-10\r\nMETAR\r\n0\r\n\r\n"}},
         Outcome::Invalid,
         200,
         ""},
        {"two lengths that differ",
         {Step{"HTTP/1.0 200 OK\r\nContent-Length: 1040\r\nContent-Length: 11\r\n\r\n" +
               std::string(1040, 'M')}},
         Outcome::Invalid,
         200,
         "",
         11},
        // A length no body can have, or a value that is not digits alone:
        // libcurl would take none (and read to the close) or its first digits.
        {"a length of 2^63",
         {Step{"HTTP/1.0 200 OK\r\nContent-Length: 9223372036854775808\r\n\r\n" +
               std::string(1040, 'M')}},
         Outcome::Invalid,
         200,
         ""},
        {"a length of 2^64",
         {Step{"HTTP/1.0 200 OK\r\nContent-Length: 18446744073709551616\r\n\r\n" +
               std::string(1040, 'M')}},
         Outcome::Invalid,
         200,
         ""},
        {"a length of 2^64 + 100",
         {Step{"HTTP/1.0 200 OK\r\nContent-Length: 18446744073709551716\r\n\r\n" +
               std::string(1040, 'M')}},
         Outcome::Invalid,
         200,
         ""},
        {"a length of 10^23",
         {Step{"HTTP/1.0 200 OK\r\nContent-Length: 100000000000000000000000\r\n\r\n" +
               std::string(1040, 'M')}},
         Outcome::Invalid,
         200,
         ""},
        {"a length of 2^63 - 1 is a length",
         {Step{"HTTP/1.0 200 OK\r\nContent-Length: 9223372036854775807\r\n\r\n" +
               std::string(1040, 'M')}},
         Outcome::Incomplete,
         200,
         std::string(1040, 'M'),
         9223372036854775807u},
        {"a length of two numbers",
         {Step{"HTTP/1.0 200 OK\r\nContent-Length: 1 0\r\n\r\n" + std::string(1040, 'M')}},
         Outcome::Invalid,
         200,
         ""},
        {"a length with a sign",
         {Step{"HTTP/1.0 200 OK\r\nContent-Length: +1040\r\n\r\n" + std::string(1040, 'M')}},
         Outcome::Invalid,
         200,
         ""},
        // Obsolete line folding hides what a line says, whatever its name.
        {"a folded encoding",
         {Step{"HTTP/1.0 200 OK\r\nContent-Encoding:\r\n gzip\r\nContent-Length: 7\r\n\r\n" +
               std::string("\x1f\x8b\x08junk", 7)}},
         Outcome::Invalid,
         200,
         ""},
        {"a folded line of any name",
         testing_support::answer("HTTP/1.0 200 OK", "A=", "X-Note: a\r\n\tb\r\n"), Outcome::Invalid,
         200, ""},
        {"gzip never asked for",
         testing_support::answer("HTTP/1.0 200 OK", std::string("\x1f\x8b\x08junk", 7),
                                 "Content-Encoding: gzip\r\n"),
         Outcome::Unrequested, 200, "", 7, "gzip"},
        {"a transfer coding other than chunked",
         {Step{"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"}},
         Outcome::Unrequested,
         200,
         "",
         std::nullopt,
         "gzip, chunked"},
        {"an encoding named with a control byte",
         testing_support::answer("HTTP/1.0 200 OK", "x", "Content-Encoding: a\x1b[2Jb\r\n"),
         Outcome::Unrequested, 200, "", 1, "a%1B[2Jb"},
        {"reset before any byte", {Step{"", 50ms, 1, true}}, Outcome::NoResponse, 0, ""},
        {"close before any line", {Step{""}}, Outcome::NoResponse, 0, ""},
        {"first line not HTTP", {Step{"hello there\r\n\r\n"}}, Outcome::NoResponse, 0, ""},
        {"a header line libcurl cannot take",
         {Step{"HTTP/1.0 200 OK\r\n" + bigHeader + "Content-Length: 2\r\n\r\nA="}},
         Outcome::Invalid,
         200,
         ""},
        {"a header line libcurl cannot take after 100 Continue",
         {Step{"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.0 200 OK\r\n" + bigHeader + "\r\nA="}},
         Outcome::Invalid,
         200,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server([&](std::size_t, const std::string&) { return c.script; });
        CurlHttpClient http;
        const auto r = testing_support::collect(http, target(server, "/p?q=1"), {});
        EXPECT_EQ(r.outcome, c.outcome) << r.detail;
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, c.body);
        EXPECT_EQ(r.received, c.body.size());
        if (c.outcome == Outcome::Incomplete || c.outcome == Outcome::Answered ||
            c.outcome == Outcome::Unrequested) {
            EXPECT_EQ(r.announced, c.announced);
        }
        EXPECT_EQ(r.encoding, c.encoding);
        // What a retry may mend, and what it would only get again.
        EXPECT_EQ(solmara::isTransient(r), c.outcome == Outcome::Incomplete ||
                                               c.outcome == Outcome::NoResponse || c.status == 500);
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
    const auto r =
        testing_support::collect(http, "http://127.0.0.1:" + std::to_string(port) + "/x", {});
    EXPECT_EQ(r.outcome, Outcome::Unreachable) << r.detail;
    EXPECT_EQ(r.status, 500);
}

TEST(CurlHttpClient, SilenceLongerThanTheLimitLeavesTheAnswerIncomplete) {
    ScriptedServer server([](std::size_t, const std::string&) {
        return Script{Step{"HTTP/1.0 200 OK\r\n\r\nfirst part"},
                      testing_support::silenceUntilHangUp()};
    });
    CurlHttpClient http(1000ms);
    const auto r = testing_support::collect(http, target(server, "/x"), {});
    EXPECT_EQ(r.outcome, Outcome::Incomplete);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "first part");
    EXPECT_EQ(r.received, 10u);
}

TEST(CurlHttpClient, SilenceBeforeAnyLineIsNoResponse) {
    ScriptedServer server([](std::size_t, const std::string&) {
        return Script{testing_support::silenceUntilHangUp()};
    });
    CurlHttpClient http(1000ms);
    const auto r = testing_support::collect(http, target(server, "/x"), {});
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
    const auto r = testing_support::collect(http, target(server, "/x"), {});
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
    const auto r = testing_support::collect(http, target(server, "/x"), {});
    EXPECT_EQ(r.outcome, Outcome::Answered) << r.detail;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "body=");
}

TEST(CurlHttpClient, StopTokenCancelsAWaitingDownload) {
    ScriptedServer server([](std::size_t, const std::string&) {
        return Script{Step{"HTTP/1.0 200 OK\r\n\r\nsome"}, testing_support::silenceUntilHangUp()};
    });
    // The stop comes once the first bytes are in, whatever the machine's pace.
    struct StopOnFirstBytes final : solmara::BodySink {
        std::stop_source stop;
        std::string body;
        bool take(std::string_view piece) override {
            body.append(piece);
            stop.request_stop();
            return true;
        }
    } sink;
    CurlHttpClient http;
    const auto r = http.get(target(server, "/x"), sink.stop.get_token(), sink);
    EXPECT_EQ(r.outcome, Outcome::Cancelled);
    EXPECT_EQ(sink.body, "some");
}

TEST(CurlHttpClient, FailuresNameTheHostAndTheCause) {
    const int closedPort = testing_support::closedPort();
    CurlHttpClient http(1000ms);
    const auto refused =
        testing_support::collect(http, "http://127.0.0.1:" + std::to_string(closedPort) + "/x", {});
    EXPECT_EQ(refused.cause, "127.0.0.1:" + std::to_string(closedPort) + ": conexão recusada");

    const struct {
        const char* name;
        Script script;
        const char* cause;
    } cases[] = {
        {"silence", {testing_support::silenceUntilHangUp()}, "tempo esgotado"},
        {"close", {Step{""}}, "conexão encerrada sem resposta"},
        {"reset", testing_support::resetFirst(), "conexão reiniciada"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server([&](std::size_t, const std::string&) { return c.script; });
        const auto r = testing_support::collect(http, target(server, "/x"), {});
        EXPECT_EQ(r.outcome, Outcome::NoResponse);
        EXPECT_EQ(r.cause, server.host() + ": " + c.cause);
    }
    ScriptedServer answering(
        [](std::size_t, const std::string&) { return testing_support::ok("A="); });
    EXPECT_EQ(testing_support::collect(http, target(answering, "/x"), {}).cause, "");
}

TEST(CurlHttpClient, ProxyFromTheEnvironmentOnlyWhenSetAndNotForNoProxyHosts) {
    ScriptedServer proxy(
        [](std::size_t, const std::string&) { return testing_support::ok("via"); });
    CurlHttpClient http(5s);
    // 127.0.0.2 has no server: only the proxy can answer for it.
    const std::string url = "http://127.0.0.2:9/api?x=1";
    for (const char* v :
         {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
        ::unsetenv(v);

    ::setenv("http_proxy", ("http://" + proxy.host()).c_str(), 1);
    const auto via = testing_support::collect(http, url, {});
    EXPECT_EQ(via.outcome, Outcome::Answered) << via.detail;
    EXPECT_EQ(via.body, "via");
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_TRUE(proxy.requests()[0].starts_with("GET http://127.0.0.2:9/api?x=1 HTTP/1.0\r\n"))
        << proxy.requests()[0];

    // Which no_proxy entries send the request straight to the host.
    const struct {
        const char* variable;
        const char* list;
        bool direct;
    } lists[] = {
        {"no_proxy", "127.0.0.2", true},  {"NO_PROXY", "example.org, 127.0.0.2", true},
        {"no_proxy", "*", true},          {"no_proxy", "127.0.0.0/8", true},
        {"no_proxy", "127.0.0.3", false}, {"no_proxy", "10.0.0.0/8", false},
        {"no_proxy", "27.0.0.2", false},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(std::string(l.variable) + "=" + l.list);
        ::setenv(l.variable, l.list, 1);
        const auto r = testing_support::collect(http, url, {});
        ::unsetenv(l.variable);
        EXPECT_EQ(r.outcome, l.direct ? Outcome::Unreachable : Outcome::Answered) << r.detail;
        EXPECT_FALSE(r.viaProxy);
    }
    ::unsetenv("http_proxy");

    // all_proxy serves when http_proxy is not set; HTTP_PROXY never does, as
    // in curl.
    ::setenv("HTTP_PROXY", ("http://" + proxy.host()).c_str(), 1);
    EXPECT_EQ(testing_support::collect(http, url, {}).outcome, Outcome::Unreachable);
    ::unsetenv("HTTP_PROXY");
    ::setenv("all_proxy", ("http://" + proxy.host()).c_str(), 1);
    EXPECT_EQ(testing_support::collect(http, url, {}).outcome, Outcome::Answered);
    ::unsetenv("all_proxy");
}

TEST(CurlHttpClient, AProxyThatCannotBeReachedIsNamedWithoutItsPassword) {
    const int closed = testing_support::closedPort();
    ScriptedServer service(
        [](std::size_t, const std::string&) { return testing_support::ok("A="); });
    ::setenv("http_proxy", ("http://u:secret@127.0.0.1:" + std::to_string(closed)).c_str(), 1);
    CurlHttpClient http(5s);
    const auto r = testing_support::collect(http, target(service, "/x"), {});
    ::unsetenv("http_proxy");
    EXPECT_EQ(r.outcome, Outcome::Unreachable) << r.detail;
    EXPECT_TRUE(r.viaProxy);
    EXPECT_EQ(r.cause, "127.0.0.1:" + std::to_string(closed) + ": conexão recusada");
    EXPECT_TRUE(service.requests().empty());
}
