// The body of METAR and SPECI reports read into the report columns, on
// reports of the kinds the service carries: Brazilian, European, US with
// statute miles and inches, winds in m/s, automatic stations with slashes.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "decode/message.h"
#include "decode/metar.h"

using solmara::decode::Columns;
using solmara::decode::columnText;
using solmara::decode::DateTime;
using solmara::decode::decodeLine;
using solmara::decode::flightCategory;
using solmara::decode::kColumnNames;
using solmara::decode::visualCondition;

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
          "XYZ 18/15 W15/S2"}},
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
        {"3000 2000", "3000", "2000"},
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
