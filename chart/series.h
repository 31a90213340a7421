#pragma once
// A locality's reports as hourly series over a period, and what the "Série"
// and "Climatologia" views show of them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "chart/reports.h"

namespace solmara::chart {

// Whole UTC hours: `first` (an hour number, see hourNumber) and the `hours`
// after it, `first` included. hours >= 1.
struct Period {
    std::int64_t first = 0;
    std::int64_t hours = 1;
};

// From the hour of the earliest report of any locality to the hour of the
// latest, both included; nullopt when there is none.
std::optional<Period> dataSpan(const std::vector<Locality>& localities);
// The same of a collector's committed reports, without reading them.
std::optional<Period> dataSpan(const Collector& reports);
// Whether some report of any locality lies in `p`.
bool anyReportIn(const std::vector<Locality>& localities, const Period& p);

// One value per hour of a period; NaN for an hour without it.
using Values = std::vector<float>;

// A locality's reports hour by hour over a period. An hour's category is the
// worst of its reports' (Unknown when none of them has one, Missing when it
// has no report); an hour's value is that of its latest report (by issue
// time; of two at the same minute, the later one given) that has the value.
// Reports outside the period are left out of everything here.
struct HourlySeries {
    Period period;
    std::vector<Category> category;
    Values temperature, dewPoint, qnh, wind, gust;
    std::size_t reports = 0;      // in the period
    std::size_t categorised = 0;  // of them, with a category
    std::size_t belowVfr = 0;     // of those, MVFR, IFR or LIFR
    std::size_t missingHours = 0;
};
HourlySeries hourlySeries(std::span<const Report> reports, const Period& p);

// A stretch of the category strip, in pixels from its left edge.
struct StripCell {
    double x0 = 0, x1 = 0;
    Category category = Category::Missing;
};
// The strip of `hours` (one category per hour) over `width` pixels. When an
// hour is at least a pixel wide (hours.size() <= floor(width)) each hour is
// its own stretch; otherwise the strip is floor(width) columns of one pixel,
// column c holding the hours [c·n/W, (c+1)·n/W) (n hours, W columns) and
// showing their worst category: Missing only when all of them are. Adjacent
// stretches of one category are joined. Empty for no hours or width < 1.
std::vector<StripCell> stripCells(std::span<const Category> hours, double width);

// The runs of consecutive hours with a value in `values`: [begin, end)
// index pairs, in order. A line is drawn along each run and never between
// two; a run of one hour is a dot.
std::vector<std::pair<std::size_t, std::size_t>> valueRuns(std::span<const float> values);

// A point of a line: pixels from the plot's left edge, and the value.
struct LinePoint {
    double x = 0;
    float value = 0;
};
// The points of the line along the run [begin, end) of `values` (no NaN in
// it) over `width` pixels of `values.size()` hours. When an hour is at least
// a pixel wide, one point per hour, at its middle. Otherwise per pixel
// column (the hours of column c as in stripCells): the run's first, lowest,
// highest and last value there, in the order of their hours, at the
// column's middle; so every extreme shows and a run never reaches past its
// ends. Empty for an empty run or width < 1.
std::vector<LinePoint> linePoints(std::span<const float> values, std::size_t begin, std::size_t end,
                                  double width);

// The smallest and largest value of any of `series`, NaN skipped; nullopt
// when every value is NaN.
std::optional<std::pair<float, float>> valueRange(std::initializer_list<const Values*> series);

// Month × hour of the day (UTC) of the reports with a category in a period:
// how many there are and how many are below VFR. cells[month - 1][hour].
struct ClimatologyCell {
    unsigned reports = 0;
    unsigned belowVfr = 0;
};
struct Climatology {
    std::array<std::array<ClimatologyCell, 24>, 12> cells{};
    std::size_t reports = 0;
};
Climatology climatology(std::span<const Report> reports, const Period& p);

}  // namespace solmara::chart
