// consulta-solmara-cli's images: --grafico, --grafico-climatologia,
// --grafico-rosa with --rosa-filtro and --grafico-localidade, for a run and
// for a saved result.

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "chart/image.h"
#include "chart/time.h"
#include "cli/options.h"
#include "decode/message.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/scripted_server.h"
#include "tests/support/worked_example.h"

namespace fs = std::filesystem;
namespace cli = solmara::cli;
namespace chart = solmara::chart;
using testing_support::ChildProcess;
using testing_support::ScriptedServer;

namespace {

using testing_support::readFile;

// The width and height in a PNG's IHDR chunk.
std::pair<unsigned, unsigned> pngSize(const std::string& png) {
    const auto number = [&](std::size_t at) {
        return (static_cast<unsigned>(static_cast<unsigned char>(png[at])) << 24) |
               (static_cast<unsigned>(static_cast<unsigned char>(png[at + 1])) << 16) |
               (static_cast<unsigned>(static_cast<unsigned char>(png[at + 2])) << 8) |
               static_cast<unsigned>(static_cast<unsigned char>(png[at + 3]));
    };
    return {number(16), number(20)};
}

bool parsesAsSvg(const std::string& svg) {
    const std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "chart.svg", nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        &xmlFreeDoc);
    if (!doc) return false;
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    return root && std::string(reinterpret_cast<const char*>(root->name)) == "svg";
}

// The image the program should write for `lines` (one message each, days
// placed against 2015-03-01) over 2015-03-01T00 to `lastHour` that day.
std::string expectedImage(const std::string& lines, const std::string& locality, int lastHour,
                          chart::View view, const chart::SceneOptions& options = {}) {
    chart::Collector c;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);)
        c.add(solmara::decode::decode(line, {2015, 3, 1, 0, 0}));
    c.commit();
    const std::int64_t first = chart::hourNumber({2015, 3, 1, 0, 0});
    return chart::renderImage(
        chart::ImageFormat::Png, 1200, 800,
        chart::makeScene(c.localities(), locality, {first, lastHour + 1}, view, options));
}

class CliCharts : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir / "config");
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    }
    const testing_support::TestFolder folder{"cli-charts"};
    const fs::path dir = folder.path();
};

TEST(CliChartOptions, FilesByExtensionAndALocalityOnlyWithAChart) {
    using Args = std::vector<std::string_view>;
    const Args base = {"--entrada", "a.txt", "--inicio", "2015-03-01", "--fim", "2015-03-01"};
    auto with = [&](Args extra) {
        Args a = base;
        a.insert(a.end(), extra.begin(), extra.end());
        return cli::parse(a);
    };
    const auto ok = with(
        {"--grafico", "s.SVG", "--grafico-climatologia", "c.png", "--grafico-localidade", "SBGR"});
    ASSERT_TRUE(std::holds_alternative<cli::Options>(ok));
    const auto& o = std::get<cli::Options>(ok);
    EXPECT_EQ(o.seriesChart, "s.SVG");
    EXPECT_EQ(o.climatologyChart, "c.png");
    EXPECT_EQ(o.chartLocality, "SBGR");
    EXPECT_EQ(o.roseChart, std::nullopt);
    const auto rose = with({"--grafico-rosa", "r.svg", "--rosa-filtro", "rajadas"});
    ASSERT_TRUE(std::holds_alternative<cli::Options>(rose));
    EXPECT_EQ(std::get<cli::Options>(rose).roseChart, "r.svg");
    EXPECT_EQ(std::get<cli::Options>(rose).roseFilter, chart::RoseFilter::Gusts);
    // As --localidades takes it: without regard to case.
    for (const std::string_view typed : {"sbgr", "SbGr"}) {
        const auto lower = with({"--grafico", "s.png", "--grafico-localidade", typed});
        ASSERT_TRUE(std::holds_alternative<cli::Options>(lower)) << typed;
        EXPECT_EQ(std::get<cli::Options>(lower).chartLocality, "SBGR") << typed;
    }

    const struct {
        Args extra;
        std::string mentions;
    } errors[] = {
        {{"--grafico", "s.jpg"}, "PNG (.png) ou SVG (.svg): \"s.jpg\""},
        {{"--grafico-climatologia", "c"}, "PNG (.png) ou SVG (.svg): \"c\""},
        {{"--grafico"}, "--grafico pede um valor"},
        {{"--grafico-localidade", "SBGR"}, "só vale com --grafico"},
        {{"--grafico", "s.png", "--grafico-localidade", "SBGRX"}, "\"SBGRX\""},
        {{"--grafico-rosa", "r.gif"}, "PNG (.png) ou SVG (.svg): \"r.gif\""},
        {{"--grafico", "s.png", "--rosa-filtro", "imc"},
         "--rosa-filtro só vale com --grafico-rosa"},
        {{"--grafico-rosa", "r.png", "--rosa-filtro", "IFR"},
         "filtro inválido em --rosa-filtro: \"IFR\""},
        {{"--grafico-rosa", "r.png", "--rosa-filtro"}, "--rosa-filtro pede um valor"},
    };
    for (const auto& e : errors) {
        SCOPED_TRACE(e.mentions);
        const auto p = with(e.extra);
        ASSERT_TRUE(std::holds_alternative<cli::UsageError>(p));
        EXPECT_NE(std::get<cli::UsageError>(p).message.find(e.mentions), std::string::npos)
            << std::get<cli::UsageError>(p).message;
    }
}

TEST_F(CliCharts, ARunWritesBothImagesAndTheMessagesAsBefore) {
    ScriptedServer server([](std::size_t n, const std::string&) {
        return testing_support::ok(testing_support::kExampleBodies[n % 3]);
    });
    ChildProcess p({CLI_BINARY, "--mensagens", "metar", "--localidades", "SBGR,SBGL", "--inicio",
                    "2015-03-01T00", "--fim", "2015-03-03T23", "--host", server.host(), "--grafico",
                    "serie.png", "--grafico-climatologia", "clima.svg"},
                   dir.string());
    EXPECT_EQ(p.wait(), 0) << p.err();
    EXPECT_EQ(p.out(),
              "METAR SBGR 011200Z 33005KT CAVOK 27/18 Q1015=\nMETAR SBGL 011200Z 18008KT CAVOK  "
              "30/21 Q1013=\nMETAR SBGR 011300Z 34006KT CAVOK 28/18 Q1014=\n");
    const std::string png = readFile(dir / "serie.png");
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(pngSize(png), (std::pair{1200u, 800u}));
    EXPECT_TRUE(parsesAsSvg(readFile(dir / "clima.svg")));
}

TEST_F(CliCharts, AnUnknownExtensionIsRefusedBeforeAnyRequest) {
    ScriptedServer server(
        [](std::size_t, const std::string&) { return testing_support::ok("METAR SBGR="); });
    ChildProcess p(
        {CLI_BINARY, "--mensagens", "metar", "--localidades", "SBGR", "--inicio", "2015-03-01T00",
         "--fim", "2015-03-01T23", "--host", server.host(), "--grafico", "serie.jpg"},
        dir.string());
    EXPECT_EQ(p.wait(), 2);
    EXPECT_NE(p.err().find("PNG (.png) ou SVG (.svg)"), std::string::npos) << p.err();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(fs::exists(dir / "serie.jpg"));
}

// An image is a file like -o: one that cannot be made costs no run, and a
// run that obtained nothing leaves the one there as it was.
TEST_F(CliCharts, AnImageThatCannotBeMadeCostsNoRunAndAFailedRunKeepsTheOldOne) {
    ScriptedServer server([](std::size_t, const std::string&) {
        return testing_support::answer("HTTP/1.0 500 Internal Server Error", "");
    });
    const std::vector<std::string> base = {CLI_BINARY,
                                           "--mensagens",
                                           "metar",
                                           "--localidades",
                                           "SBGR",
                                           "--inicio",
                                           "2015-03-01T00",
                                           "--fim",
                                           "2015-03-01T23",
                                           "--host",
                                           server.host(),
                                           "--tentativas",
                                           "1",
                                           "-q"};
    auto args = [&](std::vector<std::string> extra) {
        std::vector<std::string> a = base;
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    };

    ChildProcess noFolder(args({"--grafico", "falta/serie.png"}), dir.string());
    EXPECT_EQ(noFolder.wait(), 3);
    EXPECT_NE(noFolder.err().find("falta/serie.png"), std::string::npos) << noFolder.err();
    EXPECT_TRUE(server.requests().empty());

    std::ofstream(dir / "serie.png", std::ios::binary) << "precious";
    ChildProcess failed(args({"--grafico", "serie.png", "-o", "saida.txt"}), dir.string());
    EXPECT_EQ(failed.wait(), 4) << failed.err();
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(readFile(dir / "serie.png"), "precious");
}

TEST_F(CliCharts, ASavedResultIsDrawnForTheFirstLocalityOrTheOneChosen) {
    std::string saved;
    for (int h = 0; h < 6; ++h) {
        char line[128];
        std::snprintf(line, sizeof line, "METAR SBSP 01%02d00Z 33005KT %s 2%d/18 Q101%d=\n", h,
                      h == 2 ? "1500 BR OVC003" : "CAVOK", h, h);
        saved += line;
        std::snprintf(line, sizeof line, "METAR SBGR 01%02d00Z 18008KT CAVOK 30/21 Q1013=\n", h);
        if (h != 4) saved += line;
    }
    std::ofstream(dir / "dia.txt", std::ios::binary) << saved;
    const std::vector<std::string> base = {
        CLI_BINARY, "--entrada",     "dia.txt", "--inicio", "2015-03-01T00",
        "--fim",    "2015-03-01T05", "-o",      "saida.txt"};
    auto args = [&](std::vector<std::string> extra) {
        std::vector<std::string> a = base;
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    };
    ChildProcess first(args({"--grafico", "s.png", "--grafico-climatologia", "c.png"}),
                       dir.string());
    EXPECT_EQ(first.wait(), 0) << first.err();
    EXPECT_EQ(readFile(dir / "saida.txt"), saved);
    const std::string sbsp = expectedImage(saved, "SBSP", 5, chart::View::Series);
    EXPECT_TRUE(readFile(dir / "s.png") == sbsp);
    EXPECT_TRUE(readFile(dir / "c.png") ==
                expectedImage(saved, "SBSP", 5, chart::View::Climatology));

    ChildProcess chosen(args({"--grafico", "s.png", "--grafico-localidade", "SBGR"}), dir.string());
    EXPECT_EQ(chosen.wait(), 0) << chosen.err();
    const std::string sbgr = readFile(dir / "s.png");
    EXPECT_TRUE(sbgr == expectedImage(saved, "SBGR", 5, chart::View::Series));
    EXPECT_FALSE(sbgr == sbsp);
    EXPECT_EQ(chosen.err(), "");

    // A locality the result does not have: its picture is the sentence, and
    // standard error says so; the exit status is the run's.
    ChildProcess absent(args({"--grafico", "s.png", "--grafico-localidade", "sbkp"}), dir.string());
    EXPECT_EQ(absent.wait(), 0) << absent.err();
    EXPECT_EQ(absent.err(), "Nenhum informe de SBKP no resultado.\n");
    EXPECT_TRUE(readFile(dir / "s.png") == expectedImage(saved, "SBKP", 5, chart::View::Series));
}

TEST_F(CliCharts, AResultWithoutMetarStillWritesTheImageWithItsSentence) {
    const std::string saved =
        "TAF SBGR 010000Z 0100/0124 18010KT CAVOK=\nMETAR SBGR 010100Z NIL=\n";
    std::ofstream(dir / "taf.txt", std::ios::binary) << saved;
    ChildProcess p({CLI_BINARY, "--entrada", "taf.txt", "--inicio", "2015-03-01T00", "--fim",
                    "2015-03-01T05", "-o", "/dev/null", "--grafico", "s.svg", "--grafico", "s.png"},
                   dir.string());
    EXPECT_EQ(p.wait(), 0) << p.err();
    EXPECT_TRUE(readFile(dir / "s.png") == expectedImage(saved, "", 5, chart::View::Series));
    EXPECT_FALSE(fs::exists(dir / "s.svg"));  // the last --grafico counts
}

TEST_F(CliCharts, TheRoseIsWrittenWithItsFilterAndItsFilterAloneIsAUsageError) {
    std::string saved;
    for (int h = 0; h < 6; ++h) {
        char line[128];
        std::snprintf(line, sizeof line, "METAR SBGR 01%02d00Z %s %s 2%d/18 Q1013=\n", h,
                      h % 3 == 0 ? "09012G25KT"
                      : h == 4   ? "VRB03KT"
                                 : "27008KT",
                      h < 3 ? "1500 BR OVC003" : "CAVOK", h);
        saved += line;
    }
    std::ofstream(dir / "dia.txt", std::ios::binary) << saved;
    const std::vector<std::string> base = {
        CLI_BINARY, "--entrada",     "dia.txt", "--inicio", "2015-03-01T00",
        "--fim",    "2015-03-01T05", "-o",      "/dev/null"};
    auto args = [&](std::vector<std::string> extra) {
        std::vector<std::string> a = base;
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    };
    ChildProcess all(args({"--grafico-rosa", "r.png"}), dir.string());
    EXPECT_EQ(all.wait(), 0) << all.err();
    EXPECT_TRUE(readFile(dir / "r.png") == expectedImage(saved, "SBGR", 5, chart::View::Rose));
    ChildProcess ifr(args({"--grafico-rosa", "r.png", "--rosa-filtro", "ifr-ou-pior"}),
                     dir.string());
    EXPECT_EQ(ifr.wait(), 0) << ifr.err();
    const std::string filtered = readFile(dir / "r.png");
    EXPECT_TRUE(filtered == expectedImage(saved, "SBGR", 5, chart::View::Rose,
                                          {.roseFilter = chart::RoseFilter::IfrOrWorse}));
    EXPECT_FALSE(filtered == expectedImage(saved, "SBGR", 5, chart::View::Rose));

    std::filesystem::remove(dir / "r.png");
    ChildProcess alone(args({"--rosa-filtro", "imc"}), dir.string());
    EXPECT_EQ(alone.wait(), 2);
    EXPECT_NE(alone.err().find("--rosa-filtro só vale com --grafico-rosa"), std::string::npos)
        << alone.err();
    EXPECT_FALSE(fs::exists(dir / "r.png"));
}

}  // namespace

// The drawing is a module loaded by a run that asks for an image: a program
// without it (here a copy of the program alone in a folder) still runs text,
// and one asked for an image stops before the run, leaving -o and the image
// unmade, rather than at the end of a whole fetch.
TEST_F(CliCharts, AProgramWithoutItsDrawingModuleRunsTextAndRefusesImagesBeforeTheRun) {
    fs::create_directories(dir / "bin");
    const fs::path lonely = dir / "bin" / "consulta-solmara-cli";
    fs::copy_file(CLI_BINARY, lonely);
    const std::string saved = "2015030100 - METAR SBGR 010000Z 18008KT CAVOK 30/21 Q1013=\n";
    std::ofstream(dir / "dia.txt", std::ios::binary) << saved;
    const std::vector<std::string> text = {lonely.string(), "--entrada",  "dia.txt",
                                           "--inicio",      "2015-03-01", "--fim",
                                           "2015-03-01",    "-o",         "saida.txt"};
    ChildProcess plain(text, dir.string());
    EXPECT_EQ(plain.wait(), 0) << plain.err();
    EXPECT_EQ(readFile(dir / "saida.txt"), saved);
    fs::remove(dir / "saida.txt");

    for (const char* option : {"--grafico", "--grafico-verificacao"}) {
        std::vector<std::string> drawn = text;
        drawn.insert(drawn.end(), {option, "imagem.png"});
        ChildProcess refused(drawn, dir.string());
        EXPECT_EQ(refused.wait(), 3) << option;
        EXPECT_NE(refused.err().find("Os gráficos não podem ser desenhados: módulo não encontrado"),
                  std::string::npos)
            << option << ": " << refused.err();
        EXPECT_FALSE(fs::exists(dir / "imagem.png")) << option;
        EXPECT_FALSE(fs::exists(dir / "saida.txt")) << option;
    }
}
