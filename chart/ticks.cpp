#include "chart/ticks.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "chart/time.h"

namespace solmara::chart {

namespace {

std::string twoDigits(int v, const char* suffix) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d%s", v, suffix);
    return text;
}

std::string dayMonth(const decode::DateTime& t) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d", t.day, t.month);
    return text;
}

}  // namespace

std::vector<TimeTick> timeTicks(const Period& p, double width, double spacing) {
    std::vector<TimeTick> ticks;
    if (!(width > 0) || !(spacing > 0) || p.hours < 1) return ticks;
    const double perHour = width / static_cast<double>(p.hours);
    const auto fits = [&](double hours) { return hours * perHour >= spacing; };

    for (const int step : {1, 2, 3, 6, 12}) {
        if (!fits(step)) continue;
        for (std::int64_t h = 0; h < p.hours; ++h) {
            const decode::DateTime t = civilHour(p.first + h);
            if (t.hour % step != 0) continue;
            ticks.push_back({h, t.hour == 0 ? dayMonth(t) : twoDigits(t.hour, "h")});
        }
        return ticks;
    }
    for (const int step : {1, 2, 7}) {
        if (!fits(24.0 * step)) continue;
        int day = 0;
        for (std::int64_t h = 0; h < p.hours; ++h) {
            const decode::DateTime t = civilHour(p.first + h);
            if (t.hour != 0) continue;
            if (day++ % step == 0) ticks.push_back({h, dayMonth(t)});
        }
        return ticks;
    }
    // Months are at most 31 days; a step is kept only when its shortest
    // stretch fits.
    for (const int step : {1, 2, 3, 6, 12, 24, 60, 120}) {
        if (!fits(24.0 * 28 * step)) continue;
        for (std::int64_t h = 0; h < p.hours; ++h) {
            const decode::DateTime t = civilHour(p.first + h);
            if (t.hour != 0 || t.day != 1) {
                // Jump to the next month's first hour.
                decode::DateTime next{t.month == 12 ? t.year + 1 : t.year,
                                      t.month == 12 ? 1 : t.month + 1, 1, 0, 0};
                h = hourNumber(next) - p.first - 1;
                continue;
            }
            const int index = step >= 12 ? t.year : t.year * 12 + t.month - 1;
            if (step >= 12 ? (t.month != 1 || index % (step / 12) != 0) : index % step != 0)
                continue;
            std::string label = step >= 12 ? std::to_string(t.year) : monthAbbreviation(t.month);
            if (step < 12 && t.month == 1) label += " " + std::to_string(t.year);
            ticks.push_back({h, label});
        }
        return ticks;
    }
    return ticks;
}

std::vector<double> valueTicks(double low, double high, int most) {
    if (high - low < 1e-9) {
        low -= 1;
        high += 1;
    }
    const double rough = (high - low) / (most - 1);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power * 10;
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        const double s = m * power;
        if (std::ceil(high / s - 1e-9) - std::floor(low / s + 1e-9) + 1 <= most) {
            step = s;
            break;
        }
    }
    std::vector<double> ticks;
    const double first = std::floor(low / step + 1e-9), last = std::ceil(high / step - 1e-9);
    for (double k = first; k <= last; ++k) ticks.push_back(k * step);
    return ticks;
}

}  // namespace solmara::chart
