// SIGMET and AIRMET read into the `avisos-area` table and their areas into
// polygons: real warnings whole, then each area form and each level form.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "decode/records.h"
#include "decode/sigmet.h"

using solmara::decode::AreaWarning;
using solmara::decode::areaWarningRow;
using solmara::decode::DateTime;
using solmara::decode::decodeAreaWarning;
using solmara::decode::LonLat;
using solmara::decode::readCoordinate;

namespace {

using Expected = std::map<std::string, std::string>;

void expectRow(const AreaWarning& warning, const Expected& expected) {
    Expected missing = expected;
    for (const auto& field : areaWarningRow(warning)) {
        const auto at = expected.find(std::string(field.name));
        EXPECT_EQ(field.text, at == expected.end() ? "" : at->second) << "column " << field.name;
        missing.erase(std::string(field.name));
    }
    for (const auto& [name, value] : missing) ADD_FAILURE() << "no column " << name;
}

AreaWarning read(std::string_view line, const DateTime& reference) {
    const auto warning = decodeAreaWarning(line, reference);
    if (!warning) {
        ADD_FAILURE() << "not read as a SIGMET or AIRMET: " << line;
        return {};
    }
    return *warning;
}

// Twice the ring's signed area in degrees squared: positive when it runs
// counter-clockwise.
double twiceSignedArea(const std::vector<LonLat>& ring) {
    double sum = 0;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        sum += ring[i].lon * ring[i + 1].lat - ring[i + 1].lon * ring[i].lat;
    }
    return sum;
}

struct RealCase {
    const char* source;
    const char* line;
    DateTime reference;
    Expected expected;
};

const RealCase kRealWarnings[] = {
    // REDEMET's answers for the Brazilian FIRs (SBAZ, SBCW) as its API sends
    // them, with its "AAAAMMDDhh - " stamp, quoted in the comments of
    // SMARTPLOT's airmet script, a public GitHub project of Brazilian
    // forecasters (2020-10-20 and 2020-09-11, 2024-09-27).
    {"REDEMET SBAZ AIRMET 8, 2020-10-20",
     "2020102011 - SBAZ AIRMET 8 VALID 201030/201425 SBAZ - SBAZ AMAZONICA FIR SFC VIS 0500M BR "
     "FCST WI S0835 W07044 - S0740 W07206 - S0645 W07033 - S0814 W06856 - S0835 W07044 STNR NC=",
     {2020, 10, 20, 0, 0},
     {{"prefixo", "2020102011 -"},
      {"fir", "SBAZ"},
      {"tipo", "AIRMET"},
      {"sequencia", "8"},
      {"validade_inicio", "2020-10-20T10:30Z"},
      {"validade_fim", "2020-10-20T14:25Z"},
      {"centro", "SBAZ"},
      {"fenomeno", "SFC VIS 0500M BR"},
      {"observado", "FCST"},
      {"area", "WI S0835 W07044 - S0740 W07206 - S0645 W07033 - S0814 W06856 - S0835 W07044"},
      {"movimento", "STNR"},
      {"intensidade", "NC"}}},
    {"REDEMET SBCW AIRMET 3, 2020-09-11",
     "2020091110 - SBCW AIRMET 3 VALID 111028/111225 SBCW - SBCW CURITIBA FIR BKN CLD "
     "400/1000FT OBS AT 1000Z WI S2752 W05240 - S2745 W05156 - S2834 W05158 - S2836 W05248 - "
     "S2752 W05240 STNR NC=",
     {2020, 9, 11, 0, 0},
     {{"prefixo", "2020091110 -"},
      {"fir", "SBCW"},
      {"tipo", "AIRMET"},
      {"sequencia", "3"},
      {"validade_inicio", "2020-09-11T10:28Z"},
      {"validade_fim", "2020-09-11T12:25Z"},
      {"centro", "SBCW"},
      {"fenomeno", "BKN CLD 400/1000FT"},
      {"observado", "OBS"},
      {"observado_em", "2020-09-11T10:00Z"},
      {"area", "WI S2752 W05240 - S2745 W05156 - S2834 W05158 - S2836 W05248 - S2752 W05240"},
      {"movimento", "STNR"},
      {"intensidade", "NC"}}},
    {"REDEMET SBCW AIRMET 29 (a cancellation), 2024-09-27",
     "2024092715 - SBCW AIRMET 29 VALID 271524/271600 SBCW - SBCW CURITIBA FIR   CNL AIRMET 26 "
     "271208/271600=",
     {2024, 9, 27, 0, 0},
     {{"prefixo", "2024092715 -"},
      {"fir", "SBCW"},
      {"tipo", "AIRMET"},
      {"sequencia", "29"},
      {"validade_inicio", "2024-09-27T15:24Z"},
      {"validade_fim", "2024-09-27T16:00Z"},
      {"centro", "SBCW"},
      {"cancela", "26"}}},
    // A public SIGMET parser's fixture of a South American feed, whose MWO's
    // dash stands apart ("Observed in South American feeds").
    {"SBAZ SIGMET 140",
     "WSBR31 SBAZ 162330 SBAZ SIGMET 140 VALID 162330/170330 SBAZ - SBAZ AMAZONICA FIR EMBD TS "
     "FCST WI S0731 W07358 - S0925 W07313 - S1000 W07210 - S1001 W07116 - S0731 W07358 TOP FL490 "
     "STNR NC",
     {2024, 1, 16, 0, 0},
     {{"prefixo", "WSBR31 SBAZ 162330"},
      {"fir", "SBAZ"},
      {"tipo", "SIGMET"},
      {"sequencia", "140"},
      {"validade_inicio", "2024-01-16T23:30Z"},
      {"validade_fim", "2024-01-17T03:30Z"},
      {"centro", "SBAZ"},
      {"fenomeno", "EMBD TS"},
      {"observado", "FCST"},
      {"area", "WI S0731 W07358 - S0925 W07313 - S1000 W07210 - S1001 W07116 - S0731 W07358"},
      {"niveis", "TOP FL490"},
      {"nivel_topo", "FL490"},
      {"movimento", "STNR"},
      {"intensidade", "NC"}}},
    // ICAO Annex 3, Appendix 6, the example SIGMET for a tropical cyclone:
    // a circle is no polygon, and the forecast position at the end of the
    // validity has no column.
    {"ICAO Annex 3 TC SIGMET",
     "YUCC SIGMET 3 VALID 251600/252200 YUDO- YUCC AMSWELL FIR TC GLORIA PSN N2706 W07306 CB "
     "OBS AT 1600Z WI 250NM OF TC CENTRE TOP FL500 NC FCST AT 2200Z TC CENTRE PSN N2740 W07345",
     {2019, 8, 20, 0, 0},
     {{"fir", "YUCC"},
      {"tipo", "SIGMET"},
      {"sequencia", "3"},
      {"validade_inicio", "2019-08-25T16:00Z"},
      {"validade_fim", "2019-08-25T22:00Z"},
      {"centro", "YUDO"},
      {"fenomeno", "TC GLORIA PSN N2706 W07306 CB"},
      {"observado", "OBS"},
      {"observado_em", "2019-08-25T16:00Z"},
      {"area", "WI 250NM OF TC CENTRE"},
      {"niveis", "TOP FL500"},
      {"nivel_topo", "FL500"},
      {"intensidade", "NC"},
      {"nao_decodificado", "FCST AT 2200Z TC CENTRE PSN N2740 W07345"}}},
    // ICAO Annex 3's SHANLON example of an area bounded by a latitude and a
    // longitude, without OBS or FCST, as a public SIGMET parser's tests quote
    // it.
    {"ICAO Annex 3 YUDD SIGMET 2",
     "YUDD SIGMET 2 VALID 101200/101600 YUSO- YUDD SHANLON FIR/UIR FRQ TSGR S OF N54 AND E OF "
     "W012 TOP FL390 MOV E 20KT WKN",
     {2019, 8, 10, 0, 0},
     {{"fir", "YUDD"},
      {"tipo", "SIGMET"},
      {"sequencia", "2"},
      {"validade_inicio", "2019-08-10T12:00Z"},
      {"validade_fim", "2019-08-10T16:00Z"},
      {"centro", "YUSO"},
      {"fenomeno", "FRQ TSGR"},
      {"area", "S OF N54 AND E OF W012"},
      {"niveis", "TOP FL390"},
      {"nivel_topo", "FL390"},
      {"movimento", "MOV E 20KT"},
      {"intensidade", "WKN"}}},
    // fmi-avi-messageconverter (github.com/fmidev), SIGMETBulletinTest: a
    // forecast time just before the validity, an area south of a line.
    {"FMI EFIN SIGMET 1",
     "EFIN SIGMET 1 VALID 170750/170950 EFKL- EFIN FINLAND FIR SEV TURB FCST AT 0740Z S OF LINE "
     "N5953 E01931 - N6001 E02312 - N6008 E02606 - N6008 E02628 FL220-340 MOV N 15KT WKN=",
     {2017, 6, 17, 0, 0},
     {{"fir", "EFIN"},
      {"tipo", "SIGMET"},
      {"sequencia", "1"},
      {"validade_inicio", "2017-06-17T07:50Z"},
      {"validade_fim", "2017-06-17T09:50Z"},
      {"centro", "EFKL"},
      {"fenomeno", "SEV TURB"},
      {"observado", "FCST"},
      {"observado_em", "2017-06-17T07:40Z"},
      {"area", "S OF LINE N5953 E01931 - N6001 E02312 - N6008 E02606 - N6008 E02628"},
      {"niveis", "FL220-340"},
      {"nivel_base", "FL220"},
      {"nivel_topo", "FL340"},
      {"movimento", "MOV N 15KT"},
      {"intensidade", "WKN"}}},
};

TEST(SigmetTest, RealWarningsReadWhole) {
    for (const RealCase& c : kRealWarnings) {
        SCOPED_TRACE(std::string(c.source) + ": " + c.line);
        expectRow(read(c.line, c.reference), c.expected);
    }
}

TEST(SigmetTest, WithinCoordinatesIsAClosedCounterClockwiseRing) {
    // REDEMET's SBAZ AIRMET 8 above: its corners, as written, run clockwise.
    const AreaWarning w = read(
        "SBAZ AIRMET 8 VALID 201030/201425 SBAZ - SBAZ AMAZONICA FIR SFC VIS 0500M BR FCST "
        "WI S0835 W07044 - S0740 W07206 - S0645 W07033 - S0814 W06856 - S0835 W07044 STNR NC",
        {2020, 10, 20, 0, 0});
    ASSERT_EQ(w.polygon.size(), 5u);
    EXPECT_EQ(w.polygon.front(), w.polygon.back());
    EXPECT_GT(twiceSignedArea(w.polygon), 0);
    // S0835 W07044 is -(8 + 35/60), -(70 + 44/60); S0645 W07033 lies
    // opposite it, so it stays third whichever way the ring runs.
    EXPECT_DOUBLE_EQ(w.polygon[0].lat, -(8 + 35 / 60.0));
    EXPECT_DOUBLE_EQ(w.polygon[0].lon, -(70 + 44 / 60.0));
    EXPECT_DOUBLE_EQ(w.polygon[2].lat, -(6 + 45 / 60.0));
    EXPECT_DOUBLE_EQ(w.polygon[2].lon, -(70 + 33 / 60.0));
    // Written clockwise, so read back to front: the second corner is the
    // fourth as written.
    EXPECT_DOUBLE_EQ(w.polygon[1].lat, -(8 + 14 / 60.0));
}

// Each form of area, in a warning that is otherwise the same.
TEST(SigmetTest, OnlyWithinCoordinatesMakesAPolygon) {
    const struct {
        const char* area;
        std::size_t corners;  // of the ring, the first again at the end; 0 for none
    } cases[] = {
        {"WI S0958 W06929 - S1000 W06800 - S1100 W06900 - S0958 W06929", 4},
        {"WI S0958 W06929 - S1100 W06900 - S1000 W06800", 4},  // not closed: closed here
        {"WI N0005 W05017 - S0235 W04315 - S0427 W04505 - N0005 W05017", 4},
        {"WI S0958 W06929 - S1000 W06800", 0},  // two corners enclose nothing
        {"WI S0958 W06929 - S0958 W06929 - S0958 W06929", 0},
        // Out and back along the same corners: a ring that encloses nothing
        // (found by fuzzing, where rounding gave its sum either sign).
        {"WI S0835 W07044 - S0814 W06856 - S2645 W07033 - S0814 W06856 - S0835 W07044", 0},
        {"WI 130NM OF TC CENTRE", 0},
        {"WI 30KM OF N6030 E02550", 0},
        {"ENTIRE FIR", 0},
        {"N OF S1200", 0},
        {"S OF N54 AND E OF W012", 0},
        {"APRX 50KM WID LINE BTN N64 W017 - N60 W010 - N57 E010", 0},
        {"WI S0958 W06929 - S1000 W06800 - S1100 W06900 AND WI S2000 W04000 - S2100 W04000 - "
         "S2100 W04100",
         0},
    };
    for (const auto& c : cases) {
        const std::string line = std::string(
                                     "SBRE SIGMET 2 VALID 011200/011600 SBRE- SBRE RECIFE "
                                     "FIR EMBD TS OBS AT 1150Z ") +
                                 c.area + " TOP FL400 STNR NC=";
        SCOPED_TRACE(line);
        const AreaWarning w = read(line, {2015, 3, 1, 0, 0});
        EXPECT_EQ(w.area, c.area);
        EXPECT_EQ(w.nao_decodificado, "");
        EXPECT_EQ(w.niveis, "TOP FL400");
        EXPECT_EQ(w.observado_em, "2015-03-01T11:50Z");
        ASSERT_EQ(w.polygon.size(), c.corners);
        if (c.corners > 0) {
            EXPECT_EQ(w.polygon.front(), w.polygon.back());
            EXPECT_GT(twiceSignedArea(w.polygon), 0);
        }
    }
}

TEST(SigmetTest, LevelsGiveBaseAndTop) {
    const struct {
        const char* levels;
        const char* base;
        const char* top;
    } cases[] = {
        {"FL270/340", "FL270", "FL340"}, {"TOP FL400", "", "FL400"},
        {"TOP ABV FL450", "", "FL450"},  {"SFC/FL100", "SFC", "FL100"},
        {"FL250", "FL250", "FL250"},     {"ABV FL100", "FL100", ""},
        {"BLW FL100", "", "FL100"},      {"1000/5000FT", "1000FT", "5000FT"},
        {"SFC/3000M", "SFC", "3000M"},   {"FL220-340", "FL220", "FL340"},
        {"3000FT", "3000FT", "3000FT"},
    };
    for (const auto& c : cases) {
        const std::string line =
            std::string(
                "SBBS SIGMET 4 VALID 011200/011600 SBBS- SBBS BRASILIA FIR SEV TURB FCST "
                "WI S1500 W04700 - S1600 W04700 - S1600 W04800 - S1500 W04700 ") +
            c.levels + " MOV NE 15KMH INTSF";
        SCOPED_TRACE(line);
        const AreaWarning w = read(line, {2015, 3, 1, 0, 0});
        EXPECT_EQ(w.niveis, c.levels);
        EXPECT_EQ(w.nivel_base, c.base);
        EXPECT_EQ(w.nivel_topo, c.top);
        EXPECT_EQ(w.movimento, "MOV NE 15KMH");
        EXPECT_EQ(w.intensidade, "INTSF");
        EXPECT_EQ(w.nao_decodificado, "");
    }
}

TEST(SigmetTest, CoordinatesInDecimalDegrees) {
    const struct {
        const char* group;
        bool latitude;
        std::optional<double> degrees;
    } cases[] = {
        {"S0958", true, -(9 + 58 / 60.0)},
        {"W06929", false, -(69 + 29 / 60.0)},
        {"N54", true, 54},
        {"E012", false, 12},
        {"N0005", true, 5 / 60.0},
        {"E17959", false, 179 + 59 / 60.0},
        {"S0960", true, std::nullopt},
        {"N9001", true, std::nullopt},
        {"W18100", false, std::nullopt},
        {"S09581", true, std::nullopt},
        {"W06929", true, std::nullopt},
        {"S0958", false, std::nullopt},
        {"S", true, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        const auto value = readCoordinate(c.group, c.latitude);
        ASSERT_EQ(value.has_value(), c.degrees.has_value());
        if (value) {
            EXPECT_DOUBLE_EQ(*value, *c.degrees);
        }
    }
}

TEST(SigmetTest, WordsOfNoPartAreNotDecoded) {
    const AreaWarning w = read(
        "SBAZ SIGMET 5 VALID 011200/011600 SBAZ- SBAZ AMAZONICA FIR EMBD TS OBS AT 1200Z "
        "WI S0100 W06000 - S0200 W06000 - S0200 W06100 - S0100 W06000 TOP FL400 PLEASE STNR",
        {2015, 3, 1, 0, 0});
    EXPECT_EQ(w.nao_decodificado, "PLEASE");
    EXPECT_EQ(w.movimento, "STNR");
    EXPECT_EQ(w.polygon.size(), 4u);
}

// Only SIGMET and AIRMET are read: GAMET, aerodrome warnings and every other
// kind give nothing.
TEST(SigmetTest, OtherKindsGiveNothing) {
    for (const char* line :
         {"SBAZ GAMET VALID 011200/011800 SBAZ- SBAZ FIR/A1 BLW FL100=",
          "SBGR SBGR AD WRNG 3 VALID 011200/011600 TS FCST=",
          "METAR SBGR 011200Z 18005KT CAVOK 25/18 Q1012=", "SIGMET 3 VALID 011200/011600=", ""}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(decodeAreaWarning(line, {2015, 3, 1, 0, 0}));
    }
}

}  // namespace

namespace {

using solmara::decode::findTable;
using solmara::decode::Format;
using solmara::decode::kAreaWarningColumns;
using solmara::decode::RecordStream;

TEST(AreaWarningTableTest, RowsGiveTheTablesColumnsInOrder) {
    const auto row = areaWarningRow({});
    ASSERT_EQ(row.size(), kAreaWarningColumns.size());
    for (std::size_t i = 0; i < row.size(); ++i) EXPECT_EQ(row[i].name, kAreaWarningColumns[i]);
    const auto* table = findTable("avisos-area");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->label, "SIGMET e AIRMET");
    EXPECT_TRUE(table->geometry);
}

constexpr const char* kPolygonWarning =
    "SBAZ SIGMET 5 VALID 011200/011600 SBAZ- SBAZ AMAZONICA FIR EMBD TS OBS AT 1200Z WI S0100 "
    "W06000 - S0100 W06100 - S0200 W06100 - S0100 W06000 TOP FL400 STNR NC=\n";
constexpr const char* kEntireFir =
    "SBRE AIRMET 2 VALID 011200/011600 SBRE- SBRE RECIFE FIR MOD TURB FCST ENTIRE FIR "
    "FL050/100 STNR NC=\n";

// One FeatureCollection: its head, one feature a line (a comma before each
// after the first), its tail; the other kinds left out.
TEST(AreaWarningTableTest, GeoJsonStreamsOneFeatureALine) {
    RecordStream stream(Format::GeoJson, {2015, 3, 1, 0, 0}, false, {}, *findTable("avisos-area"));
    std::string out = stream.header();
    stream.feed("METAR SBGR 011200Z 18005KT CAVOK 25/18 Q1012=\n", out);
    stream.feed(kPolygonWarning, out);
    stream.feed(kEntireFir, out);
    out += stream.footer();
    const std::string properties =
        R"("properties":{"prefixo":null,"fir":"SBAZ","tipo":"SIGMET","sequencia":"5",)"
        R"("validade_inicio":"2015-03-01T12:00Z","validade_fim":"2015-03-01T16:00Z",)"
        R"("centro":"SBAZ","fenomeno":"EMBD TS","observado":"OBS",)"
        R"("observado_em":"2015-03-01T12:00Z","area":"WI S0100 W06000 - S0100 W06100 - S0200 )"
        R"(W06100 - S0100 W06000","niveis":"TOP FL400","nivel_base":null,"nivel_topo":"FL400",)"
        R"("movimento":"STNR","intensidade":"NC","cancela":null,"nao_decodificado":null}})";
    // Counter-clockwise as written (west, then south, then back east).
    const std::string first =
        R"({"type":"Feature","geometry":{"type":"Polygon","coordinates":[[[-60,-1],)"
        R"([-61,-1],[-61,-2],[-60,-1]]]},)" +
        properties + "\n";
    EXPECT_EQ(out.substr(0, 41), "{\"type\":\"FeatureCollection\",\"features\":[\n");
    EXPECT_EQ(out.substr(41, first.size()), first);
    const std::string rest = out.substr(41 + first.size());
    EXPECT_EQ(rest.substr(0, 47), R"(,{"type":"Feature","geometry":null,"properties")");
    EXPECT_NE(rest.find(R"("area":"ENTIRE FIR","niveis":"FL050/100","nivel_base":"FL050")"),
              std::string::npos);
    EXPECT_EQ(rest.substr(rest.size() - 6), "}}\n]}\n");
}

// A window taken back takes its features back too: the next feature is
// again the first or not as before it.
TEST(AreaWarningTableTest, FeaturesTakenBackWithTheirWindow) {
    RecordStream stream(Format::GeoJson, {2015, 3, 1, 0, 0}, false, {}, *findTable("avisos-area"));
    std::string out;
    const RecordStream::State empty = stream.state();
    stream.feed(kPolygonWarning, out);
    stream.restore(empty);
    std::string again;
    stream.feed(kEntireFir, again);
    EXPECT_EQ(again.substr(0, 2), "{\"") << "the first feature again, without a comma";
    const RecordStream::State one = stream.state();
    stream.feed(kPolygonWarning, out);
    stream.restore(one);
    std::string second;
    stream.feed(kPolygonWarning, second);
    EXPECT_EQ(second.substr(0, 2), ",{");
}

}  // namespace
