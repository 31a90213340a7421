// consulta-solmara-cli's TAF verification end to end: a month of the
// stand-in's TAFs and METARs fetched from it, the summary on standard error
// and the hourly table on standard output telling the same counts.

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tools/demo-service/server.h"

namespace fs = std::filesystem;
using testing_support::ChildProcess;

namespace {

// The stand-in on 127.0.0.1, on a port of its own, for the test's life.
class StandIn {
  public:
    StandIn() {
        stop_ = solmara::demo::setUpService(server_, {});
        port_ = server_.bind_to_any_port("127.0.0.1");
        // Bound and listening already: a client that comes first waits in the
        // backlog until the loop accepts it.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~StandIn() {
        stop_();
        thread_.join();
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

  private:
    httplib::Server server_;
    std::function<void()> stop_;
    int port_ = 0;
    std::thread thread_;
};

std::vector<std::string> split(const std::string& text, char at) {
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, at)) out.push_back(item);
    return out;
}

}  // namespace

TEST(CliVerification, AMonthOfTheStandInTheSummaryAndTheTableAgree) {
    const testing_support::TestFolder folder("cli-verify");
    const fs::path& dir = folder.path();
    fs::create_directories(dir / "config");
    StandIn service;
    ChildProcess p({CLI_BINARY,
                    "--sem-arquivo",
                    "--mensagens",
                    "metar,taf",
                    "--localidades",
                    "SBSP,SBGR",
                    "--inicio",
                    "2015-03-01",
                    "--fim",
                    "2015-03-31T23",
                    "--host",
                    service.host(),
                    "-q",
                    "--formato",
                    "csv",
                    "--tabela",
                    "verificacao-taf",
                    "--verificacao-taf",
                    "--grafico-verificacao",
                    "verificacao.png"},
                   dir.string());
    ASSERT_EQ(p.wait(), 0) << p.err();

    // Rows per aerodrome and result, from the table.
    const std::vector<std::string> rows = split(p.out(), '\n');
    ASSERT_GT(rows.size(), 1u);
    EXPECT_EQ(rows[0],
              "localidade,emissao,emenda,hora,antecedencia_h,previsto_predominante,previsto_pior,"
              "previsto_melhor,observado_metar,observado_pior,resultado,condicao_prevista,"
              "condicao_pior_prevista,condicao_melhor_prevista,condicao_observada_metar,"
              "condicao_observada_pior,resultado_condicao");
    std::map<std::string, std::map<std::string, int>> count;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto f = split(rows[i], ',');
        ASSERT_EQ(f.size(), 17u) << rows[i];
        ++count[f[0]][f[10]];
        ++count[f[0]]["todas"];
    }

    // The stand-in's METAR follow its TAFs most of the time, not always.
    const std::string& err = p.err();
    for (const std::string place : {"SBSP", "SBGR"}) {
        SCOPED_TRACE(place);
        auto& c = count[place];
        const int verified = c["acerto"] + c["pior_que_previsto"] + c["melhor_que_previsto"];
        EXPECT_GT(c["acerto"], verified * 6 / 10);
        EXPECT_GT(c["pior_que_previsto"] + c["melhor_que_previsto"], 0);
        // Four TAFs a day, 24 hours each from its issue, less the hours of
        // the last day's TAFs that fall in April.
        EXPECT_EQ(c["todas"], 31 * 4 * 24 - (6 + 12 + 18)) << err;
        const std::regex first("Verificação de TAF de " + place +
                               ": ([0-9]+) horas verificadas, ([0-9]+) sem observação\\.");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(err, m, first)) << err;
        EXPECT_EQ(std::stoi(m[1]), verified);
        EXPECT_EQ(std::stoi(m[2]), c["sem observação"]);
        // Tenths of a percent, half away from zero.
        const auto pct = [&](int n) {
            const long tenths = (2000L * n + verified) / (2L * verified);
            return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
        };
        const std::string all = place + " categoria_voo todas (" + std::to_string(verified) +
                                " horas): acerto " + pct(c["acerto"]) + " %, pior que o previsto " +
                                pct(c["pior_que_previsto"]) + " %, melhor que o previsto " +
                                pct(c["melhor_que_previsto"]) + " %;";
        EXPECT_NE(err.find(all), std::string::npos) << all << "\n" << err;
    }
    // The aerodromes in the order of --localidades.
    EXPECT_LT(err.find("Verificação de TAF de SBSP"), err.find("Verificação de TAF de SBGR"));
}
