#include "chart/time.h"

#include <array>
#include <chrono>
#include <cstdio>

namespace solmara::chart {

using namespace std::chrono;

std::int64_t hourNumber(const decode::DateTime& t) {
    const sys_days day{year{t.year} / month{static_cast<unsigned>(t.month)} /
                       std::chrono::day{static_cast<unsigned>(t.day)}};
    return floor<hours>(day).time_since_epoch().count() + t.hour;
}

std::int64_t minuteNumber(const decode::DateTime& t) {
    return hourNumber(t) * 60 + t.minute;
}

decode::DateTime civilHour(std::int64_t hour) {
    const sys_time<hours> at{hours{hour}};
    const sys_days day = floor<days>(at);
    const year_month_day date{day};
    return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())),
            static_cast<int>((at - day).count()), 0};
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
