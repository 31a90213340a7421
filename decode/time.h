#pragma once
// Times in messages: a civil date and time in UTC, how a day-of-month group
// is placed in time, and the service's stamp.

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace solmara::decode {

// A civil date and time in UTC, to the minute. The comparison goes field by
// field, which for valid values is chronological order, so a caller can keep
// the latest time placed so far with std::max. Plain fields rather than a
// std::chrono time point, because a message gives them as fields (a day of
// the month, an hour, a minute) that are checked and placed before they make
// a date, and the tables write them back as fields; the arithmetic on them
// goes through std::chrono's calendar (time.cpp).
struct DateTime {
    int year = 0;    // 1 to 9999
    int month = 0;   // 1 to 12
    int day = 0;     // 1 to the month's length
    int hour = 0;    // 0 to 23
    int minute = 0;  // 0 to 59

    friend auto operator<=>(const DateTime&, const DateTime&) = default;
};

// True when the fields lie in the ranges above and the date exists in the
// Gregorian calendar (2016-02-29 does, 2015-02-29 and 1900-02-29 do not).
bool isValid(const DateTime& time);

// "AAAA-MM-DDThh:mmZ", every field zero-padded. Precondition: isValid(time).
std::string formatTime(const DateTime& time);
// The same text into `out`, which keeps its room.
void assignTime(const DateTime& time, std::string& out);

// Places a day-of-month group (day `day`, hour `hour`, minute `minute`) in
// time against `reference`: the day goes on the date with that day of the
// month nearest, in whole days, to the reference's date; a tie goes to the
// earlier date. So 31 against 2015-03-01 is 2015-01-31 (29 days before, where
// 2015-03-31 is 30 after) and 28 against 2015-03-01 is 2015-02-28.
//
// `day` is 1 to 31, `hour` 0 to 23 and `minute` 0 to 59; when `hour24` is set,
// hour 24 with minute 0 is also taken and means 00:00 of the day after the
// placed date (a validity that ends with its day). Anything else, or a
// reference that is not valid, or a result outside the years 1 to 9999, gives
// nullopt.
std::optional<DateTime> placeDay(int day, int hour, int minute, const DateTime& reference,
                                 bool hour24 = false);

// Minutes from 1970-01-01T00:00Z to `time` (negative before it).
// Precondition: isValid(time).
long long minutesSinceEpoch(const DateTime& time);
// `time` moved by `minutes` (either sign). Precondition: isValid(time) and
// the result lies in the years 1 to 9999.
DateTime plusMinutes(const DateTime& time, long long minutes);

// The service's stamp "AAAAMMDDhhmm" at the start of `line`: twelve digits
// after any leading blanks (bytes 0 to 32), not followed by a thirteenth digit,
// naming a valid DateTime. Nullopt otherwise.
std::optional<DateTime> leadingStamp(std::string_view line);

}  // namespace solmara::decode
