#pragma once
// The body of a METAR or SPECI read into its columns.

#include <span>
#include <string>
#include <string_view>

#include "decode/columns.h"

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

}  // namespace solmara::decode
