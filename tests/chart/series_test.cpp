// The charts' model without drawing: reports to hourly series, the strip's
// columns, the climatology, the axis marks and the texts.
#include <gtest/gtest.h>

#include "chart/rose.h"
#include "chart/scene.h"
#include "chart/ticks.h"
#include "decode/message.h"
#include "fixture.h"
#include "tests/support/report_count.h"

namespace {

using namespace chart_test;

TEST(HourlySeries, WorstCategoryEveryReportByTimeAndMissingOrPendingHours) {
    const std::int64_t t0 = hourOf(2015, 3, 1, 0);
    const std::vector<Report> reports = {
        report(t0, Category::VFR, 20, 0),
        // A SPECI later in the hour worsens it, and is kept beside the METAR.
        report(t0, Category::IFR, 18, 30),
        // Given later but issued earlier: placed at its own time, and a
        // better category does not win.
        report(t0, Category::MVFR, 25, 10),
        // Hour 1 has no report; hour 2 one without a category.
        report(t0 + 2, Category::Unknown, 21),
        report(t0 + 3, Category::LIFR, kNaN),
        // Outside the period.
        report(t0 - 1, Category::LIFR, 40),
        report(t0 + 6, Category::LIFR, 40),
    };
    const HourlySeries s = hourlySeries(reports, {t0, 6});
    EXPECT_EQ(s.category,
              (std::vector<Category>{Category::IFR, Category::Missing, Category::Unknown,
                                     Category::LIFR, Category::Missing, Category::Missing}));
    std::vector<float> temperatures;
    for (const Report& r : s.points) temperatures.push_back(r.temperature);
    ASSERT_EQ(temperatures.size(), 5u);
    EXPECT_EQ(temperatures[0], 20);
    EXPECT_EQ(temperatures[1], 25);
    EXPECT_EQ(temperatures[2], 18);
    EXPECT_EQ(s.reports, 5u);
    EXPECT_EQ(s.categorised, 4u);
    EXPECT_EQ(s.belowVfr, 3u);
    EXPECT_EQ(s.missingHours, 3u);
    EXPECT_EQ(s.pendingHours, 0u);

    // A run that has fetched 3 hours: hours 3 (which has a report anyway),
    // 4 and 5 are not fetched yet, and only fetched hours are "Sem METAR".
    const HourlySeries running = hourlySeries(reports, {t0, 6}, 3);
    EXPECT_EQ(running.category[3], Category::LIFR);
    EXPECT_EQ(running.category[4], Category::Pending);
    EXPECT_EQ(running.missingHours, 1u);
    EXPECT_EQ(running.pendingHours, 2u);
    EXPECT_EQ(running.fetchedHours(), 4u);
    EXPECT_EQ(running.hoursOf[static_cast<std::size_t>(Category::IFR)], 1u);
}

TEST(StripCells, OneStretchPerHourOrEachColumnSplitIntoItsCategoriesShares) {
    using C = Category;
    const auto M = C::Missing, V = C::VFR, I = C::IFR, L = C::LIFR, P = C::Pending;
    struct Case {
        const char* what;
        std::vector<C> hours;
        double width;
        std::vector<StripCell> cells;
    };
    const std::vector<Case> cases = {
        {"wide hours, joined when alike",
         {V, V, M, I},
         8,
         {{0, 4, 0, 1, V}, {4, 6, 0, 1, M}, {6, 8, 0, 1, I}}},
        {"four hours a column: shares top to bottom VFR, ..., LIFR, Sem METAR",
         {M, I, V, V, V, V, V, V},
         2,
         {{0, 1, 0, 0.5, V}, {0, 1, 0.5, 0.75, I}, {0, 1, 0.75, 1, M}, {1, 2, 0, 1, V}}},
        {"LIFR above Sem METAR, the hours not fetched last",
         {P, L, M, L},
         1.5,
         {{0, 1, 0, 0.5, L}, {0, 1, 0.5, 0.75, M}, {0, 1, 0.75, 1, P}}},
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
            EXPECT_EQ(cells[i].top, c.cells[i].top) << i;
            EXPECT_EQ(cells[i].bottom, c.cells[i].bottom) << i;
            EXPECT_EQ(cells[i].category, c.cells[i].category) << i;
        }
    }
}

TEST(StripCells, EveryHourOfAYearLandsInOneColumnAndTheSharesAddUp) {
    // One LIFR hour anywhere must show, whatever the rounding of its column.
    for (const std::size_t at : {std::size_t{0}, std::size_t{4381}, std::size_t{8759}}) {
        std::vector<Category> hours(8760, Category::VFR);
        hours[at] = Category::LIFR;
        const auto cells = stripCells(hours, 1111.7);
        int lifr = 0;
        double area = 0;
        for (const StripCell& c : cells) {
            if (c.category == Category::LIFR) ++lifr;
            area += (c.x1 - c.x0) * (c.bottom - c.top);
        }
        EXPECT_EQ(lifr, 1) << at;
        EXPECT_NEAR(area, 1111, 1e-6) << at;
    }
}

TEST(ValueRuns, BreakWhereAWholeHourHasNoValue) {
    const std::int64_t h = hourOf(2015, 3, 1, 0) * 60;
    struct Case {
        const char* what;
        std::vector<TimedValue> values;
        std::vector<std::pair<std::size_t, std::size_t>> runs;
    };
    const std::vector<Case> cases = {
        {"hourly, a gap at 02h", {{h, 1}, {h + 60, 2}, {h + 180, 3}}, {{0, 2}, {2, 3}}},
        {"SPECIs within an hour and the next hour's METAR join",
         {{h, 1}, {h + 20, 2}, {h + 40, 3}, {h + 119, 4}},
         {{0, 4}}},
        {"00:59 to 02:00 skips 01h", {{h + 59, 1}, {h + 120, 2}}, {{0, 1}, {1, 2}}},
        {"one value", {{h, 1}}, {{0, 1}}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(valueRuns(c.values), c.runs) << c.what;
}

TEST(LinePoints, EachReportAtItsTimeOrEachColumnsExtremesWithinTheRun) {
    const std::int64_t t0 = hourOf(2015, 3, 1, 0);
    const Period day{t0, 24};
    const std::vector<TimedValue> reports = {
        {t0 * 60, 1}, {t0 * 60 + 80, 35}, {t0 * 60 + 100, 5}, {t0 * 60 + 120, 3}};
    const auto wide = linePoints(reports, 0, 4, day, 240);
    ASSERT_EQ(wide.size(), 4u);
    EXPECT_DOUBLE_EQ(wide[1].x, 80.0 * 240 / (24 * 60));  // 01:20, not 01:30
    EXPECT_EQ(wide[1].value, 35);
    EXPECT_EQ(wide[2].value, 5);

    // A year at two reports an hour over 1000 columns: at most four points a
    // column, the extremes kept, nothing of the values outside the run.
    const std::int64_t y0 = hourOf(2015, 1, 1, 0);
    const Period year{y0, 8760};
    std::vector<TimedValue> values;
    for (std::int64_t m = 0; m < 8760 * 60; m += 30)
        values.push_back({y0 * 60 + m, static_cast<float>((m / 60) % 24)});
    values[10000].value = -40;
    values[12000].value = 60;
    values[100].value = 99;  // outside the run
    const auto points = linePoints(values, 400, 16000, year, 1000.5);
    EXPECT_LE(points.size(), 4u * 1000);
    float low = 1e9f, high = -1e9f;
    for (const LinePoint& p : points) {
        low = std::min(low, p.value);
        high = std::max(high, p.value);
        EXPECT_EQ(p.x, std::floor(p.x) + 0.5);
    }
    EXPECT_EQ(low, -40);
    EXPECT_EQ(high, 60);
    EXPECT_EQ(points.front().value, values[400].value);
    EXPECT_EQ(points.back().value, values[15999].value);
    EXPECT_TRUE(linePoints(values, 5, 5, year, 1000).empty());
}

TEST(WindMarks, EveryReportForADayRegularStepsBeyond) {
    const std::int64_t t0 = hourOf(2015, 3, 1, 0);
    std::vector<Report> r;
    for (int h = 0; h < 24 * 30; ++h) {
        r.push_back(report(t0 + h, Category::VFR));
        r.back().direction = 90;
    }
    r[5].direction = kNaN;  // told nothing of its direction: no mark
    r[6].direction = kNaN;
    r[6].variable = true;
    const auto day = windMarks(std::span(r).first(24), {t0, 24}, 100, 30);
    EXPECT_EQ(day.size(), 23u);
    // 30 days over 720 px, marks at least 30 px apart: a step of 48 h.
    const auto month = windMarks(r, {t0, 24 * 30}, 720, 30);
    ASSERT_EQ(month.size(), 15u);
    for (std::size_t i = 1; i < month.size(); ++i) EXPECT_EQ(month[i] - month[i - 1], 48u);
}

TEST(WindRose, SectorsClassesCalmsAndWhatEachFilterKeeps) {
    const std::int64_t t0 = hourOf(2015, 3, 1, 0);
    struct Wind {
        float direction, speed, gust;
        bool variable;
        Category category;
        Visual visual;
    };
    const Wind winds[] = {
        {0, 3, kNaN, false, Category::VFR, Visual::VMC},            // N, 1–5
        {350, 12, kNaN, false, Category::VFR, Visual::VMC},         // N (348.75 on), 11–15
        {348, 6, kNaN, false, Category::MVFR, Visual::VMC},         // NNO, 6–10
        {90, 26, 40, false, Category::IFR, Visual::IMC},            // L, > 25; gust > 25
        {100, 25, 31, false, Category::LIFR, Visual::IMC},          // L, 21–25
        {225, 10, 18, false, Category::MVFR, Visual::VMC},          // SO, 6–10; gust 16–20
        {0, 0, kNaN, false, Category::IFR, Visual::IMC},            // calm
        {kNaN, 4, kNaN, true, Category::VFR, Visual::VMC},          // VRB
        {kNaN, 4, 30, true, Category::IFR, Visual::Unknown},        // VRB with a gust
        {kNaN, kNaN, kNaN, false, Category::VFR, Visual::Unknown},  // /////
    };
    std::vector<Report> r;
    for (std::size_t i = 0; i < std::size(winds); ++i) {
        Report x = report(t0 + static_cast<std::int64_t>(i), winds[i].category);
        x.direction = winds[i].direction;
        x.wind = winds[i].speed;
        x.gust = winds[i].gust;
        x.variable = winds[i].variable;
        x.visual = winds[i].visual;
        r.push_back(x);
    }
    r.push_back(report(t0 + 30, Category::VFR));  // outside the period
    r.back().direction = 180;
    const Period p{t0, 24};
    struct Case {
        RoseFilter filter;
        // (sector, class) -> count
        std::vector<std::tuple<std::size_t, std::size_t, std::size_t>> cells;
        std::size_t calms, variable, untold;
    };
    const std::vector<Case> cases = {
        {RoseFilter::All,
         {{0, 0, 1}, {0, 2, 1}, {15, 1, 1}, {4, 5, 1}, {4, 4, 1}, {10, 1, 1}},
         1,
         2,
         1},
        {RoseFilter::BelowVfr, {{15, 1, 1}, {4, 5, 1}, {4, 4, 1}, {10, 1, 1}}, 1, 1, 0},
        {RoseFilter::IfrOrWorse, {{4, 5, 1}, {4, 4, 1}}, 1, 1, 0},
        {RoseFilter::Imc, {{4, 5, 1}, {4, 4, 1}}, 1, 0, 0},
        {RoseFilter::Gusts, {{4, 5, 2}, {10, 3, 1}}, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(roseFilterText(c.filter));
        const WindRose rose = windRose(r, p, c.filter);
        std::size_t inCells = 0;
        for (const auto& [sector, speed, n] : c.cells) {
            EXPECT_EQ(rose.counts[sector][speed], n)
                << sectorName(sector) << " " << speedClassText(speed);
            inCells += n;
        }
        EXPECT_EQ(rose.counted(), inCells + c.calms);
        EXPECT_EQ(rose.calms, c.calms);
        EXPECT_EQ(rose.variable, c.variable);
        EXPECT_EQ(rose.untold, c.untold);
    }
    EXPECT_EQ(roseFilterNamed("ifr-ou-pior"), RoseFilter::IfrOrWorse);
    EXPECT_EQ(roseFilterNamed("IMC"), std::nullopt);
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
        {"METAR SBGR 011400Z VRB03KT 4000 BR BKN012 20/19 Q1015=", true},
        {"METAR SBGR 011500Z /////KT 9999 FEW030 25/18 Q1015=", true},
    };
    solmara::chart::Collector collector;
    for (const Case& c : cases) {
        EXPECT_EQ(reportOf(solmara::decode::decode(c.line, ref)).has_value(), c.counts) << c.line;
        collector.add(solmara::decode::decode(c.line, ref));
    }
    collector.commit();
    ASSERT_EQ(collector.localities().size(), 1u);
    const auto& r = collector.localities()[0].reports;
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].direction, 90);
    EXPECT_FALSE(r[0].variable);
    EXPECT_EQ(r[0].visual, Visual::VMC);
    EXPECT_EQ(r[1].category, Category::IFR);
    EXPECT_EQ(r[1].gust, 25);
    EXPECT_EQ(r[1].minute % 60, 30);
    // VRB: no direction, variable; the decoder's condicao_visual IMC.
    EXPECT_TRUE(std::isnan(r[2].direction));
    EXPECT_TRUE(r[2].variable);
    EXPECT_EQ(r[2].visual, Visual::IMC);
    // "/////": neither a direction nor VRB.
    EXPECT_TRUE(std::isnan(r[3].direction));
    EXPECT_FALSE(r[3].variable);

    // What is dropped before commit() never counts.
    collector.add(solmara::decode::decode(cases[0].line, ref));
    collector.drop();
    collector.commit();
    EXPECT_EQ(testing_support::reportCount(collector), 4u);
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
