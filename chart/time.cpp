#include "chart/time.h"

#include <array>
#include <cstdio>

namespace solmara::chart {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's
// days_from_civil).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

decode::DateTime civilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
    return {static_cast<int>(y), static_cast<int>(m), static_cast<int>(d), 0, 0};
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

std::int64_t hourNumber(const decode::DateTime& t) {
    return daysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) *
               24 +
           t.hour;
}

std::int64_t minuteNumber(const decode::DateTime& t) {
    return hourNumber(t) * 60 + t.minute;
}

decode::DateTime civilHour(std::int64_t hour) {
    decode::DateTime t = civilFromDays(floorDiv(hour, 24));
    t.hour = static_cast<int>(hour - floorDiv(hour, 24) * 24);
    return t;
}

const char* monthAbbreviation(int month) {
    static constexpr std::array<const char*, 12> names = {"jan", "fev", "mar", "abr", "mai", "jun",
                                                          "jul", "ago", "set", "out", "nov", "dez"};
    return month >= 1 && month <= 12 ? names[static_cast<std::size_t>(month - 1)] : "";
}

std::string hourText(std::int64_t hour) {
    const decode::DateTime t = civilHour(hour);
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02dh", t.day, t.month, t.year, t.hour);
    return text;
}

std::string dateText(std::int64_t hour) {
    const decode::DateTime t = civilHour(hour);
    char text[24];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", t.day, t.month, t.year);
    return text;
}

}  // namespace solmara::chart
