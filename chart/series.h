#pragma once
// A locality's reports as hourly series over a period, and what the "Série"
// and "Climatologia" views show of them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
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
    friend bool operator==(const Period&, const Period&) = default;
};

// From the hour of the earliest report of any locality to the hour of the
// latest, both included; nullopt when there is none.
std::optional<Period> dataSpan(const std::vector<Locality>& localities);
// The same of a collector's committed reports, without reading them.
std::optional<Period> dataSpan(const Collector& reports);
// Whether some report of any locality lies in `p`.
bool anyReportIn(const std::vector<Locality>& localities, const Period& p);

// A locality's reports over a period: every report in it at its own issue
// time, and hour by hour the flight category. An hour's category is the
// worst of its reports' (Unknown when none of them has one); an hour without
// a report is Missing when it was fetched and Pending when not yet (the
// hours from `fetchedHours` on, while a run has not reached them). Reports
// outside the period are left out of everything here.
struct HourlySeries {
    Period period;
    std::vector<Category> category;
    // In the period, by issue time; of two at one minute, in the order given.
    std::vector<Report> points;
    std::size_t reports = 0;      // points.size()
    std::size_t categorised = 0;  // of them, with a category
    std::size_t belowVfr = 0;     // of those, MVFR, IFR or LIFR
    std::size_t missingHours = 0;
    std::size_t pendingHours = 0;
    // Hours of each category, by static_cast<std::size_t>(Category).
    std::array<std::size_t, kCategoryCount> hoursOf{};
    // The hours that were fetched: all but the pending ones.
    std::size_t fetchedHours() const { return category.size() - pendingHours; }
    // Hour by hour, the latest TAF issued at or before the hour's start that
    // covers it: its prevailing category, and the worst an alternative
    // allows when that is worse (else Pending, as "none"); both Missing
    // where no TAF covers the hour. Empty when no TAF covers any hour.
    std::vector<Category> tafPrevailing, tafWorse;
    std::size_t tafHours = 0, tafWorseHours = 0;
};
// The TAF rows of `s` from `taf`, the hours of a locality's TAFs.
void addTaf(HourlySeries& s, std::span<const TafHourRecord> taf);
// `fetchedHours`: the hours [0, fetchedHours) of `p` are fetched; the rest
// are Pending unless a report lies in them. Clamped to [0, p.hours].
HourlySeries hourlySeries(std::span<const Report> reports, const Period& p,
                          std::int64_t fetchedHours = INT64_MAX);

// A value of one report: its issue time and the value.
struct TimedValue {
    std::int64_t minute = 0;
    float value = 0;
};
// The reports' values of `field` in their order, NaN left out.
std::vector<TimedValue> timedValues(std::span<const Report> reports, float Report::*field);

// The runs of `values` (by time) that one line joins: [begin, end) index
// pairs, in order. A run breaks between two values when some whole hour
// between their hours has no value; a run of one value is a dot.
std::vector<std::pair<std::size_t, std::size_t>> valueRuns(std::span<const TimedValue> values);

// The x of minute `minute` in pixels from the left edge of a plot of `p`
// over `width` pixels; the period's first hour starts at 0.
double minuteX(const Period& p, double width, std::int64_t minute);
// Whether an hour of `p` is narrower than a pixel column over `width`.
bool columnsHoldHours(const Period& p, double width);

// A point of a line: pixels from the plot's left edge, and the value.
struct LinePoint {
    double x = 0;
    float value = 0;
};
// The points of the line along the run [begin, end) of `values` over
// `width` pixels of `p`. When an hour is at least a pixel wide, one point
// per value at its own time (minuteX). Otherwise per pixel column (the
// column of floor(minuteX), kept inside the plot): the run's first, lowest,
// highest and last value there, in the order of their times, at the
// column's middle; so every extreme shows and a run never reaches past its
// ends. Empty for an empty run or width < 1.
std::vector<LinePoint> linePoints(std::span<const TimedValue> values, std::size_t begin,
                                  std::size_t end, const Period& p, double width);

// The smallest and largest value of `field` of any of `reports`, NaN
// skipped; nullopt when every value is NaN.
std::optional<std::pair<float, float>> valueRange(std::span<const Report> reports,
                                                  std::initializer_list<float Report::*> fields);

// A stretch of the category strip: pixels from its left edge, and the part
// of the strip's height from its top (0) to its bottom (1).
struct StripCell {
    double x0 = 0, x1 = 0;
    double top = 0, bottom = 1;
    Category category = Category::Missing;
};
// The top-to-bottom order of the shares in a column: VFR, MVFR, IFR, LIFR,
// Sem categoria, Sem METAR, then the hours not yet fetched.
inline constexpr std::array<Category, kCategoryCount> kShareOrder = {
    Category::VFR,     Category::MVFR,    Category::IFR,    Category::LIFR,
    Category::Unknown, Category::Missing, Category::Pending};
// The strip of `hours` (one category per hour) over `width` pixels. When an
// hour is at least a pixel wide (hours.size() <= floor(width)) each hour is
// its own stretch, the whole height; otherwise the strip is floor(width)
// columns of one pixel, column c holding the hours [c·n/W, (c+1)·n/W) (n
// hours, W columns), split from top to bottom into each category's share of
// its hours in kShareOrder. Adjacent stretches alike (one category, the
// same top and bottom) are joined. Empty for no hours or width < 1.
std::vector<StripCell> stripCells(std::span<const Category> hours, double width);

// The reports the wind's direction is drawn for over `width` pixels of `p`,
// as indexes into `points`: every report when the period is a day or less;
// beyond, one report per step of 1, 2, 3, 6 or 12 hours or 1, 2, 3 or 7
// days (the first step at least `spacing` pixels wide), the one nearest the
// step's middle, steps counted from the period's start.
std::vector<std::size_t> windMarks(std::span<const Report> points, const Period& p, double width,
                                   double spacing);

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
