// consulta-solmara-cli against https endpoints (a loopback TLS server) and
// against redirects (the scripted plain server): what it writes, what it
// asks, and how it exits.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "cli/options.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/scripted_server.h"
#include "tests/support/tls_server.h"

namespace fs = std::filesystem;
using testing_support::ChildProcess;
using testing_support::ScriptedServer;
using testing_support::TlsServer;

namespace {

class CliHttps : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(keyFile().parent_path());
        fs::create_directories(dir / "certs");
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    }

    fs::path keyFile() const {
        return dir / "config" / "consulta-solmara" / "consulta-solmara.conf";
    }

    // One window, 2015-03-01 00 to 23, without the archive (several runs
    // here ask one server the same), plus `extra`.
    static std::vector<std::string> argv(std::vector<std::string> extra) {
        std::vector<std::string> a = {
            CLI_BINARY, "--mensagens",   "metar", "--localidades", "SBGR",
            "--inicio", "2015-03-01T00", "--fim", "2015-03-01T23", "--sem-arquivo"};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }

    const testing_support::TestFolder folder{"cli-https"};
    const fs::path dir = folder.path();
};

const std::string kWindow = "Falha ao obter dados de 2015030100 até 2015030123: ";

}  // namespace

TEST(CliHttpsOptions, HostTakesTheSchemePrefixAndCacertAFile) {
    const auto p = solmara::cli::parse({"--mensagens", "metar", "--inicio", "2015-03-01", "--fim",
                                        "2015-03-01", "--host", "https://127.0.0.1:8443",
                                        "--cacert", "ca.pem"});
    ASSERT_TRUE(std::holds_alternative<solmara::cli::Options>(p));
    const auto& o = std::get<solmara::cli::Options>(p);
    EXPECT_EQ(o.host, "https://127.0.0.1:8443");
    EXPECT_EQ(o.policy.caBundle, "ca.pem");
    for (const std::string_view host : {"ftp://h.example", "https://h.example/", "https://u@h"}) {
        const auto bad = solmara::cli::parse({"--mensagens", "metar", "--host", host});
        ASSERT_TRUE(std::holds_alternative<solmara::cli::UsageError>(bad)) << host;
        EXPECT_NE(std::get<solmara::cli::UsageError>(bad).message.find(std::string(host)),
                  std::string::npos);
    }
    const auto noFile = solmara::cli::parse({"--mensagens", "metar", "--cacert"});
    ASSERT_TRUE(std::holds_alternative<solmara::cli::UsageError>(noFile));
    const auto saved = solmara::cli::parse({"--entrada", "a.txt", "--inicio", "2015-03-01", "--fim",
                                            "2015-03-01", "--cacert", "ca.pem"});
    ASSERT_TRUE(std::holds_alternative<solmara::cli::UsageError>(saved));
}

TEST_F(CliHttps, TheAuthorityFromCacertOrFromTheKeyFileLetsTheRunThrough) {
    TlsServer server((dir / "certs").string(), TlsServer::Certificate::ForAddress);
    ChildProcess option(argv({"--host", "https://" + server.host(), "--cacert", server.caBundle()}),
                        dir.string());
    EXPECT_EQ(option.wait(), 0) << option.err();
    EXPECT_EQ(option.out(), std::string(TlsServer::kBody) + "\n");

    // The key file's cacert=, relative to the key file's folder.
    fs::copy_file(server.caBundle(), keyFile().parent_path() / "intranet-ca.pem");
    std::ofstream(keyFile()) << "[hosts]\nmolvena=https://" << server.host()
                             << "\ncacert=intranet-ca.pem\n";
    ChildProcess keyFileRun(argv({"--molvena"}), dir.string());
    EXPECT_EQ(keyFileRun.wait(), 0) << keyFileRun.err();
    EXPECT_EQ(keyFileRun.out(), std::string(TlsServer::kBody) + "\n");
    EXPECT_NE(keyFileRun.err().find("Realizando consulta pela MOLVENA!"), std::string::npos);

    const auto log = server.log();
    ASSERT_EQ(log.requests.size(), 2u);
    for (const std::string& request : log.requests)
        EXPECT_TRUE(
            request.starts_with("GET /api/consulta_automatica/index.php?msg=metar&local="
                                "SBGR&data_ini=2015030100&data_fim=2015030123 HTTP/1.0\r\n"
                                "Host: " +
                                server.host() + "\r\n"))
            << request;
}

TEST_F(CliHttps, AServerNotTrustedFailsItsWindowOnceAndIsNamed) {
    struct Case {
        const char* name;
        TlsServer::Certificate certificate;
        bool withAuthority;
        std::string why;
    };
    const Case cases[] = {
        {"no authority given", TlsServer::Certificate::ForAddress, false,
         "autoridade desconhecida"},
        {"another name", TlsServer::Certificate::ForOtherName, true, "nome não confere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TlsServer server((dir / "certs").string(), c.certificate);
        std::vector<std::string> extra = {"--host", "https://" + server.host(), "--tentativas",
                                          "3"};
        if (c.withAuthority) extra.insert(extra.end(), {"--cacert", server.caBundle()});
        ChildProcess p(argv(extra), dir.string());
        EXPECT_EQ(p.wait(), 4) << p.err();
        EXPECT_EQ(p.out(), "");
        EXPECT_NE(p.err().find(kWindow + "certificado do servidor não confiável (" + server.host() +
                               ": " + c.why + ").\n"),
                  std::string::npos)
            << p.err();
        EXPECT_EQ(p.err().find("Nova tentativa"), std::string::npos) << p.err();
        const auto log = server.log();
        EXPECT_EQ(log.connections, 1u);
        EXPECT_TRUE(log.requests.empty());
    }
}

TEST_F(CliHttps, ACacertThatCannotBeReadIsRefusedBeforeAnyRequest) {
    ScriptedServer server(
        [](std::size_t, const std::string&) { return testing_support::ok("A="); });
    fs::create_directory(dir / "pasta.pem");
    std::ofstream(dir / "vazio.pem") << "";
    std::ofstream(dir / "brancos.pem") << "\n  \n";
    std::ofstream(dir / "lixo.pem") << "isto não é um certificado\n";
    std::ofstream(dir / "cortado.pem")
        << "Autoridade\n-----BEGIN CERTIFICATE-----\nMIIBszCCAVmgAwIBAgIU\n";
    std::ofstream(dir / "base64.pem")
        << "-----BEGIN CERTIFICATE-----\nMII*szCC\n-----END CERTIFICATE-----\n";
    const std::string invalid = "Arquivo de certificados inválido \"";
    const struct {
        std::string bundle;
        std::string line;
    } cases[] = {
        {"nao-existe.pem", "Unable to open file \"nao-existe.pem\""},
        {"pasta.pem", "Unable to open file \"pasta.pem\""},
        {"vazio.pem", invalid + "vazio.pem\": vazio"},
        {"brancos.pem", invalid + "brancos.pem\": vazio"},
        {"lixo.pem", invalid + "lixo.pem\": nenhum certificado PEM"},
        {"cortado.pem", invalid + "cortado.pem\": certificado PEM ilegível na linha 2"},
        {"base64.pem", invalid + "base64.pem\": certificado PEM ilegível na linha 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bundle);
        ChildProcess option(
            argv({"--host", server.host(), "--cacert", c.bundle, "-o", "saida.txt"}), dir.string());
        EXPECT_EQ(option.wait(), 3);
        EXPECT_EQ(option.err(), c.line + "\n");
    }
    // The key file's, named as the key file resolves it.
    std::ofstream(keyFile()) << "[hosts]\ninternet=" << server.host() << "\ncacert=falta.pem\n";
    ChildProcess keyFileRun(argv({}), dir.string());
    EXPECT_EQ(keyFileRun.wait(), 3);
    EXPECT_EQ(keyFileRun.err(),
              "Unable to open file \"" + (keyFile().parent_path() / "falta.pem").string() + "\"\n");
    std::ofstream(keyFile().parent_path() / "vazio.pem") << "";
    std::ofstream(keyFile()) << "[hosts]\ninternet=" << server.host() << "\ncacert=vazio.pem\n";
    ChildProcess emptyRun(argv({}), dir.string());
    EXPECT_EQ(emptyRun.wait(), 3);
    EXPECT_EQ(emptyRun.err(),
              invalid + (keyFile().parent_path() / "vazio.pem").string() + "\": vazio\n");
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(fs::exists(dir / "saida.txt"));
}

TEST_F(CliHttps, AnAnswerCutWithoutCloseNotifyFailsItsWindowAndIsAskedForAgain) {
    // 2,080 bytes of reports with no length; the cut comes after 777, inside
    // a line.
    std::string reports;
    while (reports.size() < 2080) reports += "METAR SBGR 010000Z 00000KT CAVOK 25/18 Q1013=\n";
    reports.resize(2080);
    const std::string head = "HTTP/1.0 200 OK\r\n\r\n";
    auto withArchive = argv({"--tentativas", "1"});
    withArchive.erase(std::find(withArchive.begin(), withArchive.end(), "--sem-arquivo"));
    withArchive.insert(withArchive.end(), {"--cacert", ""});
    const auto run = [&](const TlsServer& server) {
        auto a = withArchive;
        a.back() = server.caBundle();
        a.insert(a.end(), {"--host", "https://" + server.host()});
        return a;
    };
    {
        TlsServer cut((dir / "certs").string(), TlsServer::Certificate::ForAddress,
                      head + reports.substr(0, 777), TlsServer::Close::Cut);
        for (int n = 1; n <= 2; ++n) {
            SCOPED_TRACE(n);
            ChildProcess p(run(cut), dir.string());
            EXPECT_EQ(p.wait(), 4) << p.err();
            EXPECT_EQ(p.out(), "");
            EXPECT_NE(p.err().find(kWindow + "resposta incompleta (recebidos 777 bytes).\n"),
                      std::string::npos)
                << p.err();
        }
        EXPECT_EQ(cut.log().requests.size(), 2u);
    }
    // Ended by close_notify, the same answer whole is kept and not asked for
    // again.
    TlsServer whole((dir / "certs").string(), TlsServer::Certificate::ForAddress, head + reports);
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        ChildProcess p(run(whole), dir.string());
        EXPECT_EQ(p.wait(), 0) << p.err();
        EXPECT_TRUE(p.out().starts_with("METAR SBGR 010000Z")) << p.out();
    }
    EXPECT_EQ(whole.log().requests.size(), 1u);
}

TEST_F(CliHttps, AHandshakeOrATunnelNeverAnsweredFailsItsWindowWithinTheWaitLimit) {
    // Both servers stay silent until the client hangs up.
    const auto silent = [](std::size_t, const std::string&) {
        return testing_support::Script{testing_support::silenceUntilHangUp()};
    };
    ScriptedServer noHello(silent, false, ScriptedServer::Start::OnFirstBytes);
    ScriptedServer proxy(silent);
    const struct {
        const char* name;
        std::string host;
        std::string proxy;
        std::string reason;
    } cases[] = {
        {"a ClientHello never answered", noHello.host(), "",
         "servidor inacessível (" + noHello.host() + ": tempo esgotado)"},
        {"a CONNECT never answered", "127.0.0.1:9", "http://" + proxy.host(),
         "proxy inacessível (" + proxy.host() + ": tempo esgotado)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.proxy.empty()) ::setenv("https_proxy", c.proxy.c_str(), 1);
        ChildProcess p(
            argv({"--host", "https://" + c.host, "--tempo-limite", "1", "--tentativas", "1", "-q"}),
            dir.string());
        ::unsetenv("https_proxy");
        EXPECT_EQ(p.wait(), 4) << p.err();
        EXPECT_EQ(p.err(), kWindow + c.reason + ".\nAtenção: 1 de 1 janelas não foram obtidas.\n");
    }
}

TEST_F(CliHttps, ARedirectNamesWhereItLeadsAndHowToFollowItWhenItIsHttps) {
    std::string location;
    ScriptedServer server([&](std::size_t, const std::string&) {
        return testing_support::answer("HTTP/1.0 301 Moved Permanently", "",
                                       "Location: " + location + "\r\n");
    });
    const std::string fix =
        "; use https:// no host (internet= ou molvena= em " + keyFile().string() + ", ou --host)";
    struct Case {
        const char* name;
        std::string location;
        std::string shown;
    };
    const Case cases[] = {
        {"absolute, elsewhere", "https://solmara.example/api/consulta_automatica/index.php",
         "https://solmara.example/api/consulta_automatica/index.php"},
        {"relative", "/novo/index.php?msg=metar", "/novo/index.php?msg=metar"},
        {"this host and port over https", "https://" + server.host() + "/api/x",
         "https://" + server.host() + "/api/x" + fix},
        {"bytes outside printable ASCII", "https://s\xC3\xA9.example/\x1B[31m",
         "https://s%C3%A9.example/%1B[31m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        location = c.location;
        ChildProcess p(argv({"--host", server.host()}), dir.string());
        EXPECT_EQ(p.wait(), 4) << p.err();
        EXPECT_NE(p.err().find(kWindow + "HTTP 301, redireciona para " + c.shown + ".\n"),
                  std::string::npos)
            << p.err();
    }
    EXPECT_EQ(server.requests().size(), std::size(cases));
}
