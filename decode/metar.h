#pragma once
// The body of a METAR or SPECI read into its columns.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "decode/columns.h"

namespace solmara::decode {

// Metres in a statute mile.
inline constexpr double kMetresPerMile = 1609.344;

// Reads the groups of a METAR or SPECI after its issue time (after its
// location when the time is missing), the final "=" already gone, into the
// report columns of `out` (vento_direcao_graus to nao_decodificado); the
// other columns are left alone.
//
// Only the body is read: it ends at RMK or at the first trend group (NOSIG,
// BECMG, TEMPO, FM followed by digits). A body with a NIL group leaves every
// report column empty. The first group of each kind gives the value (the
// prevailing visibility is the first visibility group); a group that repeats a
// value already read, or that matches no rule, goes to nao_decodificado.
// Groups that are understood without a column: AUTO, COR, groups of slashes,
// runway visual range and runway state, variable wind sectors, minimum
// visibility with its direction, recent weather, wind shear.
void decodeReport(std::span<const std::string_view> groups, Columns& out);

// The flight category from the prevailing visibility (metres) and the
// ceiling (feet; nullopt when there is none, which limits nothing):
//   LIFR  ceiling below 500 or visibility below 1 SM;
//   IFR   ceiling below 1,000 or visibility below 3 SM;
//   MVFR  ceiling at most 3,000 or visibility at most 5 SM;
//   VFR   otherwise.
// A missing visibility decides nothing: the ceiling alone then gives the
// category, unless it would be VFR, which needs a visibility; the result is
// then empty.
std::string flightCategory(std::optional<double> visibilityMetres,
                           std::optional<double> ceilingFeet);

// The visual condition from the prevailing visibility (metres) and the
// ceiling (feet; nullopt when there is none): VMC when the ceiling is at
// least 1,500 ft (or there is none) and the visibility at least 5,000 m, IMC
// when either is below, as Brazil's minima for VFR flight at an aerodrome
// set them. Without a visibility the result is empty, unless the ceiling is
// below 1,500 ft (IMC).
std::string visualCondition(std::optional<double> visibilityMetres,
                            std::optional<double> ceilingFeet);

// Relative humidity in percent over water from temperature and dew point in
// degrees Celsius, with the saturation vapour pressure
// e(T) = 6.112 exp(17.67 T / (T + 243.5)) hPa, not rounded.
double relativeHumidity(double temperature, double dewPoint);

}  // namespace solmara::decode
