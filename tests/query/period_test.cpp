// Period instants, their stamps, and the windows a period is cut into.

#include <gtest/gtest.h>

#include "query/period.h"

using solmara::cutWindows;
using solmara::Instant;

namespace {

Instant at(int y, int m, int d, int h) {
    const auto i = Instant::fromCivil(y, m, d, h);
    if (!i) throw std::invalid_argument("bad instant in test");
    return *i;
}

std::vector<std::pair<std::string, std::string>> stamps(Instant a, Instant b) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& w : cutWindows(a, b)) out.emplace_back(w.start.stamp(), w.end.stamp());
    return out;
}

using Stamps = std::vector<std::pair<std::string, std::string>>;

}  // namespace

TEST(Instant, RejectsDatesThatDoNotExist) {
    EXPECT_TRUE(Instant::fromCivil(2016, 2, 29, 23));
    EXPECT_FALSE(Instant::fromCivil(2015, 2, 29, 0));
    EXPECT_FALSE(Instant::fromCivil(1900, 2, 29, 0));
    EXPECT_TRUE(Instant::fromCivil(2000, 2, 29, 0));
    EXPECT_FALSE(Instant::fromCivil(2015, 4, 31, 0));
    EXPECT_FALSE(Instant::fromCivil(2015, 13, 1, 0));
    EXPECT_FALSE(Instant::fromCivil(2015, 1, 1, 24));
    EXPECT_FALSE(Instant::fromCivil(0, 1, 1, 0));
    EXPECT_FALSE(Instant::fromCivil(10000, 1, 1, 0));
    // Out of range values that would wrap to a real month or day in a byte.
    EXPECT_FALSE(Instant::fromCivil(2015, 257, 1, 0));
    EXPECT_FALSE(Instant::fromCivil(2015, 1, 257, 0));
    EXPECT_FALSE(Instant::fromCivil(2015, 1, -255, 0));
}

TEST(Instant, StampsFollowTheCalendarHourByHour) {
    // Walking hour by hour through 1900 (no leap day) and 2000 (a leap day)
    // keeps the stamp in step with a naive calendar counter.
    for (const int startYear : {1899, 1999}) {
        Instant i = at(startYear, 12, 31, 0);
        int y = startYear, m = 12, d = 31, h = 0;
        const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        for (int step = 0; step < 24 * 366 * 4; ++step) {
            char expect[32];
            std::snprintf(expect, sizeof expect, "%04d%02d%02d%02d", y, m, d, h);
            ASSERT_EQ(i.stamp(), expect);
            i = i.plusHours(1);
            if (++h == 24) {
                h = 0;
                const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
                if (++d > mdays[m - 1] + (m == 2 && leap)) {
                    d = 1;
                    if (++m == 13) m = 1, ++y;
                }
            }
        }
    }
    EXPECT_EQ(at(9999, 12, 31, 23).stamp(), "9999123123");
    EXPECT_EQ(at(1, 1, 1, 0).stamp(), "0001010100");
}

TEST(CutWindows, ExamplesOfThePeriodRules) {
    struct Case {
        const char* name;
        Instant start, end;
        Stamps expected;
    };
    const Case cases[] = {
        {"three days",
         at(2015, 3, 1, 0),
         at(2015, 3, 3, 23),
         {{"2015030100", "2015030200"},
          {"2015030201", "2015030301"},
          {"2015030302", "2015030323"}}},
        {"72 hours",
         at(2015, 3, 1, 0),
         at(2015, 3, 4, 0),
         {{"2015030100", "2015030200"},
          {"2015030201", "2015030301"},
          {"2015030302", "2015030400"}}},
        {"start equals end", at(2015, 3, 1, 0), at(2015, 3, 1, 0), {{"2015030100", "2015030100"}}},
        {"exactly 24 hours", at(2015, 3, 1, 5), at(2015, 3, 2, 5), {{"2015030105", "2015030205"}}},
        {"25 hours",
         at(2015, 3, 1, 5),
         at(2015, 3, 2, 6),
         {{"2015030105", "2015030205"}, {"2015030206", "2015030206"}}},
        {"year end",
         at(2015, 12, 30, 12),
         at(2016, 1, 1, 18),
         {{"2015123012", "2015123112"},
          {"2015123113", "2016010113"},
          {"2016010114", "2016010118"}}},
        {"start after end", at(2015, 3, 1, 1), at(2015, 3, 1, 0), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stamps(c.start, c.end), c.expected);
    }
}

TEST(CutWindows, CountIsHoursOver25PlusOne) {
    const Instant s = at(2015, 1, 3, 0);
    for (int h : {0, 1, 23, 24, 25, 49, 50, 71, 72, 74, 75, 8760}) {
        SCOPED_TRACE(h);
        EXPECT_EQ(cutWindows(s, s.plusHours(h)).size(), static_cast<std::size_t>(h / 25 + 1));
    }
}

TEST(CutWindows, LongPeriodCoversEveryHourOnceAndMidnightWindowsKeepTheirDay) {
    const Instant s = at(2015, 1, 3, 0);
    const Instant e = at(2016, 3, 1, 17);
    const auto windows = cutWindows(s, e);
    ASSERT_GE(windows.size(), 49u);
    EXPECT_EQ(windows[24].start.stamp(), "2015012800");
    EXPECT_EQ(windows[24].end.stamp(), "2015012900");
    EXPECT_EQ(windows[48].start.stamp(), "2015022200");
    EXPECT_EQ(windows[48].end.stamp(), "2015022300");

    // Consecutive, inclusive, gap-free: the next start is the hour after the
    // previous end, and the last ends at the period end.
    EXPECT_EQ(windows.front().start, s);
    for (std::size_t i = 0; i < windows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(windows[i].start, windows[i].end);
        EXPECT_LE(windows[i].end.hoursSince(windows[i].start), 24);
        if (i + 1 < windows.size()) {
            EXPECT_EQ(windows[i + 1].start, windows[i].end.plusHours(1));
        }
    }
    EXPECT_EQ(windows.back().end, e);
}

TEST(WindowUrl, AppendsExactlyOnePairOfStamps) {
    const auto w = cutWindows(at(2015, 3, 1, 0), at(2015, 3, 1, 7)).at(0);
    EXPECT_EQ(solmara::windowUrl("U?msg=metar&local=SBGR", w),
              "U?msg=metar&local=SBGR&data_ini=2015030100&data_fim=2015030107");
}
