// https endpoints against a loopback TLS server, certificates that fail
// their check, the proxy of an https request, and how a redirect is told.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "net/curl_client.h"
#include "net/endpoint.h"
#include "query/run.h"
#include "tests/support/collect.h"
#include "tests/support/files.h"
#include "tests/support/run_fixture.h"
#include "tests/support/scripted_server.h"
#include "tests/support/tls_server.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using solmara::CurlHttpClient;
using solmara::HttpResponse;
using solmara::Outcome;
using testing_support::ScriptedServer;
using testing_support::TlsServer;

namespace {

// A folder of the test's own for the certificates, removed at its end.
class Https : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                              "ALL_PROXY", "no_proxy", "NO_PROXY"})
            ::unsetenv(v);
    }

    const testing_support::TestFolder folder_{"https"};
    const fs::path folder = folder_.path();
};

const std::string kTarget =
    "/api/consulta_automatica/index.php?msg=metar&local=SBGR&data_ini=2015030100"
    "&data_fim=2015030200";

}  // namespace

TEST_F(Https, TheRequestInsideTlsIsTheServiceRequestByteForByte) {
    TlsServer server(folder, TlsServer::Certificate::ForAddress);
    CurlHttpClient http(10s, server.caPem());
    const auto r = testing_support::collect(http, "https://" + server.host() + kTarget, {});
    ASSERT_EQ(r.outcome, Outcome::Answered) << r.detail << " " << r.cause;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, TlsServer::kBody);
    const auto log = server.log();
    ASSERT_EQ(log.requests.size(), 1u);
    EXPECT_EQ(log.requests[0], "GET " + kTarget +
                                   " HTTP/1.0\r\n"
                                   "Host: " +
                                   server.host() +
                                   "\r\n"
                                   "Keep-Alive: 30\r\n"
                                   "Connection: keep-alive\r\n"
                                   "User-Agent: Mozilla/4.0 (compatible; Synapse)\r\n"
                                   "\r\n");
}

TEST_F(Https, AnAnswerReadToItsCloseIsWholeOnlyWhenCloseNotifyEndsIt) {
    // 2,080 bytes of reports, the server's TCP close after 777 of them.
    std::string reports;
    for (int i = 0; reports.size() < 2080; ++i)
        reports +=
            "METAR SBGR 0100" + std::to_string(10 + i % 50) + "Z 00000KT CAVOK 25/18 Q1013=\n";
    reports.resize(2080);
    const std::string cut = reports.substr(0, 777);
    const std::string noLength = "HTTP/1.0 200 OK\r\n\r\n";
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    using Close = TlsServer::Close;
    struct Case {
        const char* name;
        std::string answer;
        Close close;
        Outcome outcome;
        std::string body;  // what reached the sink
    };
    const Case cases[] = {
        {"no length, close_notify", noLength + reports, Close::Notify, Outcome::Answered, reports},
        {"no length, a TCP close", noLength + cut, Close::Cut, Outcome::Incomplete, cut},
        {"no length, a TCP close after a whole line", noLength + "METAR SBGR=\n", Close::Cut,
         Outcome::Incomplete, "METAR SBGR=\n"},
        {"no length, a reset after 500 bytes", noLength + reports.substr(0, 500), Close::Reset,
         Outcome::Incomplete, reports.substr(0, 500)},
        // Over TLS too, a reset is a cut, never a chunk that cannot be read.
        {"a reset inside a chunk", chunked + "10\r\nMETAR", Close::Reset, Outcome::Incomplete,
         "METAR"},
        // The framing says where the answer ends; the close then adds nothing.
        {"a length, a TCP close", "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nA=\r\n", Close::Cut,
         Outcome::Answered, "A=\r\n"},
        {"chunks, a TCP close", chunked + "4\r\nA=\r\n\r\n0\r\n\r\n", Close::Cut, Outcome::Answered,
         "A=\r\n"},
        {"204, a TCP close", "HTTP/1.0 204 No Content\r\n\r\n", Close::Cut, Outcome::Answered, ""},
        // Headers that cannot be read, inside TLS as outside it.
        {"a length of 2^63",
         "HTTP/1.0 200 OK\r\nContent-Length: 9223372036854775808\r\n\r\n" + reports, Close::Notify,
         Outcome::Invalid, ""},
        {"a length of two numbers", "HTTP/1.0 200 OK\r\nContent-Length: 1 0\r\n\r\n" + reports,
         Close::Notify, Outcome::Invalid, ""},
        {"a folded encoding",
         "HTTP/1.0 200 OK\r\nContent-Encoding:\r\n gzip\r\n\r\n" +
             std::string("\x1f\x8b\x08junk", 7),
         Close::Notify, Outcome::Invalid, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TlsServer server(folder, TlsServer::Certificate::ForAddress, c.answer, c.close);
        CurlHttpClient http(10s, server.caPem());
        const auto r = testing_support::collect(http, "https://" + server.host() + kTarget, {});
        EXPECT_EQ(r.outcome, c.outcome) << r.detail;
        EXPECT_EQ(r.body, c.body);
        EXPECT_EQ(r.received, c.body.size());
        EXPECT_EQ(server.log().requests.size(), 1u);
    }
}

namespace {

// A listener whose queue of connections not yet accepted is full: a
// connection to it is never established, its SYN is dropped.
class FullQueue {
  public:
    FullQueue() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
            ::listen(listener_, 0) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("listen");
        port_ = ntohs(a.sin_port);
        // Connections until one is left waiting: the queue is full then.
        for (int i = 0; i < 8; ++i) {
            const int f = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            fillers_.push_back(f);
            if (::connect(f, reinterpret_cast<sockaddr*>(&a), len) == 0) continue;
            pollfd p{f, POLLOUT, 0};
            if (errno == EINPROGRESS && ::poll(&p, 1, 200) == 0) return;
        }
        throw std::runtime_error("the queue never filled");
    }
    ~FullQueue() {
        for (const int f : fillers_) ::close(f);
        ::close(listener_);
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

  private:
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::vector<int> fillers_;
};

}  // namespace

TEST_F(Https, NoPhaseBeforeTheRequestWaitsLongerThanTheLimit) {
    using testing_support::Script;
    using testing_support::Step;
    using Start = ScriptedServer::Start;
    const auto silent = [](std::size_t, const std::string&) {
        return Script{testing_support::silenceUntilHangUp()};
    };
    // A ServerHello's record that announces 122 bytes and gives 6.
    const std::string halfHello("\x16\x03\x03\x00\x7a\x02\x00\x00\x76\x03\x03", 11);
    ScriptedServer neverHello(silent, false, Start::OnFirstBytes);
    ScriptedServer halfway(
        [&](std::size_t, const std::string&) {
            return Script{Step{halfHello}, testing_support::silenceUntilHangUp()};
        },
        false, Start::OnFirstBytes);
    ScriptedServer silentProxy(silent);
    ScriptedServer tunnelThenSilence([](std::size_t, const std::string&) {
        return Script{Step{"HTTP/1.1 200 Connection established\r\n\r\n"},
                      testing_support::silenceUntilHangUp()};
    });
    FullQueue full;
    const solmara::Window w{testing_support::at(2015, 3, 1, 0), testing_support::at(2015, 3, 2, 0)};
    const std::string head = "Falha ao obter dados de 2015030100 até 2015030200: ";
    struct Case {
        const char* name;
        std::string url;
        std::string proxy;  // https_proxy
        std::string line;
    };
    const Case cases[] = {
        {"a full accept queue", "http://" + full.host() + "/x", "",
         "servidor inacessível (" + full.host() + ": tempo esgotado)"},
        {"a ClientHello never answered", "https://" + neverHello.host() + "/x", "",
         "servidor inacessível (" + neverHello.host() + ": tempo esgotado)"},
        {"a handshake that stops midway", "https://" + halfway.host() + "/x", "",
         "servidor inacessível (" + halfway.host() + ": tempo esgotado)"},
        {"a CONNECT never answered", "https://127.0.0.1:9/x", "http://" + silentProxy.host(),
         "proxy inacessível (" + silentProxy.host() + ": tempo esgotado)"},
        // The tunnel stands: what is silent is the server behind it.
        {"a tunnel that stands, then no handshake", "https://127.0.0.1:9/x",
         "http://" + tunnelThenSilence.host(),
         "servidor inacessível (127.0.0.1:9: tempo esgotado)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.proxy.empty()) ::setenv("https_proxy", c.proxy.c_str(), 1);
        CurlHttpClient http(1000ms);
        const auto r = testing_support::collect(http, c.url, {});
        ::unsetenv("https_proxy");
        EXPECT_EQ(r.outcome, Outcome::Unreachable) << r.detail;
        EXPECT_TRUE(solmara::isTransient(r));
        EXPECT_EQ(solmara::failureLine(w, r), head + c.line + ".");
    }
}

TEST_F(Https, AHandshakeThatKeepsTricklingIsNeverCutOff) {
    // Each byte comes well within the limit, the whole takes longer than it;
    // then the server closes, which is what ends the wait. The client's own
    // set-up before its hello (its CA store, slow under the sanitizers on a
    // busy machine) is not the server's silence and must not count.
    using testing_support::Script;
    using testing_support::Step;
    ScriptedServer server(
        [](std::size_t, const std::string&) {
            Script s{Step{"\x16\x03\x03\x00\x7a", 400ms}};
            for (int i = 0; i < 12; ++i) s.push_back(Step{std::string(1, '\x02'), 400ms});
            return s;
        },
        false, ScriptedServer::Start::OnFirstBytes);
    CurlHttpClient http(4000ms);
    const auto r = testing_support::collect(http, "https://" + server.host() + "/x", {});
    EXPECT_NE(r.outcome, Outcome::Unreachable) << r.cause;
    EXPECT_EQ(r.cause.find("tempo esgotado"), std::string::npos) << r.cause;
}

TEST_F(Https, ACertificateThatFailsItsCheckIsUntrustedNamedAndNotTriedAgain) {
    struct Case {
        const char* name;
        TlsServer::Certificate certificate;
        bool withAuthority;
        std::string why;          // empty: trusted
        std::string bundle = "";  // the bytes of a bundle given instead
    };
    const Case cases[] = {
        {"trusted", TlsServer::Certificate::ForAddress, true, ""},
        {"authority not trusted", TlsServer::Certificate::ForAddress, false,
         "autoridade desconhecida"},
        {"another name", TlsServer::Certificate::ForOtherName, true, "nome não confere"},
        {"expired", TlsServer::Certificate::Expired, true, "certificado expirado"},
        {"not yet valid", TlsServer::Certificate::NotYetValid, true,
         "certificado ainda não válido"},
        // libcurl's own words when none of these fits.
        {"a bundle that holds no certificate", TlsServer::Certificate::ForAddress, false, "*",
         "not a certificate\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TlsServer server(folder, c.certificate);
        const std::string bundle = !c.bundle.empty() ? c.bundle
                                   : c.withAuthority ? server.caPem()
                                                     : "";
        CurlHttpClient http(10s, bundle);
        const auto r = testing_support::collect(http, "https://" + server.host() + kTarget, {});
        const auto log = server.log();
        if (c.why.empty()) {
            EXPECT_EQ(r.outcome, Outcome::Answered) << r.detail;
            EXPECT_EQ(log.requests.size(), 1u);
            continue;
        }
        EXPECT_EQ(r.outcome, Outcome::Untrusted) << r.detail;
        EXPECT_FALSE(solmara::isTransient(r));
        EXPECT_EQ(r.status, 0);
        const std::string prefix = server.host() + ": ";
        if (c.why == "*") {
            EXPECT_TRUE(r.cause.starts_with(prefix)) << r.cause;
            EXPECT_GT(r.cause.size(), prefix.size()) << r.cause;
        } else {
            EXPECT_EQ(r.cause, prefix + c.why) << r.detail;
        }
        // Nothing of the request went to a server not trusted.
        EXPECT_TRUE(log.requests.empty()) << log.requests.front();
    }
}

TEST_F(Https, TheBundlesAuthorityIsFoundAmongManyAndBesideAnotherOfItsName) {
    TlsServer server(folder, TlsServer::Certificate::ForAddress);
    // Another authority of the same name, with a key of its own, ahead of
    // the one that signed: the server's chain names only the name.
    const fs::path impostor = folder / "impostor.pem";
    const std::string make = std::string(OPENSSL) +
                             " req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
                             " -keyout " +
                             (folder / "impostor.key").string() + " -out " + impostor.string() +
                             " -days 2 -subj '/CN=Autoridade de teste' 2>/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const std::string other = testing_support::readFile(impostor);
    const std::string many = testing_support::readFile("/etc/ssl/certs/ca-certificates.crt");
    const struct {
        const char* name;
        std::string bundle;
        Outcome outcome;
    } cases[] = {
        {"among the system's", many + server.caPem() + many, Outcome::Answered},
        {"after another of its name", other + server.caPem(), Outcome::Answered},
        {"the other alone", other, Outcome::Untrusted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CurlHttpClient http(10s, c.bundle);
        const auto r = testing_support::collect(http, "https://" + server.host() + kTarget, {});
        EXPECT_EQ(r.outcome, c.outcome) << r.detail << " " << r.cause;
    }
}

TEST_F(Https, HttpsRequestsTakeHttpsProxyAndPlainOnesHttpProxy) {
    // The proxy refuses every tunnel; what matters is what it was asked.
    ScriptedServer proxy([](std::size_t, const std::string&) {
        return testing_support::answer("HTTP/1.1 403 Forbidden", "");
    });
    TlsServer server(folder, TlsServer::Certificate::ForAddress);
    CurlHttpClient http(10s, server.caPem());
    const std::string url = "https://" + server.host() + kTarget;

    // http_proxy is for plain requests only.
    ::setenv("http_proxy", ("http://" + proxy.host()).c_str(), 1);
    EXPECT_EQ(testing_support::collect(http, url, {}).outcome, Outcome::Answered);
    EXPECT_TRUE(proxy.requests().empty());
    ::unsetenv("http_proxy");

    for (const char* variable : {"https_proxy", "HTTPS_PROXY", "all_proxy"}) {
        SCOPED_TRACE(variable);
        const std::size_t before = proxy.requests().size();
        ::setenv(variable, ("http://" + proxy.host()).c_str(), 1);
        const auto r = testing_support::collect(http, url, {});
        ::unsetenv(variable);
        EXPECT_NE(r.outcome, Outcome::Answered);
        EXPECT_TRUE(r.viaProxy);
        ASSERT_EQ(proxy.requests().size(), before + 1);
        EXPECT_TRUE(
            proxy.requests().back().starts_with("CONNECT " + server.host() + " HTTP/1.1\r\n"))
            << proxy.requests().back();
    }
    // no_proxy exempts an https host as it does a plain one.
    ::setenv("https_proxy", ("http://" + proxy.host()).c_str(), 1);
    ::setenv("no_proxy", "127.0.0.1", 1);
    EXPECT_EQ(testing_support::collect(http, url, {}).outcome, Outcome::Answered);
    ::unsetenv("https_proxy");
    ::unsetenv("no_proxy");
    EXPECT_EQ(server.log().requests.size(), 2u);
}

TEST_F(Https, ARedirectTellsItsTargetAsGivenAndWhetherItIsThisEndpointOverHttps) {
    struct Case {
        const char* name;
        std::string statusLine;
        std::string location;  // empty: no Location header
        std::string shown;
        bool toHttps;
    };
    const std::string longTarget = "https://a.example/" + std::string(600, 'x');
    // The scripted server's port is only known once it runs: "PORT" stands
    // for it.
    const Case cases[] = {
        {"this endpoint over https", "HTTP/1.0 301 Moved Permanently",
         "https://127.0.0.1:PORT/api?x=1", "https://127.0.0.1:PORT/api?x=1", true},
        {"relative", "HTTP/1.0 302 Found", "/outro/index.php?x=1", "/outro/index.php?x=1", false},
        {"another host", "HTTP/1.0 301 Moved", "https://outro.example/api",
         "https://outro.example/api", false},
        {"the default port, not this one", "HTTP/1.0 308 Permanent Redirect",
         "https://127.0.0.1/api", "https://127.0.0.1/api", false},
        {"still plain http", "HTTP/1.0 307 Temporary Redirect", "http://127.0.0.1:PORT/b",
         "http://127.0.0.1:PORT/b", false},
        {"bytes outside printable ASCII", "HTTP/1.0 301 Moved",
         "https://a.example/a\xC3\xA7\x1B[2J\x7F%20", "https://a.example/a%C3%A7%1B[2J%7F%20",
         false},
        {"cut to its bound", "HTTP/1.0 301 Moved", longTarget, longTarget.substr(0, 512) + "…",
         false},
        {"no Location", "HTTP/1.0 301 Moved", "", "", false},
        {"a Location on a success is no redirect", "HTTP/1.0 200 OK", "https://127.0.0.1:PORT/", "",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint16_t port = 0;
        const auto withPort = [&](std::string text) {
            for (auto at = text.find("PORT"); at != std::string::npos; at = text.find("PORT"))
                text.replace(at, 4, std::to_string(port));
            return text;
        };
        ScriptedServer server([&](std::size_t, const std::string&) {
            const std::string header =
                c.location.empty() ? "" : "Location: " + withPort(c.location) + "\r\n";
            return testing_support::answer(c.statusLine, "", header);
        });
        port = server.port();
        CurlHttpClient http(10s);
        const auto r = testing_support::collect(http, "http://" + server.host() + "/api?x=1", {});
        EXPECT_EQ(r.outcome, Outcome::Answered) << r.detail;
        EXPECT_EQ(r.location, withPort(c.shown));
        EXPECT_EQ(r.toHttps, c.toHttps);
        EXPECT_EQ(server.requests().size(), 1u);  // never followed
    }
}

TEST(Redirects, ToHttpsOnlyWhenThePrefixAloneWouldReachTheTarget) {
    struct Case {
        const char* url;
        const char* location;
        bool toHttps;
    };
    const Case cases[] = {
        {"http://h.example/x", "https://h.example/y", true},
        {"http://h.example/x", "HTTPS://H.EXAMPLE:443/", true},
        {"http://h.example:8080/x", "https://h.example:8080/y?z", true},
        {"http://[::1]:8080/x", "https://[::1]:8080/", true},
        {"http://h.example/x", "https://h.example", true},
        {"http://h.example:8080/x", "https://h.example/", false},
        {"http://h.example:80/x", "https://h.example/", false},  // https://h.example:80 would not
        {"http://h.example/x", "https://h.example:8443/", false},
        {"https://h.example/x", "https://h.example/", false},
        {"http://h.example/x", "http://h.example/", false},
        {"http://h.example/x", "/y", false},
        {"http://h.example/x", "//h.example/y", false},
        {"http://h.example/x", "https://u@h.example/", false},
        {"http://h.example/x", "https://o.example/", false},
        {"http://h.example/x", "ftp://h.example/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(solmara::redirectsToHttps(c.url, c.location), c.toHttps)
            << c.url << " -> " << c.location;
}

TEST(Redirects, TheFailureLinesOfACertificateAndOfARedirect) {
    const solmara::Window w{testing_support::at(2015, 3, 1, 0), testing_support::at(2015, 3, 2, 0)};
    const std::string head = "Falha ao obter dados de 2015030100 até 2015030200: ";
    HttpResponse untrusted{.outcome = Outcome::Untrusted, .status = 0};
    untrusted.cause = "127.0.0.1:8443: autoridade desconhecida";
    HttpResponse moved{.outcome = Outcome::Answered, .status = 301};
    moved.location = "https://h.example/api";
    HttpResponse upgraded = moved;
    upgraded.toHttps = true;
    const solmara::HostOrigin cli{.keyFile = "/home/u/.config/c.conf", .hostOption = true};
    const solmara::HostOrigin window{.keyFile = "/home/u/.config/c.conf"};
    struct Case {
        const char* name;
        std::string line;
        std::string expected;
    };
    const Case cases[] = {
        {"certificate", solmara::failureLine(w, untrusted, cli),
         head + "certificado do servidor não confiável (127.0.0.1:8443: autoridade desconhecida)."},
        {"redirect", solmara::failureLine(w, moved, cli),
         head + "HTTP 301, redireciona para https://h.example/api."},
        {"to this endpoint over https, from the command line",
         solmara::failureLine(w, upgraded, cli),
         head + "HTTP 301, redireciona para https://h.example/api; use https:// no host "
                "(internet= ou molvena= em /home/u/.config/c.conf, ou --host)."},
        {"to this endpoint over https, from the window", solmara::failureLine(w, upgraded, window),
         head + "HTTP 301, redireciona para https://h.example/api; use https:// no host "
                "(internet= ou molvena= em /home/u/.config/c.conf)."},
    };
    for (const Case& c : cases) EXPECT_EQ(c.line, c.expected) << c.name;
}
