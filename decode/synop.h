#pragma once
// Surface synoptic reports from land stations (SYNOP, FM 12) read into the
// columns of the `synop` table: one row per station report.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "decode/table_row.h"
#include "decode/time.h"

namespace solmara::decode {

// One station report. The members are named as the table's columns; an
// empty string or nullopt is a missing value. Code figures stay figures
// (written as integers: 02 is 2); measured values are in the units their
// names say, the wind speed in the unit vento_unidade gives.
struct SynopReport {
    std::string prefixo;                 // the text before AAXX, trimmed
    std::string estacao;                 // IIiii
    std::string observacao;              // YYGG placed, "AAAA-MM-DDThh:00Z"
    std::string vento_unidade;           // "KT" or "MPS", from iw
    std::optional<bool> vento_estimado;  // true for iw 0 and 3

    // Section 1.
    std::optional<int> nuvens_total_oitavos;  // N; 9 is a sky obscured
    std::optional<double> vento_direcao_graus;
    std::optional<double> vento_velocidade;
    std::optional<double> visibilidade_m;    // VV, code table 4377, lower bound
    std::optional<double> base_nuvem_baixa;  // h, code table 1600, lower bound in metres
    std::optional<double> temperatura_c;
    std::optional<double> ponto_orvalho_c;
    std::optional<double> umidade_relativa_pct;
    std::optional<double> pressao_estacao_hpa;
    std::optional<double> pressao_mar_hpa;
    std::string geopotencial;  // a3hhh's four figures as given ("8576")
    std::optional<int> tendencia_caracteristica;
    std::optional<double> tendencia_hpa;
    std::optional<double> precipitacao_mm;
    std::optional<double> precipitacao_periodo_h;
    std::optional<int> tempo_presente;
    std::optional<int> tempo_passado1;
    std::optional<int> tempo_passado2;
    std::optional<int> nuvens_baixas_oitavos;
    std::optional<int> nuvem_baixa;
    std::optional<int> nuvem_media;
    std::optional<int> nuvem_alta;

    // Section 3.
    std::optional<double> temp_max_c;
    std::optional<double> temp_min_c;
    std::optional<double> precipitacao_24h_mm;
    std::optional<double> insolacao_h;

    std::string secoes_outras;     // sections 222, 444 and 555 as text
    std::string nao_decodificado;  // groups of sections 0, 1 and 3 not read
};

// The `synop` table's columns, the members above in their order.
inline constexpr std::array<std::string_view, 33> kSynopColumns = {
    "prefixo",
    "estacao",
    "observacao",
    "vento_unidade",
    "vento_estimado",
    "nuvens_total_oitavos",
    "vento_direcao_graus",
    "vento_velocidade",
    "visibilidade_m",
    "base_nuvem_baixa",
    "temperatura_c",
    "ponto_orvalho_c",
    "umidade_relativa_pct",
    "pressao_estacao_hpa",
    "pressao_mar_hpa",
    "geopotencial",
    "tendencia_caracteristica",
    "tendencia_hpa",
    "precipitacao_mm",
    "precipitacao_periodo_h",
    "tempo_presente",
    "tempo_passado1",
    "tempo_passado2",
    "nuvens_baixas_oitavos",
    "nuvem_baixa",
    "nuvem_media",
    "nuvem_alta",
    "temp_max_c",
    "temp_min_c",
    "precipitacao_24h_mm",
    "insolacao_h",
    "secoes_outras",
    "nao_decodificado",
};

// The report as a row of the `synop` table: kSynopColumns, in order.
Row synopRow(const SynopReport& report);

// Reads one station's report: `groups` from its station number IIiii on,
// the final "=" already gone; `dayHour` is the YYGGiw group of its bulletin
// (the latest AAXX line), placed in time by placeDay against `reference`.
//
// NIL anywhere after the station number makes a NIL report: only prefixo,
// estacao, observacao and vento_unidade are filled. Otherwise section 1 is
// read by position for iRixhVV, Nddff and 00fff (after ff 99; a 222 group in
// their place is theirs, not section 2's), and then by
// indicator figure: 1snTTT, 2snTdTdTd or 29UUU, 3PPPP, 4PPPP or 4a3hhh (a3 of
// 1, 2, 5, 7 or 8), 5appp, 6RRRtR, 7wwW1W2, 8NhCLCMCH, each at most once and
// in rising order of indicator. Section 3 (after 333) gives 1snTxTxTx and
// 2snTnTnTn before any group of a higher indicator, 55SSS with SSS up to 240,
// 7R24R24R24R24, and 6RRRtR when iR (0 or 2) says precipitation is reported
// there: its last 6-group, since those before it, after a 55 group, are
// radiation. Sections 2 (222Dsvs), 4 (444) and 5 (555) are kept as text.
//
// A group of sections 0, 1 and 3 goes to nao_decodificado when its value has
// no column (9GGgg, 3Ejjj, radiation, cloud layers, ...), when it is not
// five figures or slashes, when its indicator comes out of order, or when its
// code figures are out of range. A figure given as a slash leaves its column
// empty, as do code figures the tables reserve (VV 51 to 55, dd 37 to 98). A
// section-3 6-group is not read when section 1 gave the precipitation.
// Units: temperatures in tenths of a degree (sn 1 below zero), pressures in
// tenths of a hectopascal with the thousand restored when the figures read
// below 500 hPa, precipitation by code table 3590 (990 a trace, written 0,
// 991 to 999 are 0.1 to 0.9 mm), its period by code table 4019; iR 3 without
// a 6-group is 0 mm. The relative humidity is 29UUU's, or else computed from
// temperature and dew point as for a METAR, to a tenth.
SynopReport decodeSynopStation(std::string_view prefixo, std::string_view dayHour,
                               std::span<const std::string_view> groups, const DateTime& reference);

// Message lines in, station reports out. A line with AAXX YYGGiw IIiii
// (after any prefix) opens a bulletin and is its first report; a line that
// follows a SYNOP line and begins with a station number (five digits) is a
// further station of that bulletin and takes its prefixo and YYGGiw. Every
// other line gives nothing and closes the bulletin.
class SynopReader {
  public:
    // The report of `line`, placed against referenceFor(line, reference).
    std::optional<SynopReport> line(std::string_view line, const DateTime& reference);

    // What a caller may take back and restore.
    struct State {
        bool open = false;  // the previous line was a SYNOP line
        std::string prefixo;
        std::string dayHour;
        DateTime reference;
    };
    State state() const { return state_; }
    void restore(State s) { state_ = std::move(s); }

  private:
    State state_;
};

}  // namespace solmara::decode
