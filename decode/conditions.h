#pragma once
// What a report's or a forecast's values say of the conditions: the flight
// category, the visual condition by Brazil's minima and the relative
// humidity, the same rules for METAR, TAF and SYNOP.

#include <optional>
#include <string>

namespace solmara::decode {

// The flight category from the prevailing visibility (metres) and the
// ceiling (feet; nullopt when there is none, which limits nothing):
//   LIFR  ceiling below 500 or visibility below 1 SM;
//   IFR   ceiling below 1,000 or visibility below 3 SM;
//   MVFR  ceiling at most 3,000 or visibility at most 5 SM;
//   VFR   otherwise.
// A missing visibility decides nothing: the ceiling alone then gives the
// category, unless it would be VFR, which needs a visibility; the result is
// then empty. `ceilingHeightUnknown` (a BKN, OVC or VV layer without its
// height, see Ceiling) means the ceiling may be lower than `ceilingFeet`:
// only LIFR can then be told (from the visibility or the known ceiling), and
// anything else is empty.
std::string flightCategory(std::optional<double> visibilityMetres,
                           std::optional<double> ceilingFeet, bool ceilingHeightUnknown = false);

// The visual condition at an aerodrome by Brazil's minima for VFR flight,
// from the same inputs as flightCategory:
//   IMC  ceiling below 1,500 ft or visibility below 5,000 m;
//   VMC  otherwise (no ceiling limits nothing).
// CAVOK is given as a visibility of 10,000 m and no ceiling, so it is VMC. A
// missing visibility gives "" unless the ceiling is below 1,500 ft (IMC).
// With `ceilingHeightUnknown` only IMC can be told; else the result is "".
std::string visualCondition(std::optional<double> visibilityMetres,
                            std::optional<double> ceilingFeet, bool ceilingHeightUnknown = false);

// Relative humidity in percent over water from temperature and dew point in
// degrees Celsius, with the saturation vapour pressure
// e(T) = 6.112 exp(17.67 T / (T + 243.5)) hPa, not rounded.
double relativeHumidity(double temperature, double dewPoint);

}  // namespace solmara::decode
