// Placing day-of-month groups in time, and the service's stamp.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "decode/time.h"

using solmara::decode::DateTime;
using solmara::decode::formatTime;
using solmara::decode::leadingStamp;
using solmara::decode::placeDay;

namespace {

std::string shown(const std::optional<DateTime>& time) {
    return time ? formatTime(*time) : "none";
}

}  // namespace

TEST(PlaceDay, NearestDateWithThatDay) {
    struct Case {
        int day, hour, minute;
        DateTime reference;
        bool hour24;
        std::string want;
    };
    const Case cases[] = {
        {15, 12, 0, {2015, 3, 10, 0, 0}, false, "2015-03-15T12:00Z"},
        {5, 6, 30, {2015, 3, 10, 0, 0}, false, "2015-03-05T06:30Z"},
        // 2015-01-31 is 29 days before, 2015-03-31 30 days after.
        {31, 0, 0, {2015, 3, 1, 0, 0}, false, "2015-01-31T00:00Z"},
        {28, 23, 50, {2015, 3, 1, 0, 0}, false, "2015-02-28T23:50Z"},
        {31, 23, 50, {2016, 1, 1, 0, 10}, false, "2015-12-31T23:50Z"},
        {1, 0, 10, {2015, 12, 31, 23, 50}, false, "2016-01-01T00:10Z"},
        {29, 12, 0, {2016, 3, 1, 0, 0}, false, "2016-02-29T12:00Z"},
        // No 29 February in 2015: 29 January is 31 days before, 29 March 28
        // after.
        {29, 12, 0, {2015, 3, 1, 0, 0}, false, "2015-03-29T12:00Z"},
        // 30 January is 28 days before, 30 March 31 after.
        {30, 0, 0, {2015, 2, 27, 0, 0}, false, "2015-01-30T00:00Z"},
        {1, 0, 0, {2015, 2, 28, 0, 0}, false, "2015-03-01T00:00Z"},
        // 1 April and 1 May are both 15 days away: the earlier one.
        {1, 0, 0, {2015, 4, 16, 23, 59}, false, "2015-04-01T00:00Z"},
        // The hour of the reference plays no part: only dates are compared.
        {17, 0, 0, {2015, 4, 1, 23, 59}, false, "2015-03-17T00:00Z"},
        {30, 24, 0, {2015, 4, 29, 0, 0}, true, "2015-05-01T00:00Z"},
        {31, 24, 0, {2015, 12, 31, 0, 0}, true, "2016-01-01T00:00Z"},
        {31, 24, 0, {9999, 12, 31, 0, 0}, true, "none"},
        {3, 24, 0, {2015, 1, 3, 0, 0}, false, "none"},
        {3, 24, 30, {2015, 1, 3, 0, 0}, true, "none"},
        {3, 25, 0, {2015, 1, 3, 0, 0}, true, "none"},
        {3, 12, 60, {2015, 1, 3, 0, 0}, false, "none"},
        {0, 12, 0, {2015, 1, 3, 0, 0}, false, "none"},
        {32, 12, 0, {2015, 1, 3, 0, 0}, false, "none"},
        {3, 12, 0, {2015, 2, 29, 0, 0}, false, "none"},
        {3, 12, 0, {2015, 13, 1, 0, 0}, false, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.day << ' ' << c.hour << ':' << c.minute << " near "
                                          << formatTime(c.reference));
        EXPECT_EQ(shown(placeDay(c.day, c.hour, c.minute, c.reference, c.hour24)), c.want);
    }
}

TEST(LeadingStamp, TwelveDigitsNamingATime) {
    struct Case {
        std::string line;
        std::string want;
    };
    const Case cases[] = {
        {"201501031400 - METAR SBGR 031400Z", "2015-01-03T14:00Z"},
        {" \t201512312359", "2015-12-31T23:59Z"},
        {"201602291200-", "2016-02-29T12:00Z"},
        {"2015010314001 - METAR", "none"},
        {"20150103140 - METAR", "none"},
        {"201502291200 - METAR", "none"},
        {"201501032400 - METAR", "none"},
        {"201501031460 - METAR", "none"},
        {"201500031400 - METAR", "none"},
        {"METAR 201501031400", "none"},
        {"", "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(shown(leadingStamp(c.line)), c.want);
    }
}
