// TAF hours held against the reports: pairing, outcomes and the scores.
// The expected values are worked by hand beside each case.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "verify/taf_verification.h"

using namespace solmara::verify;

namespace {

DateTime at(int day, int hour, int minute = 0) {
    return {2015, 3, day, hour, minute};
}

// A TAF whose every hour allows the same range, for the pairing cases; the
// range a real TAF gives is the TAF decoder's business.
Taf taf(std::string place, DateTime issued, DateTime from, DateTime to, Allowed category,
        std::string emenda = "") {
    Taf t{place, issued, emenda, from, to};
    for (DateTime h = from; h < to;) {
        const int lead =
            ((h.day - issued.day) * 24 + h.hour - issued.hour) - (issued.minute > 0 ? 1 : 0);
        t.hours.push_back({h, lead, {category, {"VMC", "IMC", "VMC"}}});
        if (++h.hour == 24) h = {h.year, h.month, h.day + 1, 0, 0};
    }
    return t;
}

Report metar(std::string place, DateTime issued, std::string category,
             std::string condition = "VMC") {
    return {place, false, issued, {category, condition}};
}
Report speci(std::string place, DateTime issued, std::string category,
             std::string condition = "VMC") {
    return {place, true, issued, {category, condition}};
}

const Period kMarch{at(1, 0), at(31, 23)};

std::string row(const HourResult& r) {
    return solmara::decode::formatTime(r.forecast.hour) + " " + r.observedMetar[kFlightCategory] +
           "/" + r.observedWorst[kFlightCategory] + " " + outcomeText(r.outcome[kFlightCategory]);
}

std::vector<std::string> rows(const std::vector<Taf>& tafs, const std::vector<Report>& reports,
                              const Period& period = kMarch) {
    std::vector<std::string> out;
    for (const HourResult& r : verifyTafs(tafs, reports, period)) out.push_back(row(r));
    return out;
}

}  // namespace

TEST(TafVerification, EachHourAgainstTheWorstReportOfTheHour) {
    struct Case {
        const char* what;
        Allowed forecast;
        std::vector<Report> reports;
        std::string want;  // the row of hour 12
    };
    const Case cases[] = {
        {"hit on the prevailing",
         {"VFR", "VFR", "VFR"},
         {metar("SBGR", at(2, 12), "VFR")},
         "2015-03-02T12:00Z VFR/VFR acerto"},
        {"hit only through a TEMPO that allowed IFR",
         {"VFR", "IFR", "VFR"},
         {metar("SBGR", at(2, 12), "IFR")},
         "2015-03-02T12:00Z IFR/IFR acerto"},
        {"bust: nothing warned of IFR",
         {"VFR", "MVFR", "VFR"},
         {metar("SBGR", at(2, 12), "IFR")},
         "2015-03-02T12:00Z IFR/IFR pior_que_previsto"},
        {"pessimistic: IFR forecast, VFR seen",
         {"IFR", "LIFR", "IFR"},
         {metar("SBGR", at(2, 12), "VFR")},
         "2015-03-02T12:00Z VFR/VFR melhor_que_previsto"},
        // A SPECI within the hour is worse than the METAR da hora: the worst
        // of the hour decides.
        {"a SPECI within the hour worsens it",
         {"VFR", "VFR", "VFR"},
         {metar("SBGR", at(2, 12), "VFR"), speci("SBGR", at(2, 12, 35), "LIFR")},
         "2015-03-02T12:00Z VFR/LIFR pior_que_previsto"},
        // Only a SPECI: no METAR da hora, but the hour is verified.
        {"only a SPECI",
         {"VFR", "MVFR", "VFR"},
         {speci("SBGR", at(2, 12, 20), "MVFR")},
         "2015-03-02T12:00Z /MVFR acerto"},
        // A US-style report at 11:53 is the METAR da hora of 12.
        {"a METAR at :53 serves the next hour",
         {"VFR", "VFR", "VFR"},
         {metar("SBGR", at(2, 11, 53), "IFR")},
         "2015-03-02T12:00Z IFR/IFR pior_que_previsto"},
        // 11:49 is neither the METAR da hora nor within the hour.
        {"11:49 serves no hour 12",
         {"VFR", "VFR", "VFR"},
         {metar("SBGR", at(2, 11, 49), "IFR")},
         "2015-03-02T12:00Z / sem observação"},
        // The later of two METARs within ten minutes of 12:00 is the one.
        {"the latest METAR of the ten minutes",
         {"VFR", "VFR", "VFR"},
         {metar("SBGR", at(2, 11, 55), "IFR"), metar("SBGR", at(2, 12, 5), "VFR")},
         "2015-03-02T12:00Z VFR/VFR acerto"},
        // NIL: no category is no report.
        {"a report without a category is none",
         {"VFR", "VFR", "VFR"},
         {metar("SBGR", at(2, 12), "", "")},
         "2015-03-02T12:00Z / sem observação"},
        {"another aerodrome's report is none",
         {"VFR", "VFR", "VFR"},
         {metar("SBSP", at(2, 12), "IFR")},
         "2015-03-02T12:00Z / sem observação"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Taf> tafs = {taf("SBGR", at(2, 11), at(2, 12), at(2, 13), c.forecast)};
        EXPECT_EQ(rows(tafs, c.reports), std::vector<std::string>{c.want});
    }
}

TEST(TafVerification, HoursFromTheIssueRoundedUpToTheValidityEndWithinThePeriod) {
    // Issued 10:40, valid 10 to 14: 11, 12 and 13 are verified (10 starts
    // before the issue), and the period ends at 12.
    const std::vector<Taf> tafs = {
        taf("SBGR", at(2, 10, 40), at(2, 10), at(2, 14), {"VFR", "VFR", "VFR"})};
    const std::vector<Report> reports = {metar("SBGR", at(2, 11), "VFR"),
                                         metar("SBGR", at(2, 12), "VFR"),
                                         metar("SBGR", at(2, 13), "VFR")};
    EXPECT_EQ(rows(tafs, reports, {at(1, 0), at(2, 12)}),
              (std::vector<std::string>{"2015-03-02T11:00Z VFR/VFR acerto",
                                        "2015-03-02T12:00Z VFR/VFR acerto"}));
    // A period that starts later leaves the first hours out too.
    EXPECT_EQ(rows(tafs, reports, {at(2, 13), at(3, 0)}),
              std::vector<std::string>{"2015-03-02T13:00Z VFR/VFR acerto"});
}

TEST(TafVerification, AmendmentsEndWhatTheyAmendAndCorrectionsReplaceIt) {
    const Allowed vfr{"VFR", "VFR", "VFR"};
    const Allowed ifr{"IFR", "IFR", "IFR"};
    std::vector<Report> reports;
    for (int h = 12; h < 18; ++h) reports.push_back(metar("SBGR", at(2, h), "IFR"));

    // The AMD issued 13:20 ends the TAF of 11:00 from 14:00 on; its own
    // hours start at 14:00. The SBSP TAF, issued later, is not amended.
    const std::vector<Taf> amended = {
        taf("SBGR", at(2, 11), at(2, 12), at(2, 18), vfr),
        taf("SBSP", at(2, 12), at(2, 12), at(2, 18), vfr),
        taf("SBGR", at(2, 13, 20), at(2, 13), at(2, 18), ifr, "AMD"),
    };
    const auto results = verifyTafs(amended, reports, kMarch);
    std::vector<std::string> sbgr;
    for (const auto& r : results)
        if (r.localidade == "SBGR") sbgr.push_back(r.emenda + " " + row(r));
    EXPECT_EQ(sbgr, (std::vector<std::string>{
                        " 2015-03-02T12:00Z IFR/IFR pior_que_previsto",
                        " 2015-03-02T13:00Z IFR/IFR pior_que_previsto",
                        "AMD 2015-03-02T14:00Z IFR/IFR acerto",
                        "AMD 2015-03-02T15:00Z IFR/IFR acerto",
                        "AMD 2015-03-02T16:00Z IFR/IFR acerto",
                        "AMD 2015-03-02T17:00Z IFR/IFR acerto",
                    }));

    // A CNL ends the TAF it amends and verifies nothing itself.
    Taf cancel = taf("SBGR", at(2, 14, 5), at(2, 12), at(2, 18), vfr, "AMD");
    cancel.nilOrCancelled = true;
    EXPECT_EQ(verifyTafs(std::vector<Taf>{amended[0], cancel}, reports, kMarch).size(), 3u);

    // The COR takes every hour of the TAF with its validity.
    const std::vector<Taf> corrected = {
        taf("SBGR", at(2, 11), at(2, 12), at(2, 14), vfr),
        taf("SBGR", at(2, 11, 10), at(2, 12), at(2, 14), ifr, "COR"),
    };
    std::vector<std::string> got;
    for (const auto& r : verifyTafs(corrected, reports, kMarch))
        got.push_back(r.emenda + " " + row(r));
    EXPECT_EQ(got, (std::vector<std::string>{"COR 2015-03-02T12:00Z IFR/IFR acerto",
                                             "COR 2015-03-02T13:00Z IFR/IFR acerto"}));
}

TEST(TafVerification, ScoresOfAFixedTableWorkedByHand) {
    // Forecast rows against observed columns, LIFR IFR MVFR VFR. As printed
    // best first: VFR 590 25 3 0; MVFR 12 45 2 0; IFR 1 4 9 1; LIFR 0 0 2 6.
    Counts c;
    c.table = {{{6, 2, 0, 0}, {1, 9, 4, 1}, {0, 2, 45, 12}, {0, 3, 25, 590}}};
    // N 700, diagonal 650: PC 0.92857. Rows 8 15 59 618, columns 7 16 74
    // 603: S = 56 + 240 + 4366 + 372654 = 377316, HSS = (650*700 - 377316) /
    // (490000 - 377316) = 77684 / 112684 = 0.68939.
    EXPECT_EQ(formatFraction(percentCorrect(c), 3), "0.929");
    EXPECT_EQ(formatFraction(heidkeSkill(c), 3), "0.689");
    // IFR or worse: hits 6+2+1+9 = 18, false alarms 4+1 = 5, misses 2+3 = 5.
    const EventCounts e = eventCounts(c, kFlightCategory);
    EXPECT_EQ(e.hits, 18);
    EXPECT_EQ(e.misses, 5);
    EXPECT_EQ(e.falseAlarms, 5);
    EXPECT_EQ(e.correctNegatives, 672);
    EXPECT_EQ(formatFraction(probabilityOfDetection(e), 3), "0.783");  // 18/23
    EXPECT_EQ(formatFraction(falseAlarmRatio(e), 3), "0.217");         // 5/23
    EXPECT_EQ(formatFraction(criticalSuccessIndex(e), 3), "0.643");    // 18/28

    // One category everywhere: E = 1, HSS undefined; no event, no POD.
    Counts flat;
    flat.table[3][3] = 10;
    EXPECT_EQ(formatFraction(heidkeSkill(flat), 3), "–");
    EXPECT_EQ(formatFraction(percentCorrect(flat), 3), "1.000");
    EXPECT_EQ(formatFraction(probabilityOfDetection(eventCounts(flat, kFlightCategory)), 3), "–");

    // Worse than chance: all wrong in a 2x2 of VFR/IFR gives HSS -1.
    Counts wrong;
    wrong.table[1][3] = 5;
    wrong.table[3][1] = 5;
    EXPECT_EQ(formatFraction(heidkeSkill(wrong), 3), "-1.000");
}

TEST(TafVerification, FractionsRoundHalfAwayFromZero) {
    struct Case {
        Fraction f;
        int decimals;
        std::int64_t scale;
        const char* want;
    };
    const Case cases[] = {
        {{1, 16}, 1, 100, "6.3"},  // 6.25
        {{-1, 16}, 1, 100, "-6.3"},    {{1, 8}, 1, 100, "12.5"},
        {{1, 2000}, 3, 1, "0.001"},   // 0.0005
        {{-1, 3000}, 3, 1, "0.000"},  // -0.00033: no minus on zero
        {{712, 712}, 1, 100, "100.0"}, {{0, 0}, 1, 100, "–"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.f.num) + "/" + std::to_string(c.f.den));
        EXPECT_EQ(formatFraction(c.f, c.decimals, c.scale), c.want);
    }
}

TEST(TafVerification, TheSummaryLinesAgreeWithTheRows) {
    // A 30-hour TAF issued 00:00 on day 2, prevailing VFR, a TEMPO allowing
    // IFR from 26 to 30 h ahead. Reports: a METAR every hour but hour 3
    // (nothing) and hour 5 (only a SPECI, MVFR); IFR at hours 10 and 27
    // (hour 10 is a bust, hour 27 is within the TEMPO); VMC everywhere but
    // IMC at hour 27.
    Taf t = taf("SBGR", at(2, 0), at(2, 0), at(3, 6), {"VFR", "VFR", "VFR"});
    for (ForecastHour& h : t.hours)
        if (h.leadHours >= 26) h.allowed[kFlightCategory].worst = "IFR";
    std::vector<Report> reports;
    for (int lead = 0; lead < 30; ++lead) {
        const DateTime when = lead < 24 ? at(2, lead) : at(3, lead - 24);
        if (lead == 3) continue;
        if (lead == 5) {
            reports.push_back(speci("SBGR", {2015, 3, 2, 5, 30}, "MVFR"));
            continue;
        }
        const bool ifr = lead == 10 || lead == 27;
        reports.push_back(metar("SBGR", when, ifr ? "IFR" : "VFR", lead == 27 ? "IMC" : "VMC"));
    }
    const auto results = verifyTafs(std::vector<Taf>{t}, reports, kMarch);
    ASSERT_EQ(results.size(), 30u);
    const std::vector<std::string> aerodromes = {"SBGR", "SBSP"};
    const auto summary = summarise(results, aerodromes);
    ASSERT_EQ(summary.size(), 2u);
    const auto lines = summaryLines(summary[0]);
    ASSERT_EQ(lines.size(), 16u);
    // 29 hours with a report (hour 3 has none); hour 5's SPECI is within
    // the range (MVFR is worse than VFR: a bust, in fact), so busts are
    // hours 5 and 10 (2 of 29 = 6.9 %), hits 27 (93.1 %).
    EXPECT_EQ(lines[0], "Verificação de TAF de SBGR: 29 horas verificadas, 1 sem observação.");
    // The table holds the 28 hours with a METAR da hora: VFR forecast for
    // all, observed VFR 26 and IFR 2 (hours 10, 27). IFR or worse: 2
    // misses, 26 correct negatives; PC 26/28; HSS: S = 28*26 = 728,
    // (26*28 - 728)/(784 - 728) = 0.
    EXPECT_EQ(lines[1],
              "SBGR categoria_voo todas (29 horas): acerto 93.1 %, pior que o previsto 6.9 %, "
              "melhor que o previsto 0.0 %; PC 0.929, HSS 0.000; IFR ou pior: POD 0.000, FAR –, "
              "CSI 0.000 (acertos 0, falhas 2, alarmes falsos 0, negativos corretos 26).");
    // Bin 24-30: leads 24..29, all METARs, hour 27 IFR within the TEMPO.
    EXPECT_EQ(lines[6],
              "SBGR categoria_voo 24-30 (6 horas): acerto 100.0 %, pior que o previsto 0.0 %, "
              "melhor que o previsto 0.0 %; PC 0.833, HSS 0.000; IFR ou pior: POD 0.000, FAR –, "
              "CSI 0.000 (acertos 0, falhas 1, alarmes falsos 0, negativos corretos 5).");
    EXPECT_EQ(lines[7],
              "SBGR categoria_voo 30+ (0 horas): acerto – %, pior que o previsto – %, melhor que "
              "o previsto – %; PC –, HSS –; IFR ou pior: POD –, FAR –, CSI – (acertos 0, falhas "
              "0, alarmes falsos 0, negativos corretos 0).");
    // Conditions: the helper's range is IMC..VMC, so every hour is a hit;
    // hour 27 is the one IMC, missed by the prevailing VMC.
    EXPECT_EQ(lines[8],
              "SBGR condicao_visual todas (29 horas): acerto 100.0 %, pior que o previsto 0.0 %, "
              "melhor que o previsto 0.0 %; IMC: POD 0.000, FAR –, CSI 0.000 (acertos 0, "
              "falhas 1, alarmes falsos 0, negativos corretos 27).");
    EXPECT_EQ(lines[15],
              "SBGR tabela categoria_voo (previsto × METAR da hora; VFR MVFR IFR LIFR): VFR 26 0 "
              "2 0; MVFR 0 0 0 0; IFR 0 0 0 0; LIFR 0 0 0 0.");
    // SBSP was asked for and has no TAF: its lines say so with zeros.
    EXPECT_EQ(summaryLines(summary[1])[0],
              "Verificação de TAF de SBSP: 0 horas verificadas, 0 sem observação.");

    // The rows say the same: count them by result.
    int hits = 0, worse = 0, none = 0;
    for (const auto& r : results) {
        const auto values = verificationRow(r);
        ASSERT_EQ(values.size(), verificationColumns().size());
        hits += values[10] == "acerto";
        worse += values[10] == "pior_que_previsto";
        none += values[10] == "sem observação" && values[16] == "sem observação";
    }
    EXPECT_EQ(hits, 27);
    EXPECT_EQ(worse, 2);
    EXPECT_EQ(none, 1);
}

TEST(TafVerification, SingularHour) {
    AerodromeSummary s{"SBGR", 1, 0};
    s.counts[kFlightCategory][0].verified = 1;
    s.counts[kFlightCategory][0].hits = 1;
    const auto lines = summaryLines(s);
    EXPECT_EQ(lines[0], "Verificação de TAF de SBGR: 1 hora verificada, 0 sem observação.");
    EXPECT_NE(lines[1].find("todas (1 hora): acerto 100.0 %"), std::string::npos) << lines[1];
}

TEST(TafVerification, TheStripTakesTheLatestTafOfEachHour) {
    // Two TAFs overlap at 13 and 14; the later one (IFR) speaks for them.
    const std::vector<Taf> tafs = {
        taf("SBGR", at(2, 11), at(2, 12), at(2, 15), {"VFR", "MVFR", "VFR"}),
        taf("SBGR", at(2, 12, 40), at(2, 13), at(2, 15), {"IFR", "IFR", "IFR"}),
    };
    const std::vector<Report> reports = {metar("SBGR", at(2, 12), "IFR"),
                                         metar("SBGR", at(2, 14), "VFR")};
    const auto results = verifyTafs(tafs, reports, kMarch);
    const auto strip = verificationStrip(results, "SBGR", {at(2, 11), at(2, 15)});
    ASSERT_EQ(strip.size(), 5u);
    std::vector<std::string> got;
    for (const StripHour& h : strip)
        got.push_back(h.prevailing + "/" + h.worstAllowed + " " + h.observed +
                      (h.bust ? " bust" : ""));
    EXPECT_EQ(got, (std::vector<std::string>{"/ ", "VFR/MVFR IFR bust", "IFR/IFR ", "IFR/IFR VFR",
                                             "/ "}));
}
