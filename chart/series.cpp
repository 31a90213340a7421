#include "chart/series.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "chart/time.h"

namespace solmara::chart {

namespace {

constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// The index of the report's hour in `p`, or -1 outside it.
std::int64_t hourIndex(const Report& r, const Period& p) {
    const std::int64_t h = floorDiv(r.minute, 60) - p.first;
    return h >= 0 && h < p.hours ? h : -1;
}

}  // namespace

std::optional<Period> dataSpan(const std::vector<Locality>& localities) {
    std::optional<std::int64_t> low, high;
    for (const Locality& l : localities) {
        for (const Report& r : l.reports) {
            const std::int64_t h = floorDiv(r.minute, 60);
            low = low ? std::min(*low, h) : h;
            high = high ? std::max(*high, h) : h;
        }
    }
    if (!low) return std::nullopt;
    return Period{*low, *high - *low + 1};
}

std::optional<Period> dataSpan(const Collector& reports) {
    const auto m = reports.minutes();
    if (!m) return std::nullopt;
    const std::int64_t low = floorDiv(m->first, 60), high = floorDiv(m->second, 60);
    return Period{low, high - low + 1};
}

bool anyReportIn(const std::vector<Locality>& localities, const Period& p) {
    for (const Locality& l : localities)
        for (const Report& r : l.reports)
            if (hourIndex(r, p) >= 0) return true;
    return false;
}

HourlySeries hourlySeries(std::span<const Report> reports, const Period& p,
                          std::int64_t fetchedHours) {
    HourlySeries s;
    s.period = p;
    const auto n = static_cast<std::size_t>(std::max<std::int64_t>(p.hours, 0));
    const auto fetched = static_cast<std::size_t>(
        std::clamp<std::int64_t>(fetchedHours, 0, static_cast<std::int64_t>(n)));
    s.category.assign(n, Category::Missing);
    std::fill(s.category.begin() + static_cast<std::ptrdiff_t>(fetched), s.category.end(),
              Category::Pending);
    s.points.reserve(reports.size());
    for (const Report& r : reports) {
        const std::int64_t h = hourIndex(r, p);
        if (h < 0) continue;
        const auto i = static_cast<std::size_t>(h);
        s.points.push_back(r);
        if (r.category != Category::Unknown) {
            ++s.categorised;
            if (belowVfr(r.category)) ++s.belowVfr;
        }
        s.category[i] = std::max({s.category[i], Category::Missing, r.category});
    }
    // Reports mostly come in time order: sorted only when they did not.
    const auto earlier = [](const Report& a, const Report& b) { return a.minute < b.minute; };
    if (!std::is_sorted(s.points.begin(), s.points.end(), earlier))
        std::stable_sort(s.points.begin(), s.points.end(), earlier);
    s.reports = s.points.size();
    for (const Category c : s.category) ++s.hoursOf[static_cast<std::size_t>(c)];
    s.missingHours = s.hoursOf[static_cast<std::size_t>(Category::Missing)];
    s.pendingHours = s.hoursOf[static_cast<std::size_t>(Category::Pending)];
    return s;
}

void addTaf(HourlySeries& s, std::span<const TafHourRecord> taf) {
    const auto n = s.category.size();
    std::vector<const TafHourRecord*> chosen(n, nullptr);
    for (const TafHourRecord& r : taf) {
        const std::int64_t i = r.hour - s.period.first;
        if (i < 0 || i >= static_cast<std::int64_t>(n) || r.issued > r.hour * 60) continue;
        const TafHourRecord*& c = chosen[static_cast<std::size_t>(i)];
        if (!c || r.issued >= c->issued) c = &r;
    }
    s.tafPrevailing.assign(n, Category::Missing);
    s.tafWorse.assign(n, Category::Missing);
    s.tafHours = s.tafWorseHours = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!chosen[i]) continue;
        ++s.tafHours;
        s.tafPrevailing[i] = chosen[i]->prevailing;
        const bool worse = belowVfr(chosen[i]->worst) && chosen[i]->worst > chosen[i]->prevailing;
        s.tafWorse[i] = worse ? chosen[i]->worst : Category::Pending;
        s.tafWorseHours += worse;
    }
    if (s.tafHours == 0) {
        s.tafPrevailing.clear();
        s.tafWorse.clear();
    }
}

std::vector<TimedValue> timedValues(std::span<const Report> reports, float Report::*field) {
    std::vector<TimedValue> values;
    values.reserve(reports.size());
    for (const Report& r : reports)
        if (!std::isnan(r.*field)) values.push_back({r.minute, r.*field});
    return values;
}

std::vector<std::pair<std::size_t, std::size_t>> valueRuns(std::span<const TimedValue> values) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    if (values.empty()) return runs;
    std::size_t begin = 0;
    std::int64_t hour = floorDiv(values[0].minute, 60);
    for (std::size_t i = 1; i < values.size(); ++i) {
        const std::int64_t next = floorDiv(values[i].minute, 60);
        if (next - hour > 1) {
            runs.emplace_back(begin, i);
            begin = i;
        }
        hour = next;
    }
    runs.emplace_back(begin, values.size());
    return runs;
}

double minuteX(const Period& p, double width, std::int64_t minute) {
    return static_cast<double>(minute - p.first * 60) * width /
           (60.0 * static_cast<double>(std::max<std::int64_t>(p.hours, 1)));
}

bool columnsHoldHours(const Period& p, double width) {
    return static_cast<double>(p.hours) > std::floor(width);
}

std::vector<LinePoint> linePoints(std::span<const TimedValue> values, std::size_t begin,
                                  std::size_t end, const Period& p, double width) {
    std::vector<LinePoint> points;
    if (begin >= end || end > values.size() || !(width >= 1)) return points;
    if (!columnsHoldHours(p, width)) {
        for (std::size_t i = begin; i < end; ++i)
            points.push_back({minuteX(p, width, values[i].minute), values[i].value});
        return points;
    }
    const double last = std::floor(width) - 1;
    const double scale = width / (60.0 * static_cast<double>(p.hours));
    const std::int64_t start = p.first * 60;
    const auto column = [&](std::size_t i) {
        return std::clamp(std::floor(static_cast<double>(values[i].minute - start) * scale), 0.0,
                          last);
    };
    double next = column(begin);
    for (std::size_t from = begin; from < end;) {
        const double c = next;
        std::size_t to = from + 1, low = from, high = from;
        for (; to < end; ++to) {
            next = column(to);
            if (next != c) break;
            if (values[to].value < values[low].value) low = to;
            if (values[to].value > values[high].value) high = to;
        }
        const std::size_t picked[4] = {from, std::min(low, high), std::max(low, high), to - 1};
        for (std::size_t i = 0; i < 4; ++i)
            if (i == 0 || picked[i] != picked[i - 1])
                points.push_back({c + 0.5, values[picked[i]].value});
        from = to;
    }
    return points;
}

std::optional<std::pair<float, float>> valueRange(std::span<const Report> reports,
                                                  std::initializer_list<float Report::*> fields) {
    std::optional<std::pair<float, float>> range;
    for (const Report& r : reports) {
        for (float Report::*f : fields) {
            const float x = r.*f;
            if (std::isnan(x)) continue;
            if (!range) {
                range = {x, x};
            } else {
                range->first = std::min(range->first, x);
                range->second = std::max(range->second, x);
            }
        }
    }
    return range;
}

std::vector<StripCell> stripCells(std::span<const Category> hours, double width) {
    std::vector<StripCell> cells;
    const std::size_t n = hours.size();
    if (n == 0 || !(width >= 1)) return cells;
    const auto columns = static_cast<std::size_t>(std::floor(width));
    const auto add = [&cells](const StripCell& cell) {
        StripCell* back = cells.empty() ? nullptr : &cells.back();
        // The previous column's stretch at the same height is the last one
        // that column added when both fill their column alike.
        if (back && back->category == cell.category && back->x1 == cell.x0 &&
            back->top == cell.top && back->bottom == cell.bottom) {
            back->x1 = cell.x1;
        } else {
            cells.push_back(cell);
        }
    };
    if (n <= columns) {
        const double step = width / static_cast<double>(n);
        for (std::size_t h = 0; h < n; ++h)
            add({static_cast<double>(h) * step, static_cast<double>(h + 1) * step, 0, 1, hours[h]});
        return cells;
    }
    std::array<std::size_t, kCategoryCount> count{};
    for (std::size_t c = 0; c < columns; ++c) {
        const std::size_t from = c * n / columns, to = (c + 1) * n / columns;
        count.fill(0);
        for (std::size_t h = from; h < to; ++h) ++count[static_cast<std::size_t>(hours[h])];
        const double total = static_cast<double>(to - from);
        std::size_t above = 0;
        for (const Category k : kShareOrder) {
            const std::size_t here = count[static_cast<std::size_t>(k)];
            if (here == 0) continue;
            add({static_cast<double>(c), static_cast<double>(c + 1),
                 static_cast<double>(above) / total, static_cast<double>(above + here) / total, k});
            above += here;
        }
    }
    return cells;
}

std::vector<std::size_t> windMarks(std::span<const Report> points, const Period& p, double width,
                                   double spacing) {
    std::vector<std::size_t> marks;
    if (points.empty() || !(width > 0)) return marks;
    const auto told = [](const Report& r) {
        return !std::isnan(r.direction) || r.variable || r.wind == 0;
    };
    if (p.hours <= 24) {
        for (std::size_t i = 0; i < points.size(); ++i)
            if (told(points[i])) marks.push_back(i);
        return marks;
    }
    const double perHour = width / static_cast<double>(p.hours);
    std::int64_t step = 24 * 7;
    for (const std::int64_t s : {1, 2, 3, 6, 12, 24, 48, 72, 168}) {
        if (static_cast<double>(s) * perHour >= spacing) {
            step = s;
            break;
        }
    }
    // Steps of a week at most: beyond, a mark every so many weeks.
    while (static_cast<double>(step) * perHour < spacing) step += 24 * 7;
    const std::int64_t start = p.first * 60, stepMinutes = step * 60;
    std::size_t i = 0;
    for (std::int64_t slot = 0; slot * stepMinutes < p.hours * 60; ++slot) {
        const std::int64_t from = start + slot * stepMinutes, to = from + stepMinutes;
        const std::int64_t middle = from + stepMinutes / 2;
        while (i < points.size() && points[i].minute < from) ++i;
        std::optional<std::size_t> best;
        for (std::size_t j = i; j < points.size() && points[j].minute < to; ++j) {
            if (!told(points[j])) continue;
            if (!best ||
                std::llabs(points[j].minute - middle) < std::llabs(points[*best].minute - middle))
                best = j;
        }
        if (best) marks.push_back(*best);
    }
    return marks;
}

Climatology climatology(std::span<const Report> reports, const Period& p) {
    Climatology c;
    for (const Report& r : reports) {
        if (r.category == Category::Unknown || hourIndex(r, p) < 0) continue;
        const decode::DateTime t = civilHour(floorDiv(r.minute, 60));
        ClimatologyCell& cell =
            c.cells[static_cast<std::size_t>(t.month - 1)][static_cast<std::size_t>(t.hour)];
        ++cell.reports;
        if (belowVfr(r.category)) ++cell.belowVfr;
        ++c.reports;
    }
    return c;
}

}  // namespace solmara::chart
