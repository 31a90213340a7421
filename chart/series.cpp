#include "chart/series.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

HourlySeries hourlySeries(std::span<const Report> reports, const Period& p) {
    HourlySeries s;
    s.period = p;
    const auto n = static_cast<std::size_t>(std::max<std::int64_t>(p.hours, 0));
    s.category.assign(n, Category::Missing);
    for (Values* v : {&s.temperature, &s.dewPoint, &s.qnh, &s.wind, &s.gust}) v->assign(n, kNone);
    // The minute each hour's value came from, per series.
    std::array<std::vector<std::int64_t>, 5> at;
    for (auto& a : at) a.assign(n, std::numeric_limits<std::int64_t>::min());

    for (const Report& r : reports) {
        const std::int64_t h = hourIndex(r, p);
        if (h < 0) continue;
        const auto i = static_cast<std::size_t>(h);
        ++s.reports;
        if (r.category != Category::Unknown) {
            ++s.categorised;
            if (belowVfr(r.category)) ++s.belowVfr;
        }
        s.category[i] = std::max(s.category[i], r.category);
        const std::array<std::pair<float, Values*>, 5> fields = {
            std::pair{r.temperature, &s.temperature}, std::pair{r.dewPoint, &s.dewPoint},
            std::pair{r.qnh, &s.qnh}, std::pair{r.wind, &s.wind}, std::pair{r.gust, &s.gust}};
        for (std::size_t f = 0; f < fields.size(); ++f) {
            if (std::isnan(fields[f].first) || r.minute < at[f][i]) continue;
            at[f][i] = r.minute;
            (*fields[f].second)[i] = fields[f].first;
        }
    }
    s.missingHours = static_cast<std::size_t>(
        std::count(s.category.begin(), s.category.end(), Category::Missing));
    return s;
}

std::vector<StripCell> stripCells(std::span<const Category> hours, double width) {
    std::vector<StripCell> cells;
    const std::size_t n = hours.size();
    if (n == 0 || !(width >= 1)) return cells;
    const auto columns = static_cast<std::size_t>(std::floor(width));
    const auto add = [&cells](double x0, double x1, Category c) {
        if (!cells.empty() && cells.back().category == c && cells.back().x1 == x0) {
            cells.back().x1 = x1;
        } else {
            cells.push_back({x0, x1, c});
        }
    };
    if (n <= columns) {
        const double step = width / static_cast<double>(n);
        for (std::size_t h = 0; h < n; ++h)
            add(static_cast<double>(h) * step, static_cast<double>(h + 1) * step, hours[h]);
        return cells;
    }
    for (std::size_t c = 0; c < columns; ++c) {
        const std::size_t from = c * n / columns, to = (c + 1) * n / columns;
        Category worst = Category::Missing;
        for (std::size_t h = from; h < to; ++h) worst = std::max(worst, hours[h]);
        add(static_cast<double>(c), static_cast<double>(c + 1), worst);
    }
    return cells;
}

std::vector<std::pair<std::size_t, std::size_t>> valueRuns(std::span<const float> values) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < values.size();) {
        if (std::isnan(values[i])) {
            ++i;
            continue;
        }
        const std::size_t begin = i;
        while (i < values.size() && !std::isnan(values[i])) ++i;
        runs.emplace_back(begin, i);
    }
    return runs;
}

std::vector<LinePoint> linePoints(std::span<const float> values, std::size_t begin, std::size_t end,
                                  double width) {
    std::vector<LinePoint> points;
    const std::size_t n = values.size();
    if (begin >= end || end > n || !(width >= 1)) return points;
    const auto columns = static_cast<std::size_t>(std::floor(width));
    if (n <= columns) {
        const double step = width / static_cast<double>(n);
        for (std::size_t h = begin; h < end; ++h)
            points.push_back({(static_cast<double>(h) + 0.5) * step, values[h]});
        return points;
    }
    // The column of hour h is the c with c·n/W <= h < (c+1)·n/W, in integers.
    std::size_t c = begin * columns / n;
    while ((c + 1) * n / columns <= begin) ++c;
    for (std::size_t from = begin; from < end; ++c) {
        const std::size_t to = std::min(end, (c + 1) * n / columns);
        std::size_t low = from, high = from;
        for (std::size_t h = from; h < to; ++h) {
            if (values[h] < values[low]) low = h;
            if (values[h] > values[high]) high = h;
        }
        std::size_t picked[4] = {from, std::min(low, high), std::max(low, high), to - 1};
        const double x = static_cast<double>(c) + 0.5;
        for (std::size_t i = 0; i < 4; ++i)
            if (i == 0 || picked[i] != picked[i - 1]) points.push_back({x, values[picked[i]]});
        from = to;
    }
    return points;
}

std::optional<std::pair<float, float>> valueRange(std::initializer_list<const Values*> series) {
    std::optional<std::pair<float, float>> range;
    for (const Values* v : series) {
        for (const float x : *v) {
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
