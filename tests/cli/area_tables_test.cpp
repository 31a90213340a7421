// The synop and avisos-area tables at the command line, and --formato
// geojson: one FeatureCollection that python3's json module and GDAL's
// ogrinfo read, from a saved result into -o and from the service to standard
// output as the windows arrive.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/cli_run.h"
#include "tests/support/child_process.h"
#include "tests/support/scripted_server.h"

using testing_support::ChildProcess;
using testing_support::ScriptedServer;

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// REDEMET's AIRMETs for the Amazon and Curitiba FIRs of 2020-10-20 and
// 2024-09-27 as its API sent them (quoted in SMARTPLOT's airmet script, a
// public project of Brazilian forecasters), and ICAO Annex 3's TC SIGMET.
const std::string kWarnings =
    "2020102011 - SBAZ AIRMET 8 VALID 201030/201425 SBAZ - SBAZ AMAZONICA FIR SFC VIS 0500M BR "
    "FCST WI S0835 W07044 - S0740 W07206 - S0645 W07033 - S0814 W06856 - S0835 W07044 STNR NC=\n"
    "METAR SBEG 201100Z 00000KT 9999 FEW020 27/24 Q1012=\n"
    "2020102011 - SBAZ AIRMET 7 VALID 201030/201425 SBAZ - SBAZ AMAZONICA FIR BKN CLD "
    "100/1000FT FCST WI S0835 W07044 - S0740 W07206 - S0645 W07033 - S0814 W06856 - S0835 W07044 "
    "STNR NC=\n"
    "2024092715 - SBCW AIRMET 29 VALID 271524/271600 SBCW - SBCW CURITIBA FIR   CNL AIRMET 26 "
    "271208/271600=\n"
    "YUCC SIGMET 3 VALID 251600/252200 YUDO- YUCC AMSWELL FIR TC GLORIA PSN N2706 W07306 CB OBS "
    "AT 1600Z WI 250NM OF TC CENTRE TOP FL500 NC FCST AT 2200Z TC CENTRE PSN N2740 W07345=\n";

// A python3 program that loads a GeoJSON file with the json module and
// prints, for each feature, its geometry's type (or None), its first
// position and its tipo.
const std::string kJsonSummary =
    "import json, sys\n"
    "c = json.load(open(sys.argv[1]))\n"
    "assert c['type'] == 'FeatureCollection'\n"
    "for f in c['features']:\n"
    "    g = f['geometry']\n"
    "    print(g['type'] if g else None, g['coordinates'][0][0] if g else '',"
    " f['properties']['tipo'])\n";

}  // namespace

TEST_F(CliRun, SynopTableGivesEachStationOfABulletin) {
    // synopR's two reports for 87736 (Argentina) as one bulletin, its second
    // station on the line after the AAXX line, and a METAR the table leaves
    // out.
    std::ofstream(dir / "linhas.txt", std::ios::binary)
        << "202601011200 - AAXX 01123 87736 32965 13205 10214 20143 30022 40113 5//// 80005 333 "
           "10236 20128 56000 81270=\r87737 11463 41813 10330 20148 39982 40072 5//// 60001 70700 "
           "83105=\rMETAR SAOC 011200Z 32005KT CAVOK 21/14 Q1011=\r";
    ChildProcess p({CLI_BINARY, "--entrada", "linhas.txt", "--inicio", "2026-01-01", "--fim",
                    "2026-01-01", "--formato", "csv", "--tabela", "synop"},
                   dir.string());
    EXPECT_EQ(p.wait(), 0) << p.err();
    const auto rows = linesOf(p.out());
    ASSERT_EQ(rows.size(), 3u) << p.out();
    EXPECT_TRUE(rows[0].starts_with("prefixo,estacao,observacao,vento_unidade,vento_estimado,"));
    EXPECT_EQ(rows[1],
              "202601011200 -,87736,2026-01-01T12:00Z,KT,true,1,320,5,15000,2500,21.4,14.3,63.9,"
              "1002.2,1011.3,,,,0,,,,,0,0,0,5,23.6,12.8,,,,56000 81270");
    EXPECT_EQ(rows[2],
              "202601011200 -,87737,2026-01-01T12:00Z,KT,true,4,180,13,13000,300,33,14.8,33.4,"
              "998.2,1007.2,,,,0,6,7,0,0,3,1,0,5,,,,,,");
}

TEST_F(CliRun, GeoJsonFromASavedResultIsOneCollectionThatPythonAndGdalRead) {
    std::ofstream(dir / "avisos.txt", std::ios::binary) << kWarnings;
    ChildProcess p({CLI_BINARY, "--entrada", "avisos.txt", "--inicio", "2020-10-20", "--fim",
                    "2020-10-20", "--formato", "geojson", "-o", "avisos.geojson"},
                   dir.string());
    EXPECT_EQ(p.wait(), 0) << p.err();
    EXPECT_EQ(p.out(), "");

    ChildProcess json({PYTHON3, "-c", kJsonSummary, "avisos.geojson"}, dir.string());
    EXPECT_EQ(json.wait(), 0) << json.err();
    // The Amazon's corners run clockwise as written: the ring is read back
    // to front and still begins at S0835 W07044.
    EXPECT_EQ(json.out(),
              "Polygon [-70.733333, -8.583333] AIRMET\n"
              "Polygon [-70.733333, -8.583333] AIRMET\n"
              "None  AIRMET\n"
              "None  SIGMET\n");

    ChildProcess gdal({OGRINFO, "-ro", "-al", "-so", "avisos.geojson"}, dir.string());
    EXPECT_EQ(gdal.wait(), 0) << gdal.err();
    EXPECT_NE(gdal.out().find("Feature Count: 4"), std::string::npos) << gdal.out();
    EXPECT_NE(gdal.out().find("Geometry: Polygon"), std::string::npos) << gdal.out();
    EXPECT_NE(gdal.out().find("nivel_topo: String"), std::string::npos) << gdal.out();
    EXPECT_EQ(gdal.err(), "");

    // The same warnings as CSV rows of the table.
    ChildProcess csv({CLI_BINARY, "--entrada", "avisos.txt", "--inicio", "2020-10-20", "--fim",
                      "2020-10-20", "--formato", "csv", "--tabela", "avisos-area"},
                     dir.string());
    EXPECT_EQ(csv.wait(), 0) << csv.err();
    const auto rows = linesOf(csv.out());
    ASSERT_EQ(rows.size(), 5u) << csv.out();
    EXPECT_EQ(rows[0],
              "prefixo,fir,tipo,sequencia,validade_inicio,validade_fim,centro,fenomeno,observado,"
              "observado_em,area,niveis,nivel_base,nivel_topo,movimento,intensidade,cancela,"
              "nao_decodificado");
    EXPECT_EQ(rows[3],
              "2024092715 -,SBCW,AIRMET,29,2020-10-27T15:24Z,2020-10-27T16:00Z,SBCW,,,,,,,,,,26,")
        << "REDEMET's ten-figure stamp is no service stamp: day 27 is placed near 2020-10-20";
}

TEST_F(CliRun, GeoJsonFromTheServiceStreamsAValidCollectionToStandardOutput) {
    // Three windows: an AIRMET, a window that fails, and one without
    // warnings; what comes out is still one collection.
    ScriptedServer server([](std::size_t n, const std::string&) {
        if (n == 1) return testing_support::answer("HTTP/1.0 404 Not Found", "");
        return testing_support::ok(
            n == 0 ? "201503011200 - SBRE AIRMET 2 VALID 011200/011600 SBRE-\r\n  SBRE RECIFE FIR "
                     "BKN CLD 300/0900FT OBS AT 1200Z WI S0800 W03500 - S0900 W03500 - S0900 "
                     "W03600 - S0800 W03500 TOP FL050 MOV E 10KT NC=\r\n"
                   : "");
    });
    ChildProcess p({CLI_BINARY, "--mensagens", "airmet", "--localidades", "SBRE", "--inicio",
                    "2015-03-01T00", "--fim", "2015-03-03T23", "--sem-arquivo", "--tentativas", "1",
                    "--formato", "geojson", "--host", server.host()},
                   dir.string());
    EXPECT_EQ(p.wait(), 1) << p.err();  // a window failed
    std::ofstream(dir / "saida.geojson", std::ios::binary) << p.out();
    ChildProcess json({PYTHON3, "-c", kJsonSummary, "saida.geojson"}, dir.string());
    EXPECT_EQ(json.wait(), 0) << json.err() << p.out();
    EXPECT_EQ(json.out(), "Polygon [-35, -8] AIRMET\n");
    ChildProcess gdal({OGRINFO, "-ro", "-al", "-so", "saida.geojson"}, dir.string());
    EXPECT_EQ(gdal.wait(), 0) << gdal.err();
    EXPECT_NE(gdal.out().find("Feature Count: 1"), std::string::npos) << gdal.out();
}

TEST_F(CliRun, GeoJsonTakesNoOtherTable) {
    const struct {
        std::vector<std::string> args;
        std::string mentions;
    } cases[] = {
        {{"--formato", "geojson", "--tabela", "synop"}, "--tabela avisos-area"},
        {{"--formato", "geojson", "--tabela", "mensagens"}, "--tabela avisos-area"},
        {{"--tabela", "avisos-area", "--formato", "geojson", "--separador", "cr"},
         "--separador cr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mentions);
        std::vector<std::string> args = {CLI_BINARY, "--mensagens", "sigmet", "--localidades",
                                         "SBAZ"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ChildProcess p(args, dir.string());
        EXPECT_EQ(p.wait(), 2);
        EXPECT_EQ(p.out(), "");
        EXPECT_NE(p.err().find(c.mentions), std::string::npos) << p.err();
    }
}
