#pragma once
// Hours on the charts' time axis: whole UTC hours counted from 1970, and
// their text as the charts write it. A plain number, not a decode::DateTime
// or a std::chrono time point, because the axis does arithmetic on it (ticks,
// bins, gaps of an hour) and its points are keys of maps and vectors; it is
// made from a decode::DateTime and turned back into one here, with
// std::chrono's calendar.

#include <cstdint>
#include <string>

#include "decode/time.h"

namespace solmara::chart {

// Whole hours since 1970-01-01T00Z (negative before it); the minutes of
// `time` are dropped. Precondition: decode::isValid(time).
std::int64_t hourNumber(const decode::DateTime& time);
// Minutes since 1970-01-01T00Z. Precondition: decode::isValid(time).
std::int64_t minuteNumber(const decode::DateTime& time);
// The civil time of an hour number, minute 0.
decode::DateTime civilHour(std::int64_t hour);

// "jan", "fev", ..., "dez" for months 1 to 12; empty otherwise.
const char* monthAbbreviation(int month);
// "DD/MM/AAAA HHh", the way the summaries and titles write an hour.
std::string hourText(std::int64_t hour);
// "DD/MM/AAAA".
std::string dateText(std::int64_t hour);

}  // namespace solmara::chart
