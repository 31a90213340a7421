// The TAF read period by period and hour by hour, through the tables the
// command line and the export write. The TAFs are real ones; each names its
// source.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "decode/records.h"
#include "decode/tables.h"
#include "decode/taf.h"

namespace {

using solmara::decode::DateTime;
using Row = std::map<std::string, std::string>;

std::vector<std::string> splitCsv(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (;;) {
        const std::size_t comma = line.find(',', at);
        fields.push_back(line.substr(at, comma - at));
        if (comma == std::string::npos) return fields;
        at = comma + 1;
    }
}

// The rows `table` makes of `line`, each column by its name.
std::vector<Row> tableRows(const char* table, const std::string& line, const DateTime& reference) {
    const solmara::decode::Table* t = solmara::decode::findTable(table);
    if (!t) throw std::invalid_argument("no such table in test");
    solmara::decode::RecordStream stream(solmara::decode::Format::Csv, reference, false, {}, *t);
    std::string out = stream.header();
    stream.feed(line + "\n", out);
    EXPECT_EQ(out.find('"'), std::string::npos) << "no field here needs quotes: " << out;
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < out.size();) {
        const std::size_t end = out.find('\n', at);
        lines.push_back(out.substr(at, end - at));
        at = end + 1;
    }
    const std::vector<std::string> names = splitCsv(lines.at(0));
    std::vector<Row> rows;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> fields = splitCsv(lines[i]);
        EXPECT_EQ(fields.size(), names.size()) << lines[i];
        Row row;
        for (std::size_t c = 0; c < names.size() && c < fields.size(); ++c)
            row[names[c]] = fields[c];
        rows.push_back(std::move(row));
    }
    return rows;
}

// Each expected column of `want` in `got`.
void expectColumns(const Row& got, const Row& want) {
    for (const auto& [name, value] : want) {
        ASSERT_TRUE(got.contains(name)) << "no column " << name;
        EXPECT_EQ(got.at(name), value) << name;
    }
}

// --- The fixtures ---------------------------------------------------------

// REDEMET's TAFs as quoted in a public Portuguese pilots' guide ("Exemplos
// Práticos de TAF", "Biblioteca de exemplos reais (REDEMET)").
const std::string kSbct =
    "TAF SBCT 052100Z 0600/0624 09005KT 8000 SCT020 TN16/0609Z TX27/0617Z PROB30 0600/0606 "
    "BKN001 FM060600 09006KT 9999 BKN012 PROB30 0606/0612 BKN002 FM061200 09005KT 8000 BKN030 "
    "PROB30 0612/0618 BKN009 FM061800 09006KT 9999 BKN010 PROB30 0618/0622 BKN009 RMK PDE=";
const std::string kSbsp =
    "TAF SBSP 290900Z 2912/2924 05002KT CAVOK TX34/2918Z TN23/2924Z BECMG 2912/2914 36005KT "
    "BECMG 2915/2917 25004KT TEMPO 2919/2921 TS SCT035 FEW050CB BECMG 2921/2923 17004KT CAVOK "
    "RMK PHG=";
// The guide quotes this one without its leading "TAF".
const std::string kSbgr =
    "TAF SBGR 022200Z 0300/0406 00000KT 9999 FEW020 TN19/0308Z TX25/0316Z PROB30 0300/0303 "
    "02005KT 7000 RA BKN020 BECMG 0305/0307 SCT010 TEMPO 0308/0311 33008KT 6000 RA BKN009 BECMG "
    "0312/0314 30008KT SCT030 BECMG 0315/0317 BKN030 FEW045TCU TEMPO 0317/0322 6000 TSRA SCT010 "
    "BKN020 FEW045CB BECMG 0322/0324 02005KT 8000 RA BKN020 BECMG 0402/0404 NSW BKN008 RMK PGN";
const std::string kSbsc =
    "TAF SBSC 092100Z 1000/1012 VRB03KT 9999 SCT020 TN24/1007Z TX30/1012Z BECMG 1009/1011 CAVOK "
    "RMK PFP=";
// The same guide, Madrid: overlapping TEMPO and PROB TEMPO groups.
const std::string kLemd =
    "TAF LEMD 051700Z 0518/0624 23015KT 9999 SCT020 TX10/0615Z TN06/0607Z TEMPO 0518/0521 4000 "
    "RA SHRA FEW030TCU TEMPO 0518/0605 23018G30KT PROB30 TEMPO 0522/0608 BKN010 PROB40 TEMPO "
    "0609/0613 VRB05KT TEMPO 0610/0618 RA SHRA BKN014 FEW030TCU PROB40 TEMPO 0614/0619 "
    "23015G27KT";
// ICAO Annex 3, Appendix 5, Example A5-1: an FM with minutes, winds in m/s.
const std::string kYudo =
    "TAF YUDO 151800Z 1600/1618 13005MPS 9000 BKN020 BECMG 1606/1608 SCT015CB BKN020 TEMPO "
    "1608/1612 17006G12MPS 1000 TSRA SCT010CB BKN020 FM161230 15004MPS 9999 BKN020=";
// ICAO Annex 3 (Amendment 77), Appendix 5, Example A5-2: the cancellation
// of a TAF, as WMO's IWXXM 2.1 example files quote it.
const std::string kYudoCancelled = "TAF AMD YUDO 161500Z 1600/1618 CNL=";
// fmidev/fmi-avi-messageconverter-tac's tests: a NIL TAF, and the old
// DDHHHH validity with its old change groups (taf17).
const std::string kEfhkNil = "TAF EFHK 012350Z NIL=";
const std::string kKokcOld =
    "TAF KOKC 051130Z 051212 14008KT 5SM BR BKN030 TEMPO 1316 1 1/2SM BR FM1600 16010KT P6SM SKC "
    "BECMG 2224 20013G20KT 4SM SHRA OVC020 PROB40 0006 2SM TSRA OVC008CB BECMG 0608 21015KT P6SM "
    "NSW SCT040=";
// A public TAF decoder's tests ("taf_month_end_and_wind_shear"): AMD, the
// month's end, WS.
const std::string kKordAmd =
    "TAF AMD KORD 302330Z 3100/0106 27015KT P6SM BKN025 WS020/30045KT FM010300 VRB03KT 1/2SM FG "
    "VV002";

TEST(TafPeriods, EachGroupIsARowWithItsTimesElementsAndTheCategoriesUnderIt) {
    const struct {
        const char* name;
        std::string line;
        DateTime reference;
        std::vector<Row> rows;  // the columns checked of each row, in order
    } cases[] = {
        {"SBCT: FM groups and PROB30, validity to hour 24",
         kSbct,
         {2015, 3, 5, 21, 0},
         {{{"localidade", "SBCT"},
           {"emissao", "2015-03-05T21:00Z"},
           {"validade_inicio", "2015-03-06T00:00Z"},
           {"validade_fim", "2015-03-07T00:00Z"},
           {"emenda", ""},
           {"grupo", "BASE"},
           {"inicio", "2015-03-06T00:00Z"},
           {"fim", "2015-03-07T00:00Z"},
           {"probabilidade_pct", ""},
           {"vento_direcao_graus", "90"},
           {"vento_velocidade_kt", "5"},
           {"vento_variavel", "false"},
           {"visibilidade_m", "8000"},
           {"cavok", "false"},
           {"nuvens", "SCT020"},
           {"teto_pes", ""},
           {"categoria_voo", "MVFR"},
           {"condicao_visual", "VMC"},
           {"temp_max_c", "27"},
           {"temp_max_em", "2015-03-06T17:00Z"},
           {"temp_min_c", "16"},
           {"temp_min_em", "2015-03-06T09:00Z"},
           {"observacoes", "RMK PDE"},
           {"texto", "09005KT 8000 SCT020 TN16/0609Z TX27/0617Z"},
           {"nao_decodificado", ""}},
          {{"grupo", "PROB30"},
           {"inicio", "2015-03-06T00:00Z"},
           {"fim", "2015-03-06T06:00Z"},
           {"probabilidade_pct", "30"},
           {"vento_direcao_graus", ""},
           {"visibilidade_m", ""},
           {"cavok", "false"},
           {"nuvens", "BKN001"},
           {"teto_pes", "100"},
           {"categoria_voo", "LIFR"},
           {"condicao_visual", "IMC"},
           {"temp_max_c", ""},
           {"observacoes", ""},
           {"texto", "PROB30 0600/0606 BKN001"}},
          {{"grupo", "FM"},
           {"inicio", "2015-03-06T06:00Z"},
           {"fim", "2015-03-06T12:00Z"},
           {"teto_pes", "1200"},
           {"categoria_voo", "MVFR"},
           {"condicao_visual", "IMC"},
           {"texto", "FM060600 09006KT 9999 BKN012"}},
          {{"grupo", "PROB30"}, {"categoria_voo", "LIFR"}},
          {{"grupo", "FM"},
           {"inicio", "2015-03-06T12:00Z"},
           {"fim", "2015-03-06T18:00Z"},
           {"categoria_voo", "MVFR"},
           {"condicao_visual", "VMC"}},
          {{"grupo", "PROB30"}, {"categoria_voo", "IFR"}},
          {{"grupo", "FM"}, {"fim", "2015-03-07T00:00Z"}, {"categoria_voo", "MVFR"}},
          {{"grupo", "PROB30"},
           {"fim", "2015-03-06T22:00Z"},
           {"texto", "PROB30 0618/0622 BKN009"}}}},
        {"SBGR: what a BECMG does not give is inherited",
         kSbgr,
         {2015, 3, 2, 22, 0},
         {{{"grupo", "BASE"}, {"vento_velocidade_kt", "0"}, {"categoria_voo", "VFR"}},
          {{"grupo", "PROB30"},
           {"vento_direcao_graus", "20"},
           {"visibilidade_m", "7000"},
           {"tempo", "RA"},
           {"teto_pes", "2000"},
           {"categoria_voo", "MVFR"}},
          {{"grupo", "BECMG"}, {"nuvens", "SCT010"}, {"categoria_voo", "VFR"}},
          {{"grupo", "TEMPO"}, {"categoria_voo", "IFR"}, {"condicao_visual", "IMC"}},
          {{"grupo", "BECMG"}},
          {{"grupo", "BECMG"}, {"categoria_voo", "MVFR"}},
          {{"grupo", "TEMPO"}, {"tempo", "TSRA"}, {"nuvens", "SCT010 BKN020 FEW045CB"}},
          {{"grupo", "BECMG"}, {"inicio", "2015-03-03T22:00Z"}, {"fim", "2015-03-04T00:00Z"}},
          // Under it at its start: 8000 m and the rain of the BECMG before,
          // its own NSW and BKN008.
          {{"grupo", "BECMG"},
           {"inicio", "2015-03-04T02:00Z"},
           {"tempo", "NSW"},
           {"visibilidade_m", ""},
           {"cavok", "false"},
           {"teto_pes", "800"},
           {"categoria_voo", "IFR"},
           {"condicao_visual", "IMC"},
           {"texto", "BECMG 0402/0404 NSW BKN008"}}}},
        {"SBSP: CAVOK, and TN at hour 24 at the month's end",
         kSbsp,
         {2015, 4, 29, 9, 0},
         {{{"grupo", "BASE"},
           {"cavok", "true"},
           {"visibilidade_m", "10000"},
           {"nuvens", ""},
           {"categoria_voo", "VFR"},
           {"condicao_visual", "VMC"},
           {"temp_min_em", "2015-04-30T00:00Z"},
           {"validade_fim", "2015-04-30T00:00Z"},
           {"observacoes", "RMK PHG"}},
          {{"grupo", "BECMG"}, {"cavok", ""}, {"vento_direcao_graus", "360"}},
          {{"grupo", "BECMG"}},
          {{"grupo", "TEMPO"}, {"tempo", "TS"}, {"categoria_voo", "VFR"}},
          {{"grupo", "BECMG"}, {"cavok", "true"}, {"texto", "BECMG 2921/2923 17004KT CAVOK"}}}},
        {"KOKC: the old validity and change groups, read within it",
         kKokcOld,
         {2015, 3, 5, 11, 0},
         {{{"validade_inicio", "2015-03-05T12:00Z"},
           {"validade_fim", "2015-03-06T12:00Z"},
           {"visibilidade_m", "8046.72"},
           {"categoria_voo", "MVFR"}},
          {{"grupo", "TEMPO"},
           {"inicio", "2015-03-05T13:00Z"},
           {"fim", "2015-03-05T16:00Z"},
           {"visibilidade_m", "2414.016"},
           {"categoria_voo", "IFR"},
           {"nao_decodificado", ""}},
          {{"grupo", "FM"},
           {"inicio", "2015-03-05T16:00Z"},
           {"fim", "2015-03-06T12:00Z"},
           {"visibilidade_m", "9656.064"},
           {"nuvens", "SKC"},
           {"categoria_voo", "VFR"}},
          {{"grupo", "BECMG"},
           {"inicio", "2015-03-05T22:00Z"},
           {"fim", "2015-03-06T00:00Z"},
           {"rajada_kt", "20"}},
          {{"grupo", "PROB40"},
           {"inicio", "2015-03-06T00:00Z"},
           {"fim", "2015-03-06T06:00Z"},
           {"probabilidade_pct", "40"},
           {"categoria_voo", "IFR"}},
          {{"grupo", "BECMG"},
           {"inicio", "2015-03-06T06:00Z"},
           {"tempo", "NSW"},
           {"categoria_voo", "VFR"}}}},
        {"KORD: AMD, the validity across the year's end, WS",
         kKordAmd,
         {2015, 12, 30, 23, 0},
         {{{"emenda", "AMD"},
           {"emissao", "2015-12-30T23:30Z"},
           {"validade_inicio", "2015-12-31T00:00Z"},
           {"validade_fim", "2016-01-01T06:00Z"},
           {"cortante_vento", "WS020/30045KT"},
           {"teto_pes", "2500"},
           {"categoria_voo", "MVFR"}},
          {{"grupo", "FM"},
           {"inicio", "2016-01-01T03:00Z"},
           {"vento_variavel", "true"},
           {"vento_direcao_graus", ""},
           {"vento_velocidade_kt", "3"},
           {"teto_pes", "200"},
           {"categoria_voo", "LIFR"},
           {"condicao_visual", "IMC"}}}},
        {"YUDO: FM with minutes, winds in m/s",
         kYudo,
         {2015, 3, 15, 18, 0},
         {{{"vento_velocidade_kt", "9.7"}, {"categoria_voo", "MVFR"}},
          {{"grupo", "BECMG"}, {"nuvens", "SCT015CB BKN020"}},
          {{"grupo", "TEMPO"}, {"rajada_kt", "23.3"}, {"categoria_voo", "LIFR"}},
          {{"grupo", "FM"}, {"inicio", "2015-03-16T12:30Z"}, {"fim", "2015-03-16T18:00Z"}}}},
        {"a NIL TAF: its base, empty",
         kEfhkNil,
         {2015, 3, 1, 23, 0},
         {{{"grupo", "BASE"},
           {"emissao", "2015-03-01T23:50Z"},
           {"validade_inicio", ""},
           {"cavok", ""},
           {"categoria_voo", ""},
           {"texto", "NIL"},
           {"nao_decodificado", ""}}}},
        {"a cancelled TAF: its base with the validity, elements empty",
         kYudoCancelled,
         {2015, 3, 16, 15, 0},
         {{{"emenda", "AMD"},
           {"validade_inicio", "2015-03-16T00:00Z"},
           {"validade_fim", "2015-03-16T18:00Z"},
           {"categoria_voo", ""},
           {"texto", "CNL"}}}},
        {"a time that cannot exist is not understood, and the RMK is no group's text",
         "TAF SBGL 251100Z 2512/2612 18008KT 9999 SCT020 FM256300 BKN005 RMK AMD NOT SKED",
         {2015, 3, 25, 11, 0},
         {{{"nao_decodificado", "FM256300"},
           {"texto", "18008KT 9999 SCT020 FM256300 BKN005"},
           {"teto_pes", "500"},
           {"observacoes", "RMK AMD NOT SKED"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Row> rows = tableRows("taf-periodos", c.line, c.reference);
        ASSERT_EQ(rows.size(), c.rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE("row " + std::to_string(i));
            expectColumns(rows[i], c.rows[i]);
        }
    }
}

TEST(TafHours, EachHourHasWhatPrevailsAndTheRangeOfItsAlternatives) {
    const struct {
        const char* name;
        std::string line;
        DateTime reference;
        std::size_t hours;
        std::map<std::string, Row> at;  // by `hora`
    } cases[] = {
        {"SBCT: an FM at H + 1 is no alternative of H; hour 24 ends the last",
         kSbct,
         {2015, 3, 5, 21, 0},
         24,
         {{"2015-03-06T00:00Z",
           {{"antecedencia_h", "3"},
            {"categoria_voo", "MVFR"},
            {"categoria_pior", "LIFR"},
            {"categoria_melhor", "MVFR"},
            {"teto_min_pes", "100"},
            {"alternativas", "PROB30 0600/0606 BKN001"}}},
          {"2015-03-06T05:00Z", {{"alternativas", "PROB30 0600/0606 BKN001"}}},
          {"2015-03-06T06:00Z",
           {{"teto_pes", "1200"},
            {"condicao_visual", "IMC"},
            {"condicao_melhor", "IMC"},
            {"alternativas", "PROB30 0606/0612 BKN002"}}},
          {"2015-03-06T23:00Z",
           {{"categoria_pior", "MVFR"}, {"categoria_melhor", "MVFR"}, {"alternativas", ""}}}}},
        {"YUDO: the conditions of an FM at H:30 are an alternative of H",
         kYudo,
         {2015, 3, 15, 18, 0},
         18,
         {{"2015-03-16T11:00Z",
           {{"categoria_pior", "LIFR"},
            {"visibilidade_min_m", "1000"},
            {"rajada_max_kt", "23.3"},
            {"alternativas", "TEMPO 1608/1612 17006G12MPS 1000 TSRA SCT010CB BKN020"}}},
          {"2015-03-16T12:00Z",
           {{"nuvens", "SCT015CB BKN020"},
            {"categoria_pior", "MVFR"},
            {"alternativas", "FM161230 15004MPS 9999 BKN020"}}},
          {"2015-03-16T13:00Z",
           {{"nuvens", "BKN020"}, {"vento_direcao_graus", "150"}, {"alternativas", ""}}}}},
        {"SBSC: a BECMG is an alternative in its transition, prevails from its end",
         kSbsc,
         {2015, 3, 9, 21, 0},
         12,
         {{"2015-03-10T08:00Z", {{"visibilidade_m", "10000"}, {"alternativas", ""}}},
          {"2015-03-10T10:00Z", {{"nuvens", "SCT020"}, {"alternativas", "BECMG 1009/1011 CAVOK"}}},
          {"2015-03-10T11:00Z",
           {{"nuvens", ""},
            {"vento_direcao_graus", ""},
            {"vento_velocidade_kt", "3"},
            {"alternativas", ""}}}}},
        {"LEMD: overlapping TEMPO and PROB TEMPO groups",
         kLemd,
         {2015, 3, 5, 17, 0},
         30,
         {{"2015-03-05T20:00Z",
           {{"categoria_voo", "VFR"},
            {"categoria_pior", "IFR"},
            {"condicao_pior", "IMC"},
            {"visibilidade_min_m", "4000"},
            {"rajada_max_kt", "30"}}},
          {"2015-03-05T22:00Z",
           {{"categoria_pior", "MVFR"},
            {"condicao_pior", "IMC"},
            {"condicao_melhor", "VMC"},
            {"teto_min_pes", "1000"},
            {"alternativas", "TEMPO 0518/0605 23018G30KT; PROB30 TEMPO 0522/0608 BKN010"}}}}},
        {"KOKC: old groups; a BECMG's new wind prevails without the old gust",
         kKokcOld,
         {2015, 3, 5, 11, 0},
         24,
         {{"2015-03-05T12:00Z", {{"antecedencia_h", "0"}, {"categoria_voo", "MVFR"}}},
          {"2015-03-05T23:00Z",
           {{"categoria_voo", "VFR"}, {"categoria_pior", "MVFR"}, {"rajada_max_kt", "20"}}},
          {"2015-03-06T00:00Z",
           {{"rajada_kt", "20"}, {"tempo", "SHRA"}, {"categoria_pior", "IFR"}}},
          {"2015-03-06T08:00Z",
           {{"vento_velocidade_kt", "15"},
            {"rajada_kt", ""},
            {"tempo", ""},
            {"nuvens", "SCT040"},
            {"categoria_voo", "VFR"}}}}},
        {"KORD: AMD across the year's end; an hour before the issue",
         kKordAmd,
         {2015, 12, 30, 23, 0},
         30,
         {{"2015-12-31T00:00Z", {{"emenda", "AMD"}, {"antecedencia_h", "0"}}},
          {"2016-01-01T02:00Z", {{"categoria_voo", "MVFR"}, {"alternativas", ""}}},
          {"2016-01-01T03:00Z", {{"categoria_voo", "LIFR"}, {"teto_pes", "200"}}}}},
        {"an hour that starts before the issue time",
         "TAF AMD SBGR 031530Z 0315/0412 16010KT 8000 -RA BKN015",
         {2015, 3, 3, 15, 0},
         21,
         {{"2015-03-03T15:00Z", {{"antecedencia_h", "-1"}, {"categoria_voo", "MVFR"}}},
          {"2015-03-03T16:00Z", {{"antecedencia_h", "0"}}}}},
        {"NIL: no hours", kEfhkNil, {2015, 3, 1, 23, 0}, 0, {}},
        {"CNL: no hours", kYudoCancelled, {2015, 3, 16, 15, 0}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Row> rows = tableRows("taf-horas", c.line, c.reference);
        ASSERT_EQ(rows.size(), c.hours);
        for (std::size_t i = 1; i < rows.size(); ++i)
            EXPECT_LT(rows[i - 1].at("hora"), rows[i].at("hora"));
        for (const auto& expected : c.at) {
            const std::string& hour = expected.first;
            SCOPED_TRACE(hour);
            const auto row = std::find_if(rows.begin(), rows.end(),
                                          [&](const Row& r) { return r.at("hora") == hour; });
            ASSERT_NE(row, rows.end());
            expectColumns(*row, expected.second);
        }
    }
}

// For every hour, the worst category allowed is never better than the
// prevailing one, nor the best worse; the same for the visual conditions.
TEST(TafHours, TheRangeAlwaysHoldsThePrevailingCategory) {
    using solmara::decode::categoryRank;
    using solmara::decode::visualRank;
    const std::pair<std::string, DateTime> tafs[] = {
        {kSbct, {2015, 3, 5, 21, 0}},    {kSbsp, {2015, 4, 29, 9, 0}},
        {kSbgr, {2015, 3, 2, 22, 0}},    {kSbsc, {2015, 3, 9, 21, 0}},
        {kLemd, {2015, 3, 5, 17, 0}},    {kYudo, {2015, 3, 15, 18, 0}},
        {kKokcOld, {2015, 3, 5, 11, 0}}, {kKordAmd, {2015, 12, 30, 23, 0}},
    };
    std::size_t checked = 0;
    for (const auto& [line, reference] : tafs) {
        SCOPED_TRACE(line);
        const solmara::decode::Taf taf = solmara::decode::decodeTaf(line, reference);
        ASSERT_TRUE(taf.isTaf);
        for (const solmara::decode::TafHour& h : solmara::decode::tafHours(taf)) {
            SCOPED_TRACE(solmara::decode::formatTime(h.hour));
            ASSERT_GE(categoryRank(h.category), 0) << "every fixture gives a category";
            EXPECT_LE(categoryRank(h.worstCategory), categoryRank(h.category));
            EXPECT_GE(categoryRank(h.bestCategory), categoryRank(h.category));
            EXPECT_LE(visualRank(h.worstVisual), visualRank(h.visual));
            EXPECT_GE(visualRank(h.bestVisual), visualRank(h.visual));
            ++checked;
        }
    }
    EXPECT_GT(checked, 150u);
}

TEST(TafTables, OtherKindsGiveNoRowsAndJsonTellsBooleansFromText) {
    const DateTime reference{2015, 3, 5, 21, 0};
    for (const char* table : {"taf-periodos", "taf-horas"}) {
        SCOPED_TRACE(table);
        EXPECT_TRUE(
            tableRows(table, "METAR SBGR 052100Z 33005KT CAVOK 27/18 Q1015=", reference).empty());
        EXPECT_TRUE(tableRows(table, "sem forma alguma", reference).empty());
    }
    solmara::decode::RecordStream json(solmara::decode::Format::JsonLines,
                                       DateTime{2015, 12, 30, 23, 0}, false, {},
                                       *solmara::decode::findTable("taf-periodos"));
    std::string out;
    json.feed(kKordAmd + "\n", out);
    EXPECT_TRUE(out.starts_with("{\"prefixo\":null,\"localidade\":\"KORD\",")) << out;
    EXPECT_NE(out.find("\"vento_variavel\":false,\"visibilidade_m\":9656.064,\"cavok\":false,"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\"grupo\":\"FM\",\"inicio\":\"2016-01-01T03:00Z\",\"fim\":\"2016-01-01T06:"
                       "00Z\",\"probabilidade_pct\":null,\"vento_direcao_graus\":null,"
                       "\"vento_velocidade_kt\":3,\"rajada_kt\":null,\"vento_variavel\":true,"),
              std::string::npos)
        << out;
}

}  // namespace
