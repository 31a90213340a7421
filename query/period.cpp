#include "query/period.h"

namespace solmara {

namespace {

void put2(std::string& s, int v) {
    s += static_cast<char>('0' + v / 10);
    s += static_cast<char>('0' + v % 10);
}

}  // namespace

std::optional<Instant> Instant::fromCivil(int year, int month, int day, int hour) {
    // The ranges first: std::chrono keeps a month or a day in one byte.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
        hour > 23)
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(year),
                                           std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok()) return std::nullopt;
    return Instant(std::chrono::local_days(date) + std::chrono::hours(hour));
}

std::string Instant::stamp() const {
    const std::chrono::year_month_day d = date();
    const int y = static_cast<int>(d.year());
    std::string s;
    s.reserve(10);
    put2(s, y / 100);
    put2(s, y % 100);
    put2(s, static_cast<int>(static_cast<unsigned>(d.month())));
    put2(s, static_cast<int>(static_cast<unsigned>(d.day())));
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
