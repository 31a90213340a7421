// The body of METAR and SPECI reports read into the report columns, on
// reports of the kinds the service carries: Brazilian, European, US with
// statute miles and inches, winds in m/s, automatic stations with slashes.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "decode/conditions.h"
#include "decode/message.h"
#include "decode/metar.h"
#include "decode/report_groups.h"
#include "tests/support/decode_line.h"

using solmara::decode::Columns;
using solmara::decode::columnText;
using solmara::decode::DateTime;
using solmara::decode::flightCategory;
using solmara::decode::kColumnNames;
using solmara::decode::visualCondition;
using testing_support::decodeLine;

namespace {

constexpr DateTime kReference{2015, 1, 3, 15, 0};

// The text of the column named `name`, as it will be written out.
std::string text(const Columns& columns, std::string_view name) {
    const auto at = std::find(kColumnNames.begin(), kColumnNames.end(), name);
    if (at == kColumnNames.end()) throw std::invalid_argument("no such column in test");
    return columnText(columns, static_cast<std::size_t>(at - kColumnNames.begin()));
}

// The report columns, in output order.
struct Report {
    std::string direction;
    std::string speed;
    std::string gust;
    std::string visibility;
    std::string weather;
    std::string clouds;
    std::string ceiling;
    std::string temperature;
    std::string dewPoint;
    std::string humidity;
    std::string qnh;
    std::string category;
    std::string unknown;
};

Report reportOf(const Columns& c) {
    return {text(c, "vento_direcao_graus"),
            text(c, "vento_velocidade_kt"),
            text(c, "rajada_kt"),
            text(c, "visibilidade_m"),
            text(c, "tempo_presente"),
            text(c, "nuvens"),
            text(c, "teto_pes"),
            text(c, "temperatura_c"),
            text(c, "ponto_orvalho_c"),
            text(c, "umidade_relativa_pct"),
            text(c, "qnh_hpa"),
            text(c, "categoria_voo"),
            text(c, "nao_decodificado")};
}

void expectReport(const Report& got, const Report& want) {
    EXPECT_EQ(got.direction, want.direction) << "vento_direcao_graus";
    EXPECT_EQ(got.speed, want.speed) << "vento_velocidade_kt";
    EXPECT_EQ(got.gust, want.gust) << "rajada_kt";
    EXPECT_EQ(got.visibility, want.visibility) << "visibilidade_m";
    EXPECT_EQ(got.weather, want.weather) << "tempo_presente";
    EXPECT_EQ(got.clouds, want.clouds) << "nuvens";
    EXPECT_EQ(got.ceiling, want.ceiling) << "teto_pes";
    EXPECT_EQ(got.temperature, want.temperature) << "temperatura_c";
    EXPECT_EQ(got.dewPoint, want.dewPoint) << "ponto_orvalho_c";
    EXPECT_EQ(got.humidity, want.humidity) << "umidade_relativa_pct";
    EXPECT_EQ(got.qnh, want.qnh) << "qnh_hpa";
    EXPECT_EQ(got.category, want.category) << "categoria_voo";
    EXPECT_EQ(got.unknown, want.unknown) << "nao_decodificado";
}

// A report whose body is `groups`, with the wind and temperatures fixed.
std::string withBody(const std::string& groups) {
    return "METAR KXYZ 031451Z 00000KT " + groups + " 10/05 A2992=";
}

}  // namespace

TEST(Report, EveryColumnOfRealReports) {
    struct Case {
        std::string line;
        Report want;
    };
    // Humidity worked out from the formula by hand, to a tenth.
    const Case cases[] = {
        {"201501031400 - METAR SBGR 031400Z 33005KT CAVOK 27/18 Q1015=",
         {"330", "5", "", "10000", "", "", "", "27", "18", "57.8", "1015", "VFR", ""}},
        {"SPECI SBSP 031415Z 16012G25KT 130V190 3000 TSRA BKN008 FEW030CB 21/19 Q1016=",
         {"160", "12", "25", "3000", "TSRA", "BKN008 FEW030CB", "800", "21", "19", "88.3", "1016",
          "IFR", ""}},
        {"METAR COR SBGL 031400Z 18008KT 9999 FEW025TCU SCT100 30/21 Q1013=",
         {"180", "8", "", "10000", "", "FEW025TCU SCT100", "", "30", "21", "58.5", "1013", "VFR",
          ""}},
        // Trend and remarks are not read: neither NOSIG's nor TEMPO's groups.
        {"METAR EGLL 031350Z 24015G28KT 210V280 8000 -RA SCT012 BKN025 OVC040 11/08 Q0998 RERA "
         "NOSIG=",
         {"240", "15", "28", "8000", "-RA", "SCT012 BKN025 OVC040", "2500", "11", "8", "81.7",
          "998", "MVFR", ""}},
        {"METAR LFPG 031400Z 02008KT 0350 R27L/0550N R26R/P1500U FG VV001 03/03 Q1025 NOSIG=",
         {"20", "8", "", "350", "FG", "VV001", "100", "3", "3", "100", "1025", "LIFR", ""}},
        {"METAR EDDF 031420Z 26012KT 4000 1200SW -SHSN BKN014 M01/M03 Q1007 R25C/290050 TEMPO "
         "1500 SHSN BKN008=",
         {"260", "12", "", "4000", "-SHSN", "BKN014", "1400", "-1", "-3", "86.3", "1007", "IFR",
          ""}},
        {"METAR KJFK 031451Z 31018G27KT 10SM FEW050 SCT250 M03/M14 A3012 RMK AO2 PK WND "
         "31030/1420 SLP201 T10331139=",
         {"310", "18", "27", "16093.44", "", "FEW050 SCT250", "", "-3", "-14", "42.4", "1020",
          "VFR", ""}},
        {"SPECI KORD 031512Z 27010KT 1 1/2SM -SN BR OVC009 M06/M08 A2992 RMK AO2=",
         {"270", "10", "", "2414.016", "-SN BR", "OVC009", "900", "-6", "-8", "85.7", "1013.2",
          "IFR", ""}},
        {"METAR KSFO 031456Z 00000KT M1/4SM FG VV001 09/09 A3002 RMK AO2=",
         {"0", "0", "", "402.336", "FG", "VV001", "100", "9", "9", "100", "1016.6", "LIFR", ""}},
        {"METAR UUEE 031400Z 24005MPS 9999 -SN OVC008 M05/M07 Q1012 R24/290050 NOSIG=",
         {"240", "9.7", "", "10000", "-SN", "OVC008", "800", "-5", "-7", "85.9", "1012", "IFR",
          ""}},
        {"METAR ZBAA 031400Z 32008G13MPS CAVOK M02/M18 Q1031 NOSIG=",
         {"320", "15.6", "25.3", "10000", "", "", "", "-2", "-18", "28.2", "1031", "VFR", ""}},
        // Automatic stations: slashes for what the sensors could not give.
        // BKN///: a ceiling of unknown height, so no category but LIFR can be
        // told.
        {"METAR LFLY 031400Z AUTO 19008KT 160V220 6000 -RA BKN/// //////CB 15/12 Q1011=",
         {"190", "8", "", "6000", "-RA", "BKN/// //////CB", "", "15", "12", "82.2", "1011", "",
          ""}},
        {"METAR EGKK 031420Z AUTO /////KT //// // ////// 22/// Q////=",
         {"", "", "", "", "", "", "", "22", "", "", "", "", ""}},
        {"METAR EGKK 031450Z AUTO 23012KT 9999NDV NCD 12/09 Q1009=",
         {"230", "12", "", "10000", "", "", "", "12", "9", "81.9", "1009", "VFR", ""}},
        {"METAR SBPA 031400Z VRB02KT 9999 SKC 33/01 Q1010 RESHRA WS RWY11 WS ALL RWY=",
         {"", "2", "", "10000", "", "", "", "33", "1", "13", "1010", "VFR", ""}},
        {"METAR ENGM 031420Z 01005KT 2000 R01L/1200N R19R/////// +SN VV005 M00/M02 Q1003 "
         "88290050=",
         {"10", "5", "", "2000", "+SN", "VV005", "500", "0", "-2", "86.4", "1003", "IFR", ""}},
        // Groups the decoder does not know, and a second temperature group,
        // are handed back as they were.
        {"METAR SBCT 031400Z 09006KT 9999 XYZ SCT020 20/16 18/15 Q1018 W15/S2=",
         {"90", "6", "", "10000", "", "SCT020", "", "20", "16", "77.7", "1018", "VFR",
          "XYZ 18/15"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        expectReport(reportOf(decodeLine(c.line, kReference)), c.want);
    }
}

TEST(Report, NilLeavesEveryReportColumnEmpty) {
    const Columns c = decodeLine("METAR SBGR 011200Z NIL=", kReference);
    EXPECT_EQ(c.tipo, "METAR");
    EXPECT_EQ(c.emissao, "2015-01-01T12:00Z");
    expectReport(reportOf(c), Report{});
}

TEST(Report, WindGroups) {
    struct Case {
        std::string group;
        std::string direction, speed, gust;
    };
    const Case cases[] = {
        {"33005KT", "330", "5", ""},     {"00000KT", "0", "0", ""},
        {"VRB03KT", "", "3", ""},        {"250105G130KT", "250", "105", "130"},
        {"24005MPS", "240", "9.7", ""},  {"32008G13MPS", "320", "15.6", "25.3"},
        {"27036KMH", "270", "19.4", ""}, {"36020G36KMH", "360", "10.8", "19.4"},
        {"220//KT", "220", "", ""},      {"/////KT", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        const Columns got =
            decodeLine("METAR ZBAA 031400Z " + c.group + " CAVOK 05/M10 Q1025=", kReference);
        EXPECT_EQ(text(got, "vento_direcao_graus"), c.direction);
        EXPECT_EQ(text(got, "vento_velocidade_kt"), c.speed);
        EXPECT_EQ(text(got, "rajada_kt"), c.gust);
        EXPECT_EQ(got.nao_decodificado, "");
    }
    // Not a wind: a direction past 360, a one-figure speed, a stray gust.
    for (const char* group : {"37010KT", "3305KT", "33005G5KT", "33005GKT", "33005KTS"}) {
        SCOPED_TRACE(group);
        const Columns got =
            decodeLine(std::string("METAR ZBAA 031400Z ") + group + " CAVOK=", kReference);
        EXPECT_FALSE(got.vento_velocidade_kt);
        EXPECT_EQ(got.nao_decodificado, group);
    }
}

TEST(Report, VisibilityForms) {
    struct Case {
        std::string groups;
        std::string metres;
        std::string unknown;
    };
    const Case cases[] = {
        {"9999", "10000", ""},
        {"0000", "0", ""},
        {"0350", "350", ""},
        {"CAVOK", "10000", ""},
        {"9999NDV", "10000", ""},
        {"10SM", "16093.44", ""},
        {"1/2SM", "804.672", ""},
        {"1 1/2SM", "2414.016", ""},
        {"2 1/4SM", "3621.024", ""},
        {"P6SM", "9656.064", ""},
        {"M1/4SM", "402.336", ""},
        {"////", "", ""},
        // The first visibility is the prevailing one; a directional one is
        // the minimum.
        {"4000 1200SW", "4000", ""},
        {"1200SW", "", ""},
        {"3000 2000", "3000", ""},
        {"3000 2000 1000", "3000", "1000"},
        {"1/0SM", "", "1/0SM"},
        {"3/2SM", "", "3/2SM"},
        {"1 SCT010", "", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.groups);
        const Columns got = decodeLine(withBody(c.groups), kReference);
        EXPECT_EQ(text(got, "visibilidade_m"), c.metres);
        EXPECT_EQ(got.nao_decodificado, c.unknown);
    }
}

TEST(Report, CloudsAndCeiling) {
    struct Case {
        std::string groups;
        std::string clouds;
        std::string ceiling;
    };
    const Case cases[] = {
        {"FEW005 SCT008 BKN030 OVC012", "FEW005 SCT008 BKN030 OVC012", "1200"},
        {"FEW003 BKN040CB", "FEW003 BKN040CB", "4000"},
        {"SCT015TCU", "SCT015TCU", ""},
        {"VV///", "VV///", ""},
        {"VV002", "VV002", "200"},
        {"OVC///", "OVC///", ""},
        {"///015", "///015", ""},
        {"//////TCU", "//////TCU", ""},
        {"///TCU", "///TCU", ""},
        {"///CB SCT020", "///CB SCT020", ""},
        {"BKN/// OVC040", "BKN/// OVC040", "4000"},
        {"NSC", "", ""},
        {"NCD", "", ""},
        {"SKC", "", ""},
        {"CLR", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.groups);
        const Columns got = decodeLine(withBody("10SM " + c.groups), kReference);
        EXPECT_EQ(got.nuvens, c.clouds);
        EXPECT_EQ(text(got, "teto_pes"), c.ceiling);
        EXPECT_EQ(got.nao_decodificado, "");
    }
    for (const char* group : {"BKN03", "OVC0100", "SCT010CU", "FEW010/", "///CU", "BKNTCU"}) {
        SCOPED_TRACE(group);
        const Columns got = decodeLine(withBody(std::string("10SM ") + group), kReference);
        EXPECT_EQ(got.nuvens, "");
        EXPECT_EQ(got.nao_decodificado, group);
    }
}

TEST(Report, PresentAndRecentWeather) {
    struct Case {
        std::string groups;
        std::string weather;
        std::string unknown;
    };
    const Case cases[] = {
        {"+TSRAGR VCSH", "+TSRAGR VCSH", ""},
        {"-FZDZ BR", "-FZDZ BR", ""},
        {"BCFG MIFG PRFG", "BCFG MIFG PRFG", ""},
        {"BLSN DRSA", "BLSN DRSA", ""},
        {"+FC TS", "+FC TS", ""},
        {"HZ FU DU", "HZ FU DU", ""},
        {"RETSRA RESN RE//", "", ""},
        {"-RA RERA", "-RA", ""},
        {"+RE", "", "+RE"},
        {"XX", "", "XX"},
        {"RAX", "", "RAX"},
        {"+", "", "+"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.groups);
        const Columns got = decodeLine(withBody("2SM " + c.groups + " OVC010"), kReference);
        EXPECT_EQ(got.tempo_presente, c.weather);
        EXPECT_EQ(got.nao_decodificado, c.unknown);
    }
}

TEST(Report, TemperaturesAndPressure) {
    struct Case {
        std::string groups;
        std::string temperature, dewPoint, humidity, qnh, unknown;
    };
    const Case cases[] = {
        {"25/20 Q1013", "25", "20", "73.8", "1013", ""},
        {"M08/M09 Q0987", "-8", "-9", "92.5", "987", ""},
        {"M00/M01 Q1000", "0", "-1", "93", "1000", ""},
        {"33/01 A3021", "33", "1", "13", "1023", ""},
        {"27/ A2992", "27", "", "", "1013.2", ""},
        {"/////", "", "", "", "", ""},
        // Q is what the station measured; its A is only a conversion.
        {"12/09 A2988 Q1012", "12", "9", "81.9", "1012", ""},
        {"12/09 Q1012 Q1013", "12", "9", "81.9", "1012", "Q1013"},
        {"1/2 Q101 A299", "", "", "", "", "1/2 Q101 A299"},
        {"M5/M7 QNH1013", "", "", "", "", "M5/M7 QNH1013"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.groups);
        const Columns got = decodeLine("METAR SBGR 031400Z 33005KT 9999 " + c.groups, kReference);
        EXPECT_EQ(text(got, "temperatura_c"), c.temperature);
        EXPECT_EQ(text(got, "ponto_orvalho_c"), c.dewPoint);
        EXPECT_EQ(text(got, "umidade_relativa_pct"), c.humidity);
        EXPECT_EQ(text(got, "qnh_hpa"), c.qnh);
        EXPECT_EQ(got.nao_decodificado, c.unknown);
    }
}

TEST(Report, BodyEndsAtRemarksOrTrend) {
    // What follows the end would be a second wind, visibility and clouds.
    for (const char* end : {"RMK", "NOSIG", "BECMG", "TEMPO", "FM1200", "FM031300"}) {
        SCOPED_TRACE(end);
        const Columns got = decodeLine(std::string("METAR SBGR 031400Z 33005KT 9999 SCT030 ") +
                                           end + " 18020KT 2000 OVC004 ZZZ=",
                                       kReference);
        EXPECT_EQ(text(got, "vento_velocidade_kt"), "5");
        EXPECT_EQ(text(got, "visibilidade_m"), "10000");
        EXPECT_EQ(got.nuvens, "SCT030");
        EXPECT_EQ(got.categoria_voo, "VFR");
        EXPECT_EQ(got.nao_decodificado, "");
    }
    // FM alone is not a trend, so the body goes on.
    EXPECT_EQ(decodeLine("METAR SBGR 031400Z 33005KT FM OVC004=", kReference).teto_pes, 400);
}

TEST(Report, OnlyMetarAndSpeciFillTheReportColumns) {
    for (const char* line :
         {"TAF SBGR 031000Z 0312/0412 33005KT 9999 SCT030 TX28/0318Z TN18/0409Z=",
          "SBGR AD WRNG 1 VALID 031440/031740 SFC WSPD 25KT MAX 38 FCST NC=",
          "ARP TAM3421 2330S04620W 1525 F370 MS52 250/045KT TURB MOD=",
          "33005KT 9999 SCT030 27/18 Q1015="}) {
        SCOPED_TRACE(line);
        expectReport(reportOf(decodeLine(line, kReference)), Report{});
    }
}

TEST(FlightCategory, Limits) {
    using O = std::optional<double>;
    constexpr double mile = solmara::decode::kMetresPerMile;
    struct Case {
        O visibility;
        O ceiling;
        std::string want;
    };
    const Case cases[] = {
        {10000, O{}, "VFR"},
        {10000, 3100, "VFR"},
        {10000, 3000, "MVFR"},
        {10000, 1000, "MVFR"},
        {10000, 999, "IFR"},
        {10000, 500, "IFR"},
        {10000, 499, "LIFR"},
        {5 * mile, O{}, "MVFR"},
        {8100, O{}, "VFR"},
        {3 * mile, O{}, "MVFR"},
        {4800, O{}, "IFR"},
        {1 * mile, O{}, "IFR"},
        {1600, O{}, "LIFR"},
        {0, 5000, "LIFR"},
        {8000, 200, "LIFR"},
        // A missing visibility: the ceiling decides only what is below VFR.
        {O{}, 499, "LIFR"},
        {O{}, 900, "IFR"},
        {O{}, 3000, "MVFR"},
        {O{}, 3100, ""},
        {O{}, O{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "visibility " << c.visibility.value_or(-1)
                                          << " ceiling " << c.ceiling.value_or(-1));
        EXPECT_EQ(flightCategory(c.visibility, c.ceiling), c.want);
    }
    // A ceiling of unknown height beside: only LIFR is known for certain.
    const Case unknownHeight[] = {
        {10000, O{}, ""}, {10000, 3000, ""}, {10000, 499, "LIFR"}, {1500, O{}, "LIFR"},
        {4800, 900, ""},  {O{}, O{}, ""},    {O{}, 400, "LIFR"},
    };
    for (const Case& c : unknownHeight) {
        SCOPED_TRACE(::testing::Message()
                     << "unknown height; visibility " << c.visibility.value_or(-1) << " ceiling "
                     << c.ceiling.value_or(-1));
        EXPECT_EQ(flightCategory(c.visibility, c.ceiling, true), c.want);
    }
    // Visibilities read from miles sit exactly on the limits.
    for (const auto& [groups, want] : std::vector<std::pair<std::string, std::string>>{
             {"1SM", "IFR"}, {"3SM", "MVFR"}, {"5SM", "MVFR"}, {"6SM", "VFR"}}) {
        SCOPED_TRACE(groups);
        EXPECT_EQ(decodeLine(withBody(groups), kReference).categoria_voo, want);
    }
}

TEST(VisualCondition, BrazilianMinima) {
    using O = std::optional<double>;
    struct Case {
        O visibility;
        O ceiling;
        bool heightUnknown;
        std::string want;
    };
    const Case cases[] = {
        // 8000 FEW030 at SBGR: MVFR by the US limits, VMC by Brazil's.
        {8000, O{}, false, "VMC"},
        {5000, 1500, false, "VMC"},
        {4999, O{}, false, "IMC"},
        {10000, 1499, false, "IMC"},
        {10000, 1400, false, "IMC"},
        {O{}, 1400, false, "IMC"},
        {O{}, 1500, false, ""},
        {O{}, O{}, false, ""},
        // A ceiling of unknown height: IMC when what is known already says so.
        {10000, O{}, true, ""},
        {10000, 3000, true, ""},
        {4000, O{}, true, "IMC"},
        {10000, 1000, true, "IMC"},
        {O{}, O{}, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "visibility " << c.visibility.value_or(-1) << " ceiling "
                     << c.ceiling.value_or(-1) << " unknown " << c.heightUnknown);
        EXPECT_EQ(visualCondition(c.visibility, c.ceiling, c.heightUnknown), c.want);
    }
}

namespace {

// Expected texts of some columns, by name.
using Expected = std::vector<std::pair<std::string_view, std::string>>;

void expectColumns(const Columns& got, const Expected& want) {
    for (const auto& [name, value] : want) EXPECT_EQ(text(got, name), value) << name;
}

}  // namespace

TEST(Report, NewColumnsOfRealReports) {
    struct Case {
        std::string source;
        std::string line;
        Expected want;
    };
    const Case cases[] = {
        {"python-metar/python-metar test/test_metar.py, test_xlate_loc",
         "METAR KEWR 111851Z VRB03G19KT 2SM R04R/3000VP6000FT TSRA BR FEW015 BKN040CB BKN065 "
         "OVC200 22/22 A2987 RMK AO2 PK WND 29028/1817 WSHFT 1812 TSB05RAB22 SLP114 FRQ "
         "LTGICCCCG TS OHD AND NW-N-E MOV NE P0013 T02270215",
         {{"vento_variavel", "true"},
          {"vento_mais_de", "false"},
          {"rvr", "R04R/3000VP6000FT"},
          {"rvr_min_m", "914.4"},
          {"camada1_cobertura", "FEW"},
          {"camada1_base_pes", "1500"},
          {"camada1_tipo", ""},
          {"camada2_cobertura", "BKN"},
          {"camada2_base_pes", "4000"},
          {"camada2_tipo", "CB"},
          {"camada3_base_pes", "6500"},
          {"camada4_cobertura", "OVC"},
          {"camada4_base_pes", "20000"},
          {"vv_pes", ""},
          {"tendencia", ""},
          {"observacoes",
           "AO2 PK WND 29028/1817 WSHFT 1812 TSB05RAB22 SLP114 FRQ LTGICCCCG TS OHD AND NW-N-E "
           "MOV NE P0013 T02270215"},
          {"cavok", "false"},
          {"automatica", "false"},
          {"correcao", "false"},
          {"nil", "false"},
          {"condicao_visual", "IMC"},
          {"nao_decodificado", ""}}},
        {"python-metar/python-metar test/test_metar.py, test_issue114_multiplebecominggroups",
         "METAR WSSS 280900Z 26009KT 180V350 0600 R20R/1900D R20C/1600D +TSRA FEW008 SCT013CB "
         "FEW015TCU 24/23 Q1010 BECMG FM0920 TL0930 3000 TSRA BECMG FM1000 TL1020 6000 NSW",
         {{"vento_variavel", "false"},
          {"vento_setor_de_graus", "180"},
          {"vento_setor_ate_graus", "350"},
          {"rvr", "R20R/1900D R20C/1600D"},
          {"rvr_min_m", "1600"},
          {"camada3_cobertura", "FEW"},
          {"camada3_base_pes", "1500"},
          {"camada3_tipo", "TCU"},
          {"camada4_cobertura", ""},
          {"tendencia", "BECMG FM0920 TL0930 3000 TSRA BECMG FM1000 TL1020 6000 NSW"},
          {"observacoes", ""},
          {"categoria_voo", "LIFR"},
          {"condicao_visual", "IMC"},
          {"nao_decodificado", ""}}},
        {"python-metar/python-metar test/test_metar.py, test_issue40_runwayunits",
         "METAR KPIT 091955Z COR 22015G25KT 3/4SM R28L/2600FT TSRA OVC010CB 18/16 A2992 RMK "
         "SLP045 T01820159",
         {{"correcao", "true"},
          {"rvr", "R28L/2600FT"},
          {"rvr_min_m", "792.48"},
          {"observacoes", "SLP045 T01820159"},
          {"nao_decodificado", ""}}},
        {"python-metar/python-metar test/test_metar.py, test_issue67_precip_text",
         "METAR FSIA 220100Z AUTO 14014KT 120V180 9999 ///////// 27/23 Q1010",
         {{"automatica", "true"},
          {"vento_setor_de_graus", "120"},
          {"vento_setor_ate_graus", "180"},
          {"condicao_visual", "VMC"},
          {"nao_decodificado", ""}}},
        {"NOAA-MDL/GIFTs tests/test_metar.py, test_runwaystates",
         "METAR BIAR 290000Z /////KT //// // ////// ///// Q//// R/SNOCLO=",
         {{"vento_variavel", ""},
          {"vento_mais_de", "false"},
          {"rvr", ""},
          {"condicao_visual", ""},
          {"nao_decodificado", ""}}},
        {"NOAA-MDL/GIFTs tests/test_metar.py, test_seastates",
         "METAR BIAR 290000Z /////KT //// // ////// ///// Q//// WM02/S2=",
         {{"nao_decodificado", ""}}},
        {"NOAA-MDL/GIFTs tests/test_metar.py, test_seastates",
         "METAR BIAR 290000Z /////KT //// // ////// ///// Q//// W22/H75=",
         {{"nao_decodificado", ""}}},
        {"Bureau of Meteorology, METAR/SPECI education notes (bom.gov.au)",
         "METAR YSCO 170400Z AUTO 15005KT 9999 // NCD 15/05 Q1015 RMK RF00.0/000.0",
         {{"automatica", "true"},
          {"observacoes", "RF00.0/000.0"},
          {"categoria_voo", "VFR"},
          {"condicao_visual", "VMC"},
          {"nao_decodificado", ""}}},
        {"REDEMET (DECEA) METAR of Brazilian aerodromes",
         "METAR SBBR 291200Z VRB03KT CAVOK 26/20 Q1018=",
         {{"vento_variavel", "true"},
          {"cavok", "true"},
          {"visibilidade_m", "10000"},
          {"condicao_visual", "VMC"},
          {"camada1_cobertura", ""},
          {"tendencia", ""}}},
        {"TAF-Verification/aeromet-py tests/metar/test_visibility.py",
         "METAR SBBV 170400Z 08004KT 9999 SCT030 FEW035TCU BKN070 26/23 Q1012",
         {{"camada1_cobertura", "SCT"},
          {"camada1_base_pes", "3000"},
          {"camada2_tipo", "TCU"},
          {"camada3_cobertura", "BKN"},
          {"camada3_base_pes", "7000"},
          {"teto_pes", "7000"},
          {"categoria_voo", "VFR"},
          {"condicao_visual", "VMC"}}},
        // SBGR's 8000 FEW030: MVFR by the US limits, VMC by Brazil's.
        {"REDEMET (DECEA) METAR of Brazilian aerodromes",
         "METAR SBGR 101200Z 12008KT 8000 FEW030 25/16 Q1018 NOSIG=",
         {{"categoria_voo", "MVFR"}, {"condicao_visual", "VMC"}, {"tendencia", "NOSIG"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + ": " + c.line);
        expectColumns(decodeLine(c.line, kReference), c.want);
    }
}

TEST(Report, WindFlagsAndSector) {
    struct Case {
        std::string groups;
        std::string variable, above, from, to, unknown;
    };
    const Case cases[] = {
        {"33005KT", "false", "false", "", "", ""},
        {"VRB03KT", "true", "false", "", "", ""},
        {"/////KT", "", "false", "", "", ""},
        {"270P99KT", "false", "true", "", "", ""},
        {"050P49MPS", "false", "true", "", "", ""},
        // A P on the gust alone says nothing of the speed.
        {"27030GP49MPS", "false", "false", "", "", ""},
        {"24015G28KT 210V280", "false", "false", "210", "280", ""},
        {"24015KT 210V280 200V300", "false", "false", "210", "280", "200V300"},
        {"24015KT 370V020", "false", "false", "", "", "370V020"},
        {"", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.groups);
        const Columns got =
            decodeLine("METAR LFPG 031400Z " + c.groups + " 9999 Q1020=", kReference);
        expectColumns(got, {{"vento_variavel", c.variable},
                            {"vento_mais_de", c.above},
                            {"vento_setor_de_graus", c.from},
                            {"vento_setor_ate_graus", c.to},
                            {"nao_decodificado", c.unknown}});
    }
}

TEST(Report, MinimumVisibilityRvrRecentWeatherAndShear) {
    struct Case {
        std::string groups;
        Expected want;
    };
    const Case cases[] = {
        {"4000 1200SW", {{"visibilidade_minima_m", "1200"}, {"visibilidade_minima_direcao", "SW"}}},
        {"0750 0450", {{"visibilidade_minima_m", "450"}, {"visibilidade_minima_direcao", ""}}},
        {"0750 0450 0300", {{"visibilidade_minima_m", "450"}, {"nao_decodificado", "0300"}}},
        {"2000 R01L/1200N R19R/P2000 R27/////",
         {{"rvr", "R01L/1200N R19R/P2000 R27/////"}, {"rvr_min_m", "1200"}}},
        {"0800 R24/M0050V0600U", {{"rvr", "R24/M0050V0600U"}, {"rvr_min_m", "50"}}},
        // Canadian RVR in feet, its trend after a slash.
        {"1/2SM R10/4500FT/N", {{"rvr", "R10/4500FT/N"}, {"rvr_min_m", "1371.6"}}},
        // Runway states are no RVR.
        {"9999 R24/290050 R88/CLRD// R21/SNOCLO 88290050",
         {{"rvr", ""}, {"rvr_min_m", ""}, {"nao_decodificado", ""}}},
        {"9999 RERA RETSRA", {{"tempo_recente", "RERA RETSRA"}, {"tempo_presente", ""}}},
        {"9999 WS R09L WS ALL RWY", {{"cortante_vento", "WS R09L WS ALL RWY"}}},
        {"9999 VV003", {{"vv_pes", "300"}, {"camada1_cobertura", ""}, {"teto_pes", "300"}}},
        {"9999 VV///", {{"vv_pes", ""}, {"nuvens", "VV///"}}},
        {"9999 FEW010 SCT020 BKN030 BKN040 OVC050",
         {{"camada4_base_pes", "4000"}, {"nuvens", "FEW010 SCT020 BKN030 BKN040 OVC050"}}},
        {"9999 BKN/// //////CB",
         {{"camada1_cobertura", "BKN"},
          {"camada1_base_pes", ""},
          {"camada2_cobertura", "///"},
          {"camada2_tipo", "CB"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.groups);
        expectColumns(
            decodeLine("METAR EDDF 031420Z 26012KT " + c.groups + " 10/08 Q1010=", kReference),
            c.want);
    }
}

TEST(Report, FlagsOnEveryReportNilIncluded) {
    const Columns nil = decodeLine("METAR COR SBGR 011200Z NIL=", kReference);
    expectColumns(nil, {{"nil", "true"},
                        {"correcao", "true"},
                        {"automatica", "false"},
                        {"cavok", "false"},
                        {"vento_variavel", ""},
                        {"condicao_visual", ""}});
    // No flag on the other kinds.
    const Columns taf = decodeLine("TAF SBGR 031000Z 0312/0412 33005KT CAVOK=", kReference);
    for (const char* name : {"nil", "correcao", "automatica", "cavok", "vento_mais_de"})
        EXPECT_EQ(text(taf, name), "") << name;
}

// Each of these went wrong before: a value in nao_decodificado, a category
// that was not known, a humidity above saturation, a report not read at all.
TEST(Report, FaultsMended) {
    struct Case {
        std::string line;
        Expected want;
    };
    const Case cases[] = {
        {"METAR LFLY 031400Z AUTO 19008KT 9999 ///TCU 15/12 Q1011=",
         {{"nuvens", "///TCU"},
          {"camada1_cobertura", "///"},
          {"camada1_tipo", "TCU"},
          {"teto_pes", ""},
          {"categoria_voo", "VFR"},
          {"nao_decodificado", ""}}},
        {"METAR LFLY 031400Z AUTO 19008KT 9999 BKN/// 15/12 Q1011=",
         {{"categoria_voo", ""}, {"condicao_visual", ""}}},
        {"METAR LFLY 031400Z AUTO 19008KT 0800 OVC/// 15/12 Q1011=",
         {{"categoria_voo", "LIFR"}, {"condicao_visual", "IMC"}}},
        {"METAR LFLY 031400Z AUTO 19008KT 9999 VV/// 15/12 Q1011=",
         {{"categoria_voo", ""}, {"condicao_visual", ""}}},
        {"METAR LFLY 031400Z AUTO 19008KT 9999 ///015 15/12 Q1011=",
         {{"teto_pes", ""}, {"categoria_voo", "VFR"}, {"condicao_visual", "VMC"}}},
        {"METAR SBGL 031400Z 18008KT 9999 FEW025 20/21 Q1013=",
         {{"temperatura_c", "20"}, {"ponto_orvalho_c", "21"}, {"umidade_relativa_pct", ""}}},
        {"METAR EGXC 031350Z 24010KT 9999 FEW040 12/08 Q1012 BLU BLACKRED YLO1 AMB+ W08/S3 "
         "RF00.0/000.0 R/SNOCLO R21/SNOCLO R10/4500FT/N=",
         {{"nao_decodificado", ""}, {"rvr", "R10/4500FT/N"}}},
        // Other services write no keyword.
        {"KZPH 020035Z AUTO 30007KT 10SM CLR 12/M03 A3005 RMK AO2=",
         {{"tipo", "METAR"},
          {"localidade", "KZPH"},
          {"emissao", "2015-01-02T00:35Z"},
          {"automatica", "true"},
          {"vento_velocidade_kt", "7"},
          {"observacoes", "AO2"}}},
        {"201501020000 - KZPH 020035Z AUTO 30007KT 10SM CLR 12/M03 A3005=",
         {{"tipo", "METAR"}, {"prefixo", "201501020000 -"}, {"localidade", "KZPH"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        expectColumns(decodeLine(c.line, kReference), c.want);
    }
    // A forecast without its keyword is not taken for a report, nor a line
    // that only starts with a location.
    for (const char* line : {"SBGR 031000Z 0312/0412 33005KT 9999 SCT030=", "SBGR 33005KT 9999="}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(decodeLine(line, kReference).tipo, "");
    }
}
