#pragma once
// The area warnings of a FIR (SIGMET and AIRMET) read into the columns of
// the `avisos-area` table, with the area's polygon when it is given as one.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decode/table_row.h"
#include "decode/time.h"

namespace solmara::decode {

// One SIGMET or AIRMET. The members are named as the table's columns; an
// empty string is a missing value. Texts "as written" are the message's
// groups joined by one blank.
struct AreaWarning {
    std::string prefixo;  // the text before the first location indicator, trimmed
    std::string fir;      // the FIR's indicator (of "CCCC <name> FIR"), else the first one
    std::string tipo;     // "SIGMET" or "AIRMET"
    std::string sequencia;
    std::string validade_inicio;  // "AAAA-MM-DDThh:mmZ"
    std::string validade_fim;
    std::string centro;        // the originating MWO, before "-"
    std::string fenomeno;      // as written
    std::string observado;     // "OBS" or "FCST"
    std::string observado_em;  // AT hhmmZ placed in time, "AAAA-MM-DDThh:mmZ"
    std::string area;          // as written
    std::string niveis;        // as written
    std::string nivel_base;    // SFC, FLnnn, nnnnFT or nnnnM
    std::string nivel_topo;
    std::string movimento;    // "MOV E 20KT", "STNR"
    std::string intensidade;  // INTSF, WKN or NC
    std::string cancela;      // the sequence a CNL message cancels
    std::string nao_decodificado;

    // The area as a polygon when it is "WI" and a list of positions: the
    // ring closed (its last position is its first) and counter-clockwise, as
    // RFC 7946 asks; empty for every other form of area.
    std::vector<LonLat> polygon;
};

// The `avisos-area` table's columns, the members above in their order (the
// polygon is no column: it is the GeoJSON feature's geometry).
inline constexpr std::array<std::string_view, 18> kAreaWarningColumns = {
    "prefixo",
    "fir",
    "tipo",
    "sequencia",
    "validade_inicio",
    "validade_fim",
    "centro",
    "fenomeno",
    "observado",
    "observado_em",
    "area",
    "niveis",
    "nivel_base",
    "nivel_topo",
    "movimento",
    "intensidade",
    "cancela",
    "nao_decodificado",
};

// The warning as a row of the `avisos-area` table: kAreaWarningColumns, in
// order.
Row areaWarningRow(const AreaWarning& warning);

// A position of a warning's area: "S0958" or "N54" (degrees and optional
// minutes, two figures each) and "W06929" or "E012" (three figures of
// degrees and two optional of minutes), minutes below 60. Nullopt for
// anything else; `latitude` says which of the two is read.
std::optional<double> readCoordinate(std::string_view group, bool latitude);

// Reads one line of the results text as a SIGMET or AIRMET; nullopt when it
// is neither: "CCCC SIGMET|AIRMET seq VALID ddhhmm/ddhhmm MWO-" after any
// prefix (the "-" may stand apart from the MWO, as Brazil's are sent).
//
// After the heading come, in the order ICAO Annex 3 gives them, the FIR
// ("CCCC <name> FIR", "FIR/UIR", "UIR" or "CTA"), and either "CNL SIGMET|
// AIRMET seq ddhhmm/ddhhmm" (a cancellation: cancela is its seq) or the
// phenomenon, up to OBS or FCST (when neither is given, up to the first word
// of an area), then "AT hhmmZ", then the area, the levels, the movement and
// the change in intensity, each recognised by its own words. A later FCST
// begins the forecast part (a forecast position or area at the end of the
// validity), which, like any word that belongs to no part, goes to
// nao_decodificado.
//
// Levels: "FL270/340" gives FL270 and FL340; a single level is both base
// and top; "TOP FL400" (also TOP ABV, TOP BLW) gives only a top, "ABV
// FL100" only a base and "BLW FL100" only a top; "SFC/FL100", "1000/5000FT"
// and "FL220-340" as their two ends.
//
// Times: the validity is placed by placeDay against referenceFor(line,
// reference); observado_em at the date that puts it nearest to the start of
// the validity (within 12 hours), or against the reference when there is
// no validity.
std::optional<AreaWarning> decodeAreaWarning(std::string_view line, const DateTime& reference);

}  // namespace solmara::decode
