#include "query/period.h"

namespace solmara {

namespace {

// Days from 0001-01-01 for a proleptic Gregorian date (H. Hinnant's
// days_from_civil, shifted to that origin).
std::int64_t daysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy =
        (153 * static_cast<unsigned>(m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    constexpr std::int64_t kEpochShift = 306;  // 0000-03-01 to 0001-01-01
    return era * 146097 + static_cast<std::int64_t>(doe) - kEpochShift;
}

bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

void put2(std::string& s, int v) {
    s += static_cast<char>('0' + v / 10);
    s += static_cast<char>('0' + v % 10);
}

}  // namespace

std::optional<Instant> Instant::fromCivil(int year, int month, int day, int hour) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || hour < 0 || hour > 23)
        return std::nullopt;
    if (day < 1 || day > daysInMonth(year, month)) return std::nullopt;
    return Instant(daysFromCivil(year, month, day) * 24 + hour);
}

Instant::Civil Instant::civil() const {
    // H. Hinnant's civil_from_days, shifted to the 0001-01-01 origin.
    const std::int64_t z = hours_ / 24 + 306;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int y = static_cast<int>(yoe) + static_cast<int>(era) * 400 + (m <= 2);
    return {y, m, d};
}

int Instant::year() const {
    return civil().year;
}
int Instant::month() const {
    return civil().month;
}
int Instant::day() const {
    return civil().day;
}

std::string Instant::stamp() const {
    const Civil c = civil();
    std::string s;
    s.reserve(10);
    put2(s, c.year / 100);
    put2(s, c.year % 100);
    put2(s, c.month);
    put2(s, c.day);
    put2(s, hour());
    return s;
}

std::vector<Window> cutWindows(Instant start, Instant end) {
    std::vector<Window> windows;
    if (start > end) return windows;
    windows.reserve(static_cast<std::size_t>(end.hoursSince(start) / 25 + 1));
    for (Instant s = start; s <= end; s = s.plusHours(25)) {
        const Instant day = s.plusHours(24);
        windows.push_back({s, day < end ? day : end});
    }
    return windows;
}

std::string windowUrl(const std::string& queryUrl, const Window& w) {
    std::string url = queryUrl;
    url += "&data_ini=";
    url += w.start.stamp();
    url += "&data_fim=";
    url += w.end.stamp();
    return url;
}

}  // namespace solmara
