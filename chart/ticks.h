#pragma once
// Where the axes are marked, and with what text.

#include <cstdint>
#include <string>
#include <vector>

#include "chart/series.h"

namespace solmara::chart {

// A mark on the time axis: `at` hours after the period's first hour (the
// start of that hour), and its text.
struct TimeTick {
    std::int64_t at = 0;
    std::string label;
};

// The marks of the time axis of `p` drawn over `width` pixels, at least
// `spacing` pixels apart: the first step of 1, 2, 3, 6 or 12 hours ("06h";
// a midnight "DD/MM"), 1, 2 or 7 days ("DD/MM"), 1, 2, 3 or 6 months ("mar";
// January "jan AAAA") or whole years ("AAAA") that keeps them that far
// apart. Marks fall on the step's multiples in UTC (hours of the day, days
// from the first midnight, months of the year) inside the period. Empty when
// width or spacing is not positive.
std::vector<TimeTick> timeTicks(const Period& p, double width, double spacing);

// Round values (1, 2 or 5 times a power of ten apart) from `low` to `high`
// for an axis with at most `most` marks, covering the range: the first at or
// below `low`, the last at or above `high`. A range of one value is widened
// by one unit either way. Precondition: low <= high, most >= 2.
std::vector<double> valueTicks(double low, double high, int most);

}  // namespace solmara::chart
