// The charts' model without drawing: reports to hourly series, the strip's
// columns, the climatology, the axis marks and the texts.
#include <gtest/gtest.h>

#include "chart/scene.h"
#include "chart/ticks.h"
#include "decode/message.h"
#include "fixture.h"

namespace {

using namespace chart_test;

TEST(HourlySeries, WorstCategoryLatestValueAndMissingHours) {
    const std::int64_t t0 = hourOf(2015, 3, 1, 0);
    const std::vector<Report> reports = {
        report(t0, Category::VFR, 20, 0),
        // A SPECI later in the hour worsens it; its temperature is the hour's.
        report(t0, Category::IFR, 18, 30),
        // Given later but issued earlier: neither its value nor a better
        // category wins.
        report(t0, Category::MVFR, 25, 10),
        // Hour 1 has no report; hour 2 one without a category.
        report(t0 + 2, Category::Unknown, 21),
        report(t0 + 3, Category::LIFR, kNaN),
        // Outside the period.
        report(t0 - 1, Category::LIFR, 40),
        report(t0 + 4, Category::LIFR, 40),
    };
    const HourlySeries s = hourlySeries(reports, {t0, 4});
    EXPECT_EQ(s.category, (std::vector<Category>{Category::IFR, Category::Missing,
                                                 Category::Unknown, Category::LIFR}));
    EXPECT_EQ(s.temperature[0], 18);
    EXPECT_TRUE(std::isnan(s.temperature[1]));
    EXPECT_EQ(s.temperature[2], 21);
    EXPECT_TRUE(std::isnan(s.temperature[3]));
    EXPECT_EQ(s.reports, 5u);
    EXPECT_EQ(s.categorised, 4u);
    EXPECT_EQ(s.belowVfr, 3u);
    EXPECT_EQ(s.missingHours, 1u);
}

TEST(StripCells, OneStretchPerHourOrTheWorstOfEachPixelColumn) {
    using C = Category;
    const auto M = C::Missing, V = C::VFR, I = C::IFR;
    struct Case {
        const char* what;
        std::vector<C> hours;
        double width;
        std::vector<StripCell> cells;
    };
    const std::vector<Case> cases = {
        {"wide hours, joined when alike", {V, V, M, I}, 8, {{0, 4, V}, {4, 6, M}, {6, 8, I}}},
        {"three hours a column: the worst of them",
         {V, M, M, I, M, V, M, M, M},
         3,
         {{0, 1, V}, {1, 2, I}, {2, 3, M}}},
        {"a missing hour among reports is not Missing", {V, M, V, V, V, V}, 2, {{0, 2, V}}},
        {"no hours", {}, 10, {}},
        {"no width", {V}, 0.5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto cells = stripCells(c.hours, c.width);
        ASSERT_EQ(cells.size(), c.cells.size());
        for (std::size_t i = 0; i < cells.size(); ++i) {
            EXPECT_EQ(cells[i].x0, c.cells[i].x0) << i;
            EXPECT_EQ(cells[i].x1, c.cells[i].x1) << i;
            EXPECT_EQ(cells[i].category, c.cells[i].category) << i;
        }
    }
}

TEST(StripCells, EveryHourOfAYearLandsInOneColumn) {
    // One LIFR hour anywhere must show, whatever the rounding of its column.
    for (const std::size_t at : {std::size_t{0}, std::size_t{4381}, std::size_t{8759}}) {
        std::vector<Category> hours(8760, Category::VFR);
        hours[at] = Category::LIFR;
        const auto cells = stripCells(hours, 1111.7);
        int lifr = 0;
        double width = 0;
        for (const StripCell& c : cells) {
            if (c.category == Category::LIFR) ++lifr;
            width += c.x1 - c.x0;
        }
        EXPECT_EQ(lifr, 1) << at;
        EXPECT_EQ(width, 1111) << at;
    }
}

TEST(ValueRuns, BreakAtEveryMissingValue) {
    struct Case {
        std::vector<float> values;
        std::vector<std::pair<std::size_t, std::size_t>> runs;
    };
    const std::vector<Case> cases = {
        {{1, 2, kNaN, 3}, {{0, 2}, {3, 4}}},
        {{kNaN, 1, kNaN}, {{1, 2}}},
        {{kNaN, kNaN}, {}},
        {{}, {}},
        {{1, 2, 3}, {{0, 3}}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(valueRuns(cases[i].values), cases[i].runs) << "case " << i;
}

TEST(LinePoints, AnHourAPointOrEachColumnsExtremesWithinTheRun) {
    const std::vector<float> day = {1, 2, 3, kNaN, 5};
    const auto wide = linePoints(day, 0, 3, 100);
    ASSERT_EQ(wide.size(), 3u);
    EXPECT_EQ(wide[1].x, 30);
    EXPECT_EQ(wide[2].value, 3);

    // A year over 1000 columns: at most four points a column, the extremes
    // kept, and nothing of the hours outside the run.
    std::vector<float> year(8760);
    for (std::size_t h = 0; h < year.size(); ++h) year[h] = static_cast<float>(h % 24);
    year[5000] = -40;
    year[6000] = 60;
    year[100] = 99;  // outside the run
    const auto points = linePoints(year, 200, 8000, 1000.5);
    EXPECT_LE(points.size(), 4u * 1000);
    float low = 1e9f, high = -1e9f;
    for (const LinePoint& p : points) {
        low = std::min(low, p.value);
        high = std::max(high, p.value);
        EXPECT_GE(p.x, 200.0 * 1000 / 8760 - 1);
        EXPECT_LE(p.x, 8000.0 * 1000 / 8760 + 1);
    }
    EXPECT_EQ(low, -40);
    EXPECT_EQ(high, 60);
    EXPECT_EQ(points.front().value, year[200]);
    EXPECT_EQ(points.back().value, year[7999]);
    EXPECT_TRUE(linePoints(year, 5, 5, 1000).empty());
}

TEST(Climatology, CountsByMonthAndHourOnlyReportsWithACategory) {
    const std::int64_t jan = hourOf(2015, 1, 10, 6), mar = hourOf(2015, 3, 2, 14);
    const std::vector<Report> reports = {
        report(jan, Category::VFR),       report(jan + 24, Category::IFR),
        report(jan + 48, Category::LIFR), report(mar, Category::MVFR),
        report(mar, Category::Unknown),
    };
    const Climatology c = climatology(reports, {hourOf(2015, 1, 1, 0), 24 * 365});
    EXPECT_EQ(c.cells[0][6].reports, 3u);
    EXPECT_EQ(c.cells[0][6].belowVfr, 2u);
    EXPECT_EQ(c.cells[2][14].reports, 1u);
    EXPECT_EQ(c.cells[2][14].belowVfr, 1u);
    EXPECT_EQ(c.cells[1][6].reports, 0u);
    EXPECT_EQ(c.reports, 4u);
    EXPECT_EQ(cellText(c, 1, 6),
              "jan, 06h UTC: 66,7 % abaixo de VFR (3 informes, menos de 5: estimativa fraca)");
    EXPECT_EQ(cellText(c, 2, 6), "fev, 06h UTC: sem informe");
}

TEST(TimeTicks, HoursForADayDaysForAMonthMonthsForAYear) {
    struct Case {
        const char* what;
        Period period;
        std::vector<std::string> first;  // the first labels
        std::size_t count;
    };
    const std::vector<Case> cases = {
        {"a day", {hourOf(2015, 3, 1, 0), 24}, {"01/03", "02h", "04h"}, 12},
        {"a month", {hourOf(2015, 3, 1, 0), 24 * 31}, {"01/03", "03/03", "05/03"}, 16},
        {"a year", {hourOf(2015, 1, 1, 0), 24 * 365}, {"jan 2015", "fev", "mar"}, 12},
        {"a leap year from July", {hourOf(2015, 7, 15, 0), 24 * 366}, {"ago", "set"}, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto ticks = timeTicks(c.period, 1100, 50);
        ASSERT_EQ(ticks.size(), c.count);
        for (std::size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(ticks[i].label, c.first[i]);
        for (std::size_t i = 1; i < ticks.size(); ++i)
            EXPECT_GE((ticks[i].at - ticks[i - 1].at) * 1100.0 / c.period.hours, 50.0);
    }
}

TEST(ValueTicks, RoundStepsCoveringTheRange) {
    EXPECT_EQ(valueTicks(12.3, 31.8, 6), (std::vector<double>{10, 15, 20, 25, 30, 35}));
    EXPECT_EQ(valueTicks(1009, 1021, 5), (std::vector<double>{1005, 1010, 1015, 1020, 1025}));
    EXPECT_EQ(valueTicks(7, 7, 5), (std::vector<double>{6, 6.5, 7, 7.5, 8}));
}

TEST(Reports, OnlyMetarAndSpeciWithABodyCount) {
    const solmara::decode::DateTime ref{2015, 3, 1, 0, 0};
    struct Case {
        const char* line;
        bool counts;
    };
    const std::vector<Case> cases = {
        {"METAR SBGR 011200Z 09010KT 9999 FEW030 25/18 Q1015=", true},
        {"SPECI SBGR 011230Z 09010G25KT 2000 BR OVC006 20/19 Q1015=", true},
        {"METAR SBGR 011300Z NIL=", false},
        {"METAR SBGR 011300Z=", false},
        {"TAF SBGR 011100Z 0112/0212 09010KT 9999 FEW030=", false},
    };
    solmara::chart::Collector collector;
    for (const Case& c : cases) {
        EXPECT_EQ(reportOf(solmara::decode::decode(c.line, ref)).has_value(), c.counts) << c.line;
        collector.add(solmara::decode::decode(c.line, ref));
    }
    collector.commit();
    ASSERT_EQ(collector.localities().size(), 1u);
    const auto& r = collector.localities()[0].reports;
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].category, Category::IFR);
    EXPECT_EQ(r[1].gust, 25);
    EXPECT_EQ(r[1].minute % 60, 30);

    // What is dropped before commit() never counts.
    collector.add(solmara::decode::decode(cases[0].line, ref));
    collector.drop();
    collector.commit();
    EXPECT_EQ(collector.reportCount(), 2u);
}

TEST(Scene, EmptyNilOnlyAndSingleReportGiveASentence) {
    const std::int64_t t0 = hourOf(2015, 3, 1, 0);
    const Period day{t0, 24};
    EXPECT_EQ(makeScene({}, "", day, View::Series).sentence, kNoReports);
    // NIL reports never reach the localities.
    EXPECT_EQ(makeScene({{"SBGR", {}}}, "SBGR", day, View::Climatology).sentence, kNoReports);
    const std::vector<Locality> one = {{"SBGR", {report(t0 + 3, Category::VFR)}}};
    EXPECT_EQ(makeScene(one, "SBGR", day, View::Series).sentence,
              "SBGR tem um só informe no período: é pouco para um gráfico.");
    EXPECT_EQ(makeScene(one, "SBSP", day, View::Series).sentence,
              "SBSP não tem METAR nem SPECI no período.");
    const std::vector<Locality> two = {
        {"SBGR", {report(t0 + 3, Category::VFR), report(t0 + 30, Category::VFR)}}};
    EXPECT_EQ(makeScene(two, "SBGR", day, View::Series).sentence,
              "SBGR tem um só informe no período: é pouco para um gráfico.");
}

TEST(Scene, DescriptionTellsLocalityPeriodTemperaturesGapsAndShareBelowVfr) {
    const std::int64_t t0 = hourOf(2015, 3, 1, 0);
    std::vector<Report> r;
    for (int h = 0; h < 24; ++h)
        if (h != 7) r.push_back(report(t0 + h, h < 6 ? Category::IFR : Category::VFR, 15.5f + h));
    const Scene s = makeScene({{"SBGR", r}}, "SBGR", {t0, 24}, View::Series);
    EXPECT_EQ(description(s),
              "Série de SBGR, de 01/03/2015 00h a 01/03/2015 23h UTC: 23 informes; temperatura "
              "de 15,5 a 38,5 °C; 1 de 24 horas sem METAR (4,2 %); 26,1 % dos informes com "
              "categoria abaixo de VFR.");
    EXPECT_EQ(accessibleName(s), "Gráfico: série de SBGR");
    const Scene c = makeScene({{"SBGR", r}}, "SBGR", {t0, 24}, View::Climatology);
    EXPECT_NE(description(c).find("23 de 288 células com informe; a maior em mar, 00h UTC: "
                                  "100 % abaixo de VFR (1 informe, menos de 5: estimativa fraca)."),
              std::string::npos)
        << description(c);
}

}  // namespace
