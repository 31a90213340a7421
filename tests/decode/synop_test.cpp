// SYNOP (FM 12) station reports read into the `synop` table: real reports
// whole, then each section's groups one at a time, then bulletins that run
// over several lines.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "decode/groups.h"
#include "decode/records.h"
#include "decode/synop.h"

using solmara::decode::DateTime;
using solmara::decode::Row;
using solmara::decode::SynopReader;
using solmara::decode::synopRow;

namespace {

using Expected = std::map<std::string, std::string>;

// Every column of `row` against `expected`: the columns it names have its
// text, every other one is empty.
void expectRow(const Row& row, const Expected& expected) {
    std::map<std::string, std::string> missing = expected;
    for (const auto& field : row) {
        const auto at = expected.find(std::string(field.name));
        const std::string want = at == expected.end() ? "" : at->second;
        EXPECT_EQ(field.text, want) << "column " << field.name;
        missing.erase(std::string(field.name));
    }
    for (const auto& [name, value] : missing) ADD_FAILURE() << "no column " << name;
}

// The row of a single line read on its own.
Row rowOf(std::string_view line, const DateTime& reference) {
    SynopReader reader;
    const auto report = reader.line(line, reference);
    if (!report) {
        ADD_FAILURE() << "not read as a SYNOP: " << line;
        return {};
    }
    return synopRow(*report);
}

struct RealCase {
    const char* source;
    const char* line;
    DateTime reference;
    Expected expected;
};

// Real reports, whole. Each names where it was published.
const RealCase kRealReports[] = {
    // pymetdecoder (github.com/antarctica/pymetdecoder), README and
    // tests/test_synop.py TestSynopAAXX: Mount Pleasant, Falkland Islands.
    {"pymetdecoder TestSynopAAXX",
     "AAXX 01004 88889 12782 61506 10094 20047 30111 40197 53007 60001 70102 81541 "
     "333 10178 21073 34101",
     {2023, 1, 1, 3, 0},
     {{"estacao", "88889"},
      {"observacao", "2023-01-01T00:00Z"},
      {"vento_unidade", "KT"},
      {"vento_estimado", "false"},
      {"nuvens_total_oitavos", "6"},
      {"vento_direcao_graus", "150"},
      {"vento_velocidade", "6"},
      {"visibilidade_m", "40000"},
      {"base_nuvem_baixa", "1500"},
      {"temperatura_c", "9.4"},
      {"ponto_orvalho_c", "4.7"},
      {"umidade_relativa_pct", "72.5"},
      {"pressao_estacao_hpa", "1011.1"},
      {"pressao_mar_hpa", "1019.7"},
      {"tendencia_caracteristica", "3"},
      {"tendencia_hpa", "0.7"},
      {"precipitacao_mm", "0"},
      {"precipitacao_periodo_h", "6"},
      {"tempo_presente", "1"},
      {"tempo_passado1", "0"},
      {"tempo_passado2", "2"},
      {"nuvens_baixas_oitavos", "1"},
      {"nuvem_baixa", "5"},
      {"nuvem_media", "4"},
      {"nuvem_alta", "1"},
      {"temp_max_c", "17.8"},
      {"temp_min_c", "-7.3"},
      {"nao_decodificado", "34101"}}},
    // pymetdecoder TestSynopAAXXAntarctic (station 89646): speed beyond 99
    // in a 00fff group, 29UUU, a station pressure below 1000 hPa and a
    // geopotential group.
    {"pymetdecoder TestSynopAAXXAntarctic",
     "AAXX 20104 89646 46/// /2299 00113 29079 37708 42010 333 01268",
     {2023, 1, 20, 12, 0},
     {{"estacao", "89646"},
      {"observacao", "2023-01-20T10:00Z"},
      {"vento_unidade", "KT"},
      {"vento_estimado", "false"},
      {"vento_direcao_graus", "220"},
      {"vento_velocidade", "113"},
      {"umidade_relativa_pct", "79"},
      {"pressao_estacao_hpa", "770.8"},
      {"geopotencial", "2010"},
      {"nao_decodificado", "01268"}}},
    // pymetdecoder TestSynopAAXXExtraGroupAfterRainfall (Colombia, 80110):
    // wind in m/s, variable direction, iR 0 with the section-3 6-group left
    // unread because section 1 gave the precipitation.
    {"pymetdecoder TestSynopAAXXExtraGroupAfterRainfall",
     "AAXX 24121 80110 01565 79901 10173 20173 38512 60004 7052/ 81550 "
     "333 20167 30/// 55066 56990 59006 60007 81630",
     {2023, 1, 24, 14, 0},
     {{"estacao", "80110"},
      {"observacao", "2023-01-24T12:00Z"},
      {"vento_unidade", "MPS"},
      {"vento_estimado", "false"},
      {"nuvens_total_oitavos", "7"},
      {"vento_velocidade", "1"},
      {"visibilidade_m", "15000"},
      {"base_nuvem_baixa", "600"},
      {"temperatura_c", "17.3"},
      {"ponto_orvalho_c", "17.3"},
      {"umidade_relativa_pct", "100"},
      {"pressao_estacao_hpa", "851.2"},
      {"precipitacao_mm", "0"},
      {"precipitacao_periodo_h", "24"},
      {"tempo_presente", "5"},
      {"tempo_passado1", "2"},
      {"nuvens_baixas_oitavos", "1"},
      {"nuvem_baixa", "5"},
      {"nuvem_media", "5"},
      {"nuvem_alta", "0"},
      {"temp_min_c", "16.7"},
      {"insolacao_h", "6.6"},
      {"nao_decodificado", "30/// 56990 59006 60007 81630"}}},
    // pymetdecoder TestSynopAAXXMultipleRadiationWithPrecip (89022): iR 2,
    // so section 3's last 6-group is the precipitation and the 6-groups
    // after 55 before it are radiation.
    {"pymetdecoder TestSynopAAXXMultipleRadiationWithPrecip",
     "AAXX 01004 89022 22782 61506 30111 333 55055 01234 60300 55301 00331 60001 60123",
     {2023, 1, 1, 0, 0},
     {{"estacao", "89022"},
      {"observacao", "2023-01-01T00:00Z"},
      {"vento_unidade", "KT"},
      {"vento_estimado", "false"},
      {"nuvens_total_oitavos", "6"},
      {"vento_direcao_graus", "150"},
      {"vento_velocidade", "6"},
      {"visibilidade_m", "40000"},
      {"base_nuvem_baixa", "1500"},
      {"pressao_estacao_hpa", "1011.1"},
      {"precipitacao_mm", "12"},
      {"precipitacao_periodo_h", "18"},
      {"insolacao_h", "5.5"},
      {"nao_decodificado", "01234 60300 55301 00331 60001"}}},
    // pymetdecoder TestSynopAAXXSection4: iR 3 (no precipitation) and a
    // section 4 kept as text.
    {"pymetdecoder TestSynopAAXXSection4",
     "AAXX 01004 89022 32782 61506 30111 333 10178 444 21053 34810",
     {2023, 1, 1, 0, 0},
     {{"estacao", "89022"},
      {"observacao", "2023-01-01T00:00Z"},
      {"vento_unidade", "KT"},
      {"vento_estimado", "false"},
      {"nuvens_total_oitavos", "6"},
      {"vento_direcao_graus", "150"},
      {"vento_velocidade", "6"},
      {"visibilidade_m", "40000"},
      {"base_nuvem_baixa", "1500"},
      {"pressao_estacao_hpa", "1011.1"},
      {"precipitacao_mm", "0"},
      {"temp_max_c", "17.8"},
      {"secoes_outras", "444 21053 34810"}}},
    // synopR (github.com/ezequiel9315/synopR), the examples of
    // show_synop_data and parse_ogimet: Argentina, station 87736, as OGIMET
    // serves it. iw 3 is an estimated wind in knots.
    {"synopR show_synop_data example",
     "AAXX 01123 87736 32965 13205 10214 20143 30022 40113 5//// 80005 "
     "333 10236 20128 56000 81270=",
     {2026, 1, 1, 12, 0},
     {{"estacao", "87736"},
      {"observacao", "2026-01-01T12:00Z"},
      {"vento_unidade", "KT"},
      {"vento_estimado", "true"},
      {"nuvens_total_oitavos", "1"},
      {"vento_direcao_graus", "320"},
      {"vento_velocidade", "5"},
      {"visibilidade_m", "15000"},
      {"base_nuvem_baixa", "2500"},
      {"temperatura_c", "21.4"},
      {"ponto_orvalho_c", "14.3"},
      {"umidade_relativa_pct", "63.9"},
      {"pressao_estacao_hpa", "1002.2"},
      {"pressao_mar_hpa", "1011.3"},
      {"precipitacao_mm", "0"},
      {"nuvens_baixas_oitavos", "0"},
      {"nuvem_baixa", "0"},
      {"nuvem_media", "0"},
      {"nuvem_alta", "5"},
      {"temp_max_c", "23.6"},
      {"temp_min_c", "12.8"},
      {"nao_decodificado", "56000 81270"}}},
    {"synopR show_synop_data example, 18Z",
     "AAXX 01183 87736 11463 41813 10330 20148 39982 40072 5//// 60001 70700 83105 "
     "333 56600 83818=",
     {2026, 1, 1, 18, 0},
     {{"estacao", "87736"},
      {"observacao", "2026-01-01T18:00Z"},
      {"vento_unidade", "KT"},
      {"vento_estimado", "true"},
      {"nuvens_total_oitavos", "4"},
      {"vento_direcao_graus", "180"},
      {"vento_velocidade", "13"},
      {"visibilidade_m", "13000"},
      {"base_nuvem_baixa", "300"},
      {"temperatura_c", "33"},
      {"ponto_orvalho_c", "14.8"},
      {"umidade_relativa_pct", "33.4"},
      {"pressao_estacao_hpa", "998.2"},
      {"pressao_mar_hpa", "1007.2"},
      {"precipitacao_mm", "0"},
      {"precipitacao_periodo_h", "6"},
      {"tempo_presente", "7"},
      {"tempo_passado1", "0"},
      {"tempo_passado2", "0"},
      {"nuvens_baixas_oitavos", "3"},
      {"nuvem_baixa", "1"},
      {"nuvem_media", "0"},
      {"nuvem_alta", "5"},
      {"nao_decodificado", "56600 83818"}}},
    // synopR's example of a day's reports from OGIMET (the report after its
    // "87736,2026,02,01,03,00," columns): a NIL report keeps its station,
    // time and unit only.
    {"synopR NIL report",
     "AAXX 01034 87736 NIL=",
     {2026, 2, 1, 0, 0},
     {{"estacao", "87736"}, {"observacao", "2026-02-01T03:00Z"}, {"vento_unidade", "KT"}}},
};

TEST(SynopTest, RealReportsReadWhole) {
    for (const RealCase& c : kRealReports) {
        SCOPED_TRACE(std::string(c.source) + ": " + c.line);
        expectRow(rowOf(c.line, c.reference), c.expected);
    }
}

// One group at a time, within a report of this station and time, against
// the columns it fills (and nao_decodificado, which is checked every time).
struct GroupCase {
    const char* section1;  // from iRixhVV on
    Expected expected;     // besides estacao, observacao and the wind unit
};

const GroupCase kGroupCases[] = {
    // iRixhVV: VV by code table 4377 and h by code table 1600, lower bounds.
    {"10000 /////", {{"visibilidade_m", "0"}, {"base_nuvem_baixa", "0"}}},
    {"12150 /////", {{"visibilidade_m", "5000"}, {"base_nuvem_baixa", "50"}}},
    {"12353 /////", {{"base_nuvem_baixa", "200"}}},  // 51 to 55 are not used
    {"12456 /////", {{"visibilidade_m", "6000"}, {"base_nuvem_baixa", "300"}}},
    {"12580 /////", {{"visibilidade_m", "30000"}, {"base_nuvem_baixa", "600"}}},
    {"12681 /////", {{"visibilidade_m", "35000"}, {"base_nuvem_baixa", "1000"}}},
    {"12788 /////", {{"visibilidade_m", "70000"}, {"base_nuvem_baixa", "1500"}}},
    {"12889 /////", {{"visibilidade_m", "70000"}, {"base_nuvem_baixa", "2000"}}},
    {"12990 /////", {{"visibilidade_m", "0"}, {"base_nuvem_baixa", "2500"}}},
    {"12/94 /////", {{"visibilidade_m", "1000"}}},
    {"12/99 /////", {{"visibilidade_m", "50000"}}},
    {"12/// /////", {}},
    // iR 3 is no precipitation, iR 4 not observed.
    {"32/// /////", {{"precipitacao_mm", "0"}}},
    {"42/// /////", {}},
    // Nddff: 00 is calm, 99 variable, 00fff after ff 99, N 9 an obscured sky.
    {"42/// 90000",
     {{"nuvens_total_oitavos", "9"}, {"vento_direcao_graus", "0"}, {"vento_velocidade", "0"}}},
    {"42/// 89904", {{"nuvens_total_oitavos", "8"}, {"vento_velocidade", "4"}}},
    {"42/// 22203 333 10310",  // an Nddff of 222ff is no section 2
     {{"nuvens_total_oitavos", "2"},
      {"vento_direcao_graus", "220"},
      {"vento_velocidade", "3"},
      {"temp_max_c", "31"}}},
    {"42/// /3699 00120", {{"vento_direcao_graus", "360"}, {"vento_velocidade", "120"}}},
    {"42/// /3799", {{"vento_velocidade", "99"}}},  // dd 37 is no direction
    // Temperatures and humidity.
    {"42/// ///// 11012 21034",
     {{"temperatura_c", "-1.2"}, {"ponto_orvalho_c", "-3.4"}, {"umidade_relativa_pct", "85"}}},
    {"42/// ///// 10250 29065", {{"temperatura_c", "25"}, {"umidade_relativa_pct", "65"}}},
    {"42/// ///// 12012 29101", {{"nao_decodificado", "12012 29101"}}},  // sn 2, UUU 101
    // Pressures, a3hhh, tendency.
    {"42/// ///// 39876 40123", {{"pressao_estacao_hpa", "987.6"}, {"pressao_mar_hpa", "1012.3"}}},
    {"42/// ///// 49987", {{"pressao_mar_hpa", "998.7"}}},
    {"42/// ///// 48576", {{"geopotencial", "8576"}}},
    {"42/// ///// 43123", {{"nao_decodificado", "43123"}}},  // a3 3 is no surface
    {"42/// ///// 57015", {{"tendencia_caracteristica", "7"}, {"tendencia_hpa", "-1.5"}}},
    {"42/// ///// 52015", {{"tendencia_caracteristica", "2"}, {"tendencia_hpa", "1.5"}}},
    {"42/// ///// 59015", {{"nao_decodificado", "59015"}}},
    // 6RRRtR by code tables 3590 and 4019.
    {"12/// ///// 69901", {{"precipitacao_mm", "0"}, {"precipitacao_periodo_h", "6"}}},
    {"12/// ///// 69955", {{"precipitacao_mm", "0.5"}, {"precipitacao_periodo_h", "1"}}},
    {"12/// ///// 69899", {{"precipitacao_mm", "989"}, {"precipitacao_periodo_h", "15"}}},
    {"12/// ///// 61230", {{"precipitacao_mm", "123"}}},
    {"12/// ///// 6////", {}},
    // Weather and clouds, code figures as integers.
    {"42/// ///// 70261",
     {{"tempo_presente", "2"}, {"tempo_passado1", "6"}, {"tempo_passado2", "1"}}},
    {"42/// ///// 8////", {}},
    {"42/// ///// 87/29",
     {{"nuvens_baixas_oitavos", "7"}, {"nuvem_media", "2"}, {"nuvem_alta", "9"}}},
    // Groups with no column, out of order, repeated, or not five figures.
    {"42/// ///// 91200", {{"nao_decodificado", "91200"}}},
    {"42/// ///// 30123 10150", {{"pressao_estacao_hpa", "1012.3"}, {"nao_decodificado", "10150"}}},
    {"42/// ///// 10150 10160", {{"temperatura_c", "15"}, {"nao_decodificado", "10160"}}},
    {"42/// ///// 1015 1A150 TSRA", {{"nao_decodificado", "1015 1A150 TSRA"}}},
    // Section 3: extremes before higher indicators, sunshine up to 240,
    // 24-hour precipitation (9999 a trace).
    {"42/// ///// 333 10310 20105 55240 79999",
     {{"temp_max_c", "31"},
      {"temp_min_c", "10.5"},
      {"insolacao_h", "24"},
      {"precipitacao_24h_mm", "0"}}},
    {"42/// ///// 333 70123 55241",
     {{"precipitacao_24h_mm", "12.3"}, {"nao_decodificado", "55241"}}},
    {"42/// ///// 333 20105 10310", {{"temp_min_c", "10.5"}, {"nao_decodificado", "10310"}}},
    {"22/// ///// 333 60012", {{"precipitacao_mm", "1"}, {"precipitacao_periodo_h", "12"}}},
    {"12/// ///// 333 60012", {{"nao_decodificado", "60012"}}},  // iR 1: not here
    // Sections 2, 4 and 5 as text; a second section 3 is not read.
    {"42/// ///// 22200 00251 333 10310 555 1////",
     {{"temp_max_c", "31"}, {"secoes_outras", "22200 00251 555 1////"}}},
    {"333 10310", {{"temp_max_c", "31"}}},  // no section 1
    {"42/// ///// 333 10310 333 10320", {{"temp_max_c", "31"}, {"nao_decodificado", "333 10320"}}},
};

TEST(SynopTest, EachGroupFillsItsColumns) {
    for (const GroupCase& c : kGroupCases) {
        const std::string line = std::string("AAXX 15184 83378 ") + c.section1;
        SCOPED_TRACE(line);
        Expected expected = c.expected;
        expected["estacao"] = "83378";
        expected["observacao"] = "2015-03-15T18:00Z";
        expected["vento_unidade"] = "KT";
        expected["vento_estimado"] = "false";
        expectRow(rowOf(line, {2015, 3, 10, 0, 0}), expected);
    }
}

// The wind indicator iw: the unit and whether the wind was estimated.
TEST(SynopTest, WindIndicatorGivesUnitAndEstimate) {
    const struct {
        char iw;
        const char* unit;
        const char* estimated;
    } cases[] = {{'0', "MPS", "true"}, {'1', "MPS", "false"}, {'3', "KT", "true"},
                 {'4', "KT", "false"}, {'/', "", ""},         {'2', "", ""}};
    for (const auto& c : cases) {
        const std::string line = std::string("AAXX 1518") + c.iw + " 83378 42/// 91205";
        SCOPED_TRACE(line);
        expectRow(rowOf(line, {2015, 3, 10, 0, 0}), {{"estacao", "83378"},
                                                     {"observacao", "2015-03-15T18:00Z"},
                                                     {"vento_unidade", c.unit},
                                                     {"vento_estimado", c.estimated},
                                                     {"nuvens_total_oitavos", "9"},
                                                     {"vento_direcao_graus", "120"},
                                                     {"vento_velocidade", "5"}});
    }
}

// A bulletin's later stations come as lines of their own, after the first,
// and take its prefix and YYGGiw; any other line ends the bulletin. The
// reports are synopR's two 87736 reports above, the second sent as the
// bulletin's next station.
TEST(SynopTest, BulletinStationsTakeTheTimeOfTheirAaxxLine) {
    SynopReader reader;
    const DateTime window{2026, 1, 1, 0, 0};
    const auto first = reader.line(
        "202601011200 - SMAG20 SABM 011200 AAXX 01123 87736 32965 13205 10214 20143 30022 "
        "40113 5//// 80005 333 10236 20128=",
        window);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->prefixo, "202601011200 - SMAG20 SABM 011200");
    const auto second =
        reader.line("87736 11463 41813 10330 20148 39982 40072 5//// 60001 70700 83105=", window);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->prefixo, first->prefixo);
    EXPECT_EQ(second->observacao, "2026-01-01T12:00Z");
    EXPECT_EQ(second->vento_unidade, "KT");
    EXPECT_EQ(second->temperatura_c, 33.0);
    EXPECT_EQ(second->nao_decodificado, "");
    const auto nil = reader.line("87737 NIL=", window);
    ASSERT_TRUE(nil);
    EXPECT_EQ(nil->estacao, "87737");
    EXPECT_EQ(nil->observacao, "2026-01-01T12:00Z");

    EXPECT_FALSE(reader.line("METAR SBGR 011200Z 18005KT CAVOK 25/18 Q1012=", window));
    EXPECT_FALSE(reader.line("87736 11463 41813 10330=", window))
        << "a station line after another kind of message belongs to no bulletin";
}

TEST(SynopTest, StateTakenBackReopensTheBulletin) {
    SynopReader reader;
    const DateTime window{2026, 1, 1, 0, 0};
    ASSERT_TRUE(reader.line("AAXX 01123 87736 32965 13205=", window));
    const SynopReader::State open = reader.state();
    EXPECT_FALSE(reader.line("TAF SBGR 011200Z 0112/0212 18005KT CAVOK=", window));
    reader.restore(open);
    const auto later = reader.line("87737 32965 13205=", window);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->observacao, "2026-01-01T12:00Z");
}

// Lines that are no land station's SYNOP give nothing: a ship's, a TEMP, an
// AAXX without a station, a day that names no date.
TEST(SynopTest, OtherLinesGiveNothing) {
    for (const char* line :
         {"BBXX 51002 19001 99170 71577 46/// /0709 10267=", "TTAA 65121 83378 99012 25456 18005=",
          "AAXX 01124=", "AAXX 0112 83378 32970=", ""}) {
        SCOPED_TRACE(line);
        SynopReader reader;
        EXPECT_FALSE(reader.line(line, {2015, 3, 1, 0, 0}));
    }
    SynopReader reader;
    const auto noDay = reader.line("AAXX 32124 83378 32970 00000=", {2015, 3, 1, 0, 0});
    ASSERT_TRUE(noDay);
    EXPECT_EQ(noDay->observacao, "");
    EXPECT_EQ(noDay->estacao, "83378");
}

}  // namespace

namespace {

using solmara::decode::findTable;
using solmara::decode::Format;
using solmara::decode::kSynopColumns;
using solmara::decode::RecordStream;

TEST(SynopTableTest, RowsGiveTheTablesColumnsInOrder) {
    const Row row = synopRow({});
    ASSERT_EQ(row.size(), kSynopColumns.size());
    for (std::size_t i = 0; i < row.size(); ++i) EXPECT_EQ(row[i].name, kSynopColumns[i]);
    const auto* table = findTable("synop");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->label, "SYNOP");
    EXPECT_EQ(table->columns.size(), kSynopColumns.size());
}

// Through the record stream, as the command line and the export write it:
// a station per row, the other kinds left out, a bulletin's later stations
// as rows of their own; JSON with numbers, truth values and nulls.
TEST(SynopTableTest, StreamWritesEachStationOfABulletin) {
    RecordStream csv(Format::Csv, {2026, 1, 1, 0, 0}, false, {}, *findTable("synop"));
    std::string out = csv.header();
    csv.feed(
        "METAR SBGR 011200Z 18005KT CAVOK 25/18 Q1012=\n"
        "AAXX 01123 87736 32965 13205 10214 20143 30022 40113 5//// 80005 333 10236 20128 56000 "
        "81270=\n87737 NIL=\nTAF SBGR 011100Z 0112/0212 18005KT CAVOK=\n87738 NIL=\n",
        out);
    EXPECT_EQ(out,
              "prefixo,estacao,observacao,vento_unidade,vento_estimado,nuvens_total_oitavos,"
              "vento_direcao_graus,vento_velocidade,visibilidade_m,base_nuvem_baixa,temperatura_c,"
              "ponto_orvalho_c,umidade_relativa_pct,pressao_estacao_hpa,pressao_mar_hpa,"
              "geopotencial,tendencia_caracteristica,tendencia_hpa,precipitacao_mm,"
              "precipitacao_periodo_h,tempo_presente,tempo_passado1,tempo_passado2,"
              "nuvens_baixas_oitavos,nuvem_baixa,nuvem_media,nuvem_alta,temp_max_c,temp_min_c,"
              "precipitacao_24h_mm,insolacao_h,secoes_outras,nao_decodificado\n"
              ",87736,2026-01-01T12:00Z,KT,true,1,320,5,15000,2500,21.4,14.3,63.9,1002.2,1011.3,"
              ",,,0,,,,,0,0,0,5,23.6,12.8,,,,56000 81270\n"
              ",87737,2026-01-01T12:00Z,KT,,,,,,,,,,,,,,,,,,,,,,,,,,,,,\n");

    RecordStream json(Format::JsonLines, {2026, 1, 1, 0, 0}, false, {}, *findTable("synop"));
    std::string lines;
    json.feed("AAXX 01123 87736 32965 13205 10214=\n", lines);
    EXPECT_TRUE(lines.starts_with(
        R"({"prefixo":null,"estacao":"87736","observacao":"2026-01-01T12:00Z",)"
        R"("vento_unidade":"KT","vento_estimado":true,"nuvens_total_oitavos":1,)"
        R"("vento_direcao_graus":320,"vento_velocidade":5,"visibilidade_m":15000,)"))
        << lines;
}

// A bulletin whose first line the period leaves out is out with all its
// stations, also after an earlier bulletin that was written.
TEST(SynopTableTest, LaterStationsOfABulletinOutsideThePeriodAreLeftOut) {
    RecordStream stream(Format::Csv, {2026, 1, 1, 0, 0}, false, {}, *findTable("synop"));
    stream.setPeriod({2026, 1, 1, 0, 0}, {2026, 1, 1, 23, 59});
    std::string out;
    stream.feed("AAXX 01123 87736 NIL=\n87737 NIL=\nAAXX 02123 87736 NIL=\n87737 NIL=\n", out);
    EXPECT_EQ(out,
              ",87736,2026-01-01T12:00Z,KT,,,,,,,,,,,,,,,,,,,,,,,,,,,,,\n"
              ",87737,2026-01-01T12:00Z,KT,,,,,,,,,,,,,,,,,,,,,,,,,,,,,\n");
}

}  // namespace
