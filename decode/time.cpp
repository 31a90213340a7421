#include "decode/time.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "decode/groups.h"

namespace solmara::decode {

namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

year_month_day dateOf(const DateTime& time) {
    return year_month_day{std::chrono::year{time.year},
                          std::chrono::month{static_cast<unsigned>(time.month)},
                          std::chrono::day{static_cast<unsigned>(time.day)}};
}

DateTime withDate(year_month_day date, int hour, int minute) {
    return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())), hour, minute};
}

}  // namespace

bool isValid(const DateTime& time) {
    // Range checks first: std::chrono keeps months and days in a byte, so
    // 257 would wrap to a real month.
    if (time.year < 1 || time.year > 9999 || time.month < 1 || time.month > 12 || time.day < 1 ||
        time.day > 31 || time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59) {
        return false;
    }
    return dateOf(time).ok();
}

std::string formatTime(const DateTime& time) {
    std::string text;
    assignTime(time, text);
    return text;
}

void assignTime(const DateTime& time, std::string& out) {
    // Written digit by digit into room the string keeps: this runs for every
    // message of a conversion, and the text is too long to be held without
    // an allocation of its own.
    char text[] = "0000-00-00T00:00Z";
    const auto put = [&](std::size_t at, int value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10) text[at + i] = char('0' + value % 10);
    };
    put(0, time.year, 4);
    put(5, time.month, 2);
    put(8, time.day, 2);
    put(11, time.hour, 2);
    put(14, time.minute, 2);
    out.assign(text, sizeof text - 1);
}

long long minutesSinceEpoch(const DateTime& time) {
    const long long days = sys_days(dateOf(time)).time_since_epoch().count();
    return days * 1440 + time.hour * 60 + time.minute;
}

DateTime plusMinutes(const DateTime& time, long long minutes) {
    const long long total = minutesSinceEpoch(time) + minutes;
    long long day = total / 1440;
    long long rest = total % 1440;
    if (rest < 0) {
        rest += 1440;
        --day;
    }
    const year_month_day date{sys_days{days{day}}};
    return withDate(date, static_cast<int>(rest / 60), static_cast<int>(rest % 60));
}

std::optional<DateTime> placeDay(int day, int hour, int minute, const DateTime& reference,
                                 bool hour24) {
    const bool endOfDay = hour24 && hour == 24 && minute == 0;
    if (!isValid(reference) || day < 1 || day > 31 || minute < 0 || minute > 59 || hour < 0 ||
        (hour > 23 && !endOfDay)) {
        return std::nullopt;
    }
    // The reference's own day is nearest of all, and most groups name it.
    if (day == reference.day && !endOfDay)
        return DateTime{reference.year, reference.month, reference.day, hour, minute};
    const sys_days from{dateOf(reference)};
    const std::chrono::year_month around{dateOf(reference).year(), dateOf(reference).month()};
    // Every month has days 1 to 28 and no two months in a row lack a 29th,
    // 30th or 31st, so the nearest date lies within a month of the
    // reference's; two on each side are looked at to be safe.
    std::optional<sys_days> best;
    for (int offset = -2; offset <= 2; ++offset) {
        const std::chrono::year_month month = around + std::chrono::months{offset};
        const year_month_day candidate{month.year(), month.month(),
                                       std::chrono::day{static_cast<unsigned>(day)}};
        if (!candidate.ok()) continue;
        const sys_days at{candidate};
        if (!best || std::abs((at - from).count()) < std::abs((*best - from).count())) {
            best = at;  // ascending order: on a tie the earlier one stays
        }
    }
    if (!best) return std::nullopt;
    const sys_days date = endOfDay ? *best + days{1} : *best;
    const DateTime placed = withDate(year_month_day{date}, endOfDay ? 0 : hour, minute);
    if (!isValid(placed)) return std::nullopt;
    return placed;
}

std::optional<DateTime> leadingStamp(std::string_view line) {
    std::size_t pos = 0;
    while (pos < line.size() && isBlank(line[pos])) ++pos;
    const std::string_view digits = line.substr(pos, 12);
    if (digits.size() != 12 || !allDigits(digits)) return std::nullopt;
    if (pos + 12 < line.size() && isDigit(line[pos + 12])) return std::nullopt;
    const DateTime stamp{digitsValue(digits.substr(0, 4)), digitsValue(digits.substr(4, 2)),
                         digitsValue(digits.substr(6, 2)), digitsValue(digits.substr(8, 2)),
                         digitsValue(digits.substr(10, 2))};
    if (!isValid(stamp)) return std::nullopt;
    return stamp;
}

}  // namespace solmara::decode
