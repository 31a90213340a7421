#pragma once
// Reports made to order for the chart tests.

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "chart/reports.h"
#include "chart/series.h"
#include "chart/time.h"

namespace chart_test {

using namespace solmara::chart;

inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

inline std::int64_t hourOf(int y, int m, int d, int h) {
    return hourNumber({y, m, d, h, 0});
}

// A report at `minute` past hour `hour` (an hour number).
inline Report report(std::int64_t hour, Category c, float temperature = 20, int minute = 0) {
    return Report{.minute = hour * 60 + minute,
                  .temperature = temperature,
                  .dewPoint = temperature - 5,
                  .qnh = 1013,
                  .wind = 8,
                  .gust = kNaN,
                  .category = c};
}

}  // namespace chart_test
