// Each form of message the service sends: its kind, location, prefix, issue
// and validity; the placing of day-of-month groups across month and year
// ends; and lines that are no message at all.

#include <gtest/gtest.h>

#include <string>

#include "decode/message.h"
#include "tests/support/decode_line.h"

using solmara::decode::Columns;
using solmara::decode::DateTime;
using solmara::decode::decode;
using testing_support::decodeLine;

namespace {

// Far from every stamp below, so a stamp that was not used shows.
constexpr DateTime kFarAway{2020, 6, 15, 12, 0};

// A literal's bytes, NULs included.
template <std::size_t N>
std::string bytes(const char (&text)[N]) {
    return std::string(text, N - 1);
}

}  // namespace

TEST(Message, EveryForm) {
    struct Case {
        std::string line;
        std::string prefix, kind, location, issued, from, until;
    };
    const Case cases[] = {
        {"201501031400 - METAR SBGR 031400Z 33005KT CAVOK 27/18 Q1015=", "201501031400 -", "METAR",
         "SBGR", "2015-01-03T14:00Z", "", ""},
        {"201501031415 - SPECI SBSP 031415Z 16012KT 3000 TSRA BKN008 21/19 Q1016=",
         "201501031415 -", "SPECI", "SBSP", "2015-01-03T14:15Z", "", ""},
        {"201501031400 - METAR COR SBGL 031400Z 18008KT 9999 FEW020 30/21 Q1013=", "201501031400 -",
         "METAR", "SBGL", "2015-01-03T14:00Z", "", ""},
        // With the bulletin heading the service may put before the message.
        {"201501031400 - SABZ31 SBGR 031400 METAR SBGR 031400Z 33005KT CAVOK 27/18 Q1015=",
         "201501031400 - SABZ31 SBGR 031400", "METAR", "SBGR", "2015-01-03T14:00Z", "", ""},
        {"  201501031400  -  METAR SBGR 031400Z 33005KT CAVOK 27/18 Q1015 =", "201501031400  -",
         "METAR", "SBGR", "2015-01-03T14:00Z", "", ""},
        {"201501031000 - TAF SBGR 031000Z 0312/0412 33005KT 9999 SCT030 TX28/0318Z TN18/0409Z "
         "BECMG 0318/0320 16010KT RMK PGE=",
         "201501031000 -", "TAF", "SBGR", "2015-01-03T10:00Z", "2015-01-03T12:00Z",
         "2015-01-04T12:00Z"},
        {"201501031530 - TAF AMD SBSP 031530Z 0318/0324 16010KT 8000 -RA BKN015=", "201501031530 -",
         "TAF", "SBSP", "2015-01-03T15:30Z", "2015-01-03T18:00Z", "2015-01-04T00:00Z"},
        {"201501031200 - SBAZ SIGMET 3 VALID 031200/031600 SBAZ- SBAZ AMAZONICA FIR EMBD TS OBS "
         "AT 1200Z WI S0230 W06010 - S0400 W06200 - S0310 W05930 - S0230 W06010 TOP FL420 MOV E "
         "10KT NC=",
         "201501031200 -", "SIGMET", "SBAZ", "", "2015-01-03T12:00Z", "2015-01-03T16:00Z"},
        {"201501031310 - WABZ31 SBCW 031310 SBCW AIRMET 2 VALID 031310/031710 SBCW- SBCW "
         "CURITIBA FIR MOD TURB OBS AT 1300Z=",
         "201501031310 - WABZ31 SBCW 031310", "AIRMET", "SBCW", "", "2015-01-03T13:10Z",
         "2015-01-03T17:10Z"},
        {"201501031200 - SBBS GAMET VALID 031200/031800 SBBS- SBBS FIR/A1 BLW FL100 SECN I SFC "
         "WSPD:  12/18 25KT=",
         "201501031200 -", "GAMET", "SBBS", "", "2015-01-03T12:00Z", "2015-01-03T18:00Z"},
        {"201501031440 - SBGR AD WRNG 1 VALID 031440/031740 TS FCST=", "201501031440 -", "AD WRNG",
         "SBGR", "", "2015-01-03T14:40Z", "2015-01-03T17:40Z"},
        {"201501031525 - ARP TAM3421 2330S04620W 1525 F370 MS52 250/045KT TURB MOD=",
         "201501031525 -", "AIREP", "", "", "", ""},
        {"ARS GLO1234 2010S04500W 0930 F350 TURB SEV=", "", "AIREP", "", "", "", ""},
        {"201501031200 - TC ADVISORY DTG:   20150103/1200Z TCAC:   MIAMI TC:   ANITA NR:   03 "
         "PSN:   S2700 W04500 MOV:   SE 08KT C:   0995HPA MAX WIND:   45KT NXT MSG:   "
         "20150103/1800Z=",
         "201501031200 -", "TC ADVISORY", "MIAMI", "2015-01-03T12:00Z", "", ""},
        {"201501030600 - VA ADVISORY DTG:   20150103/0600Z VAAC:   BUENOS AIRES VOLCANO:   "
         "COPAHUE 357070 AREA:   CHILE AVIATION COLOUR CODE: RED=",
         "201501030600 -", "VA ADVISORY", "BUENOS AIRES", "2015-01-03T06:00Z", "", ""},
        {"201501031200 - AAXX 03124 83779 32970 80000 10245 20180 39150 40140 333 10301=",
         "201501031200 -", "SYNOP", "83779", "2015-01-03T12:00Z", "", ""},
        {"201501031200 - BBXX PBAA 03124 99231 70431 41/98 81508 10268 20220=", "201501031200 -",
         "SYNOP", "PBAA", "2015-01-03T12:00Z", "", ""},
        {"201501031200 - TTAA 53121 83779 99010 24656 19005 00110 24456 20010=", "201501031200 -",
         "TEMP", "83779", "2015-01-03T12:00Z", "", ""},
        {"201501031200 - TTBB 5312/ 83779 00010 24656 11925 20856=", "201501031200 -", "TEMP",
         "83779", "2015-01-03T12:00Z", "", ""},
        {"201501031200 - PPBB 53120 83779 90012 20005 22010 23015=", "201501031200 -", "PILOT",
         "83779", "2015-01-03T12:00Z", "", ""},
        // A TEMP sent with winds in m/s keeps its day as it is.
        {"201501031200 - TTAA 03121 83779 99010 24656 19005=", "201501031200 -", "TEMP", "83779",
         "2015-01-03T12:00Z", "", ""},
        // A location and an issue time first: a METAR without its keyword.
        {"201501031400 - SBGR 031400Z 33005KT CAVOK 27/18 Q1015=", "201501031400 -", "METAR",
         "SBGR", "2015-01-03T14:00Z", "", ""},
        // No form: a kind without its location, a location without a time.
        {"201501031400 - METAR 031400Z 33005KT=", "", "", "", "", "", ""},
        {"201501031400 - SBGR 33005KT CAVOK 27/18 Q1015=", "", "", "", "", "", ""},
        {"201501031200 - AAXX 03124=", "", "", "", "", "", ""},
        {"201501031200 - TTAA 53121 8377=", "", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Columns got = decodeLine(c.line, kFarAway);
        EXPECT_EQ(got.prefixo, c.prefix);
        EXPECT_EQ(got.tipo, c.kind);
        EXPECT_EQ(got.localidade, c.location);
        EXPECT_EQ(got.emissao, c.issued);
        EXPECT_EQ(got.validade_inicio, c.from);
        EXPECT_EQ(got.validade_fim, c.until);
        EXPECT_EQ(got.mensagem, c.line);
    }
}

TEST(Message, DaysPlacedAcrossMonthAndYearEnds) {
    struct Case {
        std::string line;
        DateTime reference;
        std::string issued, from, until;
    };
    const Case cases[] = {
        {"METAR SBGR 312350Z 00000KT CAVOK 22/18 Q1012=",
         {2016, 1, 1, 0, 10},
         "2015-12-31T23:50Z",
         "",
         ""},
        {"METAR SBGR 010005Z 00000KT CAVOK 22/18 Q1012=",
         {2015, 12, 31, 23, 50},
         "2016-01-01T00:05Z",
         "",
         ""},
        // The stamp wins over the reference passed in.
        {"201503010000 - METAR SBGR 282350Z 00000KT CAVOK 22/18 Q1012=", kFarAway,
         "2015-02-28T23:50Z", "", ""},
        {"201603010005 - METAR SBGR 292355Z 00000KT CAVOK 22/18 Q1012=", kFarAway,
         "2016-02-29T23:55Z", "", ""},
        // A stamp that names no date is no stamp.
        {"201502291200 - METAR SBGR 281200Z 00000KT CAVOK 22/18 Q1012=",
         {2015, 3, 2, 0, 0},
         "2015-02-28T12:00Z",
         "",
         ""},
        {"201501311700 - TAF SBGR 311700Z 3118/0124 33005KT CAVOK=", kFarAway, "2015-01-31T17:00Z",
         "2015-01-31T18:00Z", "2015-02-02T00:00Z"},
        {"201512312300 - TAF SBGL 312300Z 3124/0124 18008KT 9999 SCT020=", kFarAway,
         "2015-12-31T23:00Z", "2016-01-01T00:00Z", "2016-01-02T00:00Z"},
        {"201512312200 - SBAZ SIGMET 1 VALID 312200/010200 SBAZ- SBAZ AMAZONICA FIR SEV TURB=",
         kFarAway, "", "2015-12-31T22:00Z", "2016-01-01T02:00Z"},
        {"201601010000 - AAXX 31184 83779 32970 80000=", kFarAway, "2015-12-31T18:00Z", "", ""},
        {"201601010000 - PPBB 81180 83779 90012 20005=", kFarAway, "2015-12-31T18:00Z", "", ""},
        // The old DDHHHH validity (fmidev/fmi-avi-messageconverter-tac's
        // taf17), and a validity placed against the issue time, the window
        // starting days before it.
        {"TAF KOKC 051130Z 051212 14008KT 5SM BR BKN030=",
         {2015, 3, 5, 0, 0},
         "2015-03-05T11:30Z",
         "2015-03-05T12:00Z",
         "2015-03-06T12:00Z"},
        {"TAF SBGR 312100Z 0100/0124 33005KT CAVOK=",
         {2015, 3, 16, 0, 0},
         "2015-03-31T21:00Z",
         "2015-04-01T00:00Z",
         "2015-04-02T00:00Z"},
        // Times that name no time leave their columns empty.
        {"METAR SBGR 322400Z 00000KT CAVOK 22/18 Q1012=", kFarAway, "", "", ""},
        {"TAF SBGR 031000Z 0312/0425 33005KT CAVOK=",
         {2015, 1, 3, 10, 0},
         "2015-01-03T10:00Z",
         "2015-01-03T12:00Z",
         ""},
        {"SBAZ SIGMET 1 VALID 031260/031600 SBAZ-=",
         {2015, 1, 3, 12, 0},
         "",
         "",
         "2015-01-03T16:00Z"},
        {"TC ADVISORY DTG: 20150230/1200Z TCAC: MIAMI=", kFarAway, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Columns got = decodeLine(c.line, c.reference);
        EXPECT_EQ(got.emissao, c.issued);
        EXPECT_EQ(got.validade_inicio, c.from);
        EXPECT_EQ(got.validade_fim, c.until);
    }
}

TEST(Message, PlacedTimesAreGivenBackForTheNextReference) {
    const auto d = decode("201512312300 - TAF SBGL 312300Z 3124/0124 18008KT 9999=", kFarAway);
    EXPECT_EQ(d.issued, (DateTime{2015, 12, 31, 23, 0}));
    EXPECT_EQ(d.validFrom, (DateTime{2016, 1, 1, 0, 0}));
    EXPECT_EQ(d.validUntil, (DateTime{2016, 1, 2, 0, 0}));
    const auto none = decode("ARP TAM3421 2330S04620W 1525 F370=", kFarAway);
    EXPECT_FALSE(none.issued);
    EXPECT_FALSE(none.validFrom);
}

TEST(Message, AnIssueTimeThatNamesNoTimeIsNotUnderstood) {
    const Columns got = decodeLine("METAR SBGR 322400Z 00000KT CAVOK 22/18 Q1012=", kFarAway);
    EXPECT_EQ(got.nao_decodificado, "322400Z");
    EXPECT_EQ(got.categoria_voo, "VFR");
}

TEST(Message, OddBytesAreKeptAndNotUnderstood) {
    struct Case {
        std::string line;
        std::string kind, unknown;
    };
    const Case cases[] = {
        {"", "", ""},
        {"=", "", ""},
        {"   \t  ", "", ""},
        {"METAR", "", ""},
        {"METAR SBGR", "METAR", ""},
        {"METAR SBGR 031400Z", "METAR", ""},
        {"METAR SBGR 031400Z =", "METAR", ""},
        {"METAR SBGR 031400Z WS", "METAR", "WS"},
        {"METAR SBGR 031400Z WS ALL", "METAR", "WS ALL"},
        {"METAR SBGR 031400Z 1", "METAR", "1"},
        {"METAR SBGR 031400Z 33005KT CAV\xC3\x94K 27/18 Q1015=", "METAR", "CAV\xC3\x94K"},
        {"METAR SBGR 031400Z 33005KT \xFF\xFE 27/18=", "METAR", "\xFF\xFE"},
        // A NUL separates groups as a blank does.
        {bytes("METAR SBGR 031400Z 33005KT\0 9999="), "METAR", ""},
        {bytes("METAR SBGR 031400Z 33005KT 99\0"
               "99="),
         "METAR", "99 99"},
        {"METAR SBGR 031400Z 9999 ==", "METAR", "="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.line));
        const Columns got = decodeLine(c.line, kFarAway);
        EXPECT_EQ(got.mensagem, c.line);
        EXPECT_EQ(got.tipo, c.kind);
        EXPECT_EQ(got.nao_decodificado, c.unknown);
    }
}
