#pragma once
// The body of a METAR or SPECI read into its columns.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "decode/columns.h"
#include "decode/report_groups.h"

namespace solmara::decode {

// Reads the groups of a METAR or SPECI after its issue time (after its
// location when the time is missing), the final "=" already gone, into the
// report columns of `out` (vento_direcao_graus to nao_decodificado); the
// other columns are left alone. `corrected`: a COR stood before the location.
//
// The groups are the body, then the trend from its first group (NOSIG,
// BECMG, TEMPO, FM followed by digits) to RMK, then the remarks after RMK;
// tendencia and observacoes get the last two as they stand, one blank between
// groups. The flags automatica, correcao (here or `corrected`), nil and
// cavok are always set. A body with a NIL group leaves every other report
// column empty. The first group of each kind gives the value (the
// prevailing visibility is the first visibility group, a second four-figure
// one the minimum visibility); a group that repeats a value already read, or
// that matches no rule, goes to nao_decodificado. Groups that are understood
// without a column of their own: groups of slashes, NSC, NCD, SKC, CLR,
// runway states, sea state, rainfall and colour states. The first four
// cloud layers (not VV) fill the camada columns; nuvens has them all.
void decodeReport(std::span<const std::string_view> groups, Columns& out, bool corrected = false);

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
