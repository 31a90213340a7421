#pragma once
// The columns a message is read into, their names and their text.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace solmara::decode {

// One message read into columns. The members are named as the columns are
// (the CSV header, the JSON keys), so a name means one thing everywhere. An
// empty string or nullopt is a missing value.
struct Columns {
    std::string prefixo;          // what came before the message's kind, trimmed
    std::string tipo;             // "METAR", "TAF", "SYNOP", ...; empty when not recognised
    std::string localidade;       // location indicator, station, call sign or centre
    std::string emissao;          // issue time, "AAAA-MM-DDThh:mmZ"
    std::string validade_inicio;  // validity, same form
    std::string validade_fim;
    std::string mensagem;  // the line as received, byte for byte

    // METAR and SPECI only, from the report's body.
    std::optional<double> vento_direcao_graus;  // true degrees; none for VRB
    std::optional<double> vento_velocidade_kt;
    std::optional<double> rajada_kt;
    std::optional<double> visibilidade_m;  // prevailing
    std::string tempo_presente;            // the groups, blank-separated
    std::string nuvens;                    // the groups, blank-separated
    std::optional<double> teto_pes;        // lowest BKN, OVC or VV layer
    std::optional<double> temperatura_c;
    std::optional<double> ponto_orvalho_c;
    std::optional<double> umidade_relativa_pct;
    std::optional<double> qnh_hpa;
    std::string categoria_voo;  // LIFR, IFR, MVFR or VFR
    // true for VRB, false for a direction; none for /// or without a wind
    std::optional<bool> vento_variavel;
    std::optional<double> vento_setor_de_graus;  // dddVddd
    std::optional<double> vento_setor_ate_graus;
    // the speed is a lower bound (P99KT); false for any other wind group
    std::optional<bool> vento_mais_de;
    std::optional<double> visibilidade_minima_m;
    std::string visibilidade_minima_direcao;  // N, NE, ...; empty when none is given
    std::optional<bool> cavok;
    std::string rvr;                  // the RVR groups as reported, blank-separated
    std::optional<double> rvr_min_m;  // the lowest of them, in metres
    std::string tempo_recente;        // the RE groups as reported
    std::string cortante_vento;       // the WS groups as reported
    // The first four cloud layers in report order: FEW, SCT, BKN, OVC or ///;
    // the base in feet; CB, TCU, /// or empty.
    std::string camada1_cobertura;
    std::optional<double> camada1_base_pes;
    std::string camada1_tipo;
    std::string camada2_cobertura;
    std::optional<double> camada2_base_pes;
    std::string camada2_tipo;
    std::string camada3_cobertura;
    std::optional<double> camada3_base_pes;
    std::string camada3_tipo;
    std::string camada4_cobertura;
    std::optional<double> camada4_base_pes;
    std::string camada4_tipo;
    std::optional<double> vv_pes;  // vertical visibility
    std::string tendencia;         // NOSIG, BECMG ... or TEMPO ... up to RMK
    std::string observacoes;       // what follows RMK
    // Always set on a METAR or SPECI, none on the other kinds.
    std::optional<bool> automatica;
    std::optional<bool> correcao;
    std::optional<bool> nil;
    std::string condicao_visual;   // VMC or IMC
    std::string nao_decodificado;  // groups of the body not understood, blank-separated
};

// The column names in output order; columnText(c, i) is the value under
// kColumnNames[i].
inline constexpr std::array<std::string_view, 50> kColumnNames = {
    "prefixo",
    "tipo",
    "localidade",
    "emissao",
    "validade_inicio",
    "validade_fim",
    "mensagem",
    "vento_direcao_graus",
    "vento_velocidade_kt",
    "rajada_kt",
    "visibilidade_m",
    "tempo_presente",
    "nuvens",
    "teto_pes",
    "temperatura_c",
    "ponto_orvalho_c",
    "umidade_relativa_pct",
    "qnh_hpa",
    "categoria_voo",
    "vento_variavel",
    "vento_setor_de_graus",
    "vento_setor_ate_graus",
    "vento_mais_de",
    "visibilidade_minima_m",
    "visibilidade_minima_direcao",
    "cavok",
    "rvr",
    "rvr_min_m",
    "tempo_recente",
    "cortante_vento",
    "camada1_cobertura",
    "camada1_base_pes",
    "camada1_tipo",
    "camada2_cobertura",
    "camada2_base_pes",
    "camada2_tipo",
    "camada3_cobertura",
    "camada3_base_pes",
    "camada3_tipo",
    "camada4_cobertura",
    "camada4_base_pes",
    "camada4_tipo",
    "vv_pes",
    "tendencia",
    "observacoes",
    "automatica",
    "correcao",
    "nil",
    "condicao_visual",
    "nao_decodificado",
};
inline constexpr std::size_t kColumnCount = kColumnNames.size();

// A number as a column's text: the shortest decimal of the value rounded to
// six decimals, without trailing zeros or a trailing point ("12", "12.5",
// "-3", "0.4", "402.336"); minus zero is "0"; a value that is not finite is
// empty. Independent of the C locale, so a decimal comma never appears.
std::string formatNumber(double value);

// The value of column `column` (an index into kColumnNames) as text: strings
// as they are, numbers by formatNumber, booleans "true" or "false", a missing
// value empty. Precondition: column < kColumnCount.
std::string columnText(const Columns& columns, std::size_t column);

// What a column holds. Precondition: column < kColumnCount.
enum class ColumnKind { Text, Number, Boolean };
ColumnKind columnKind(std::size_t column);
// Whether column `column` holds a number.
bool isNumberColumn(std::size_t column);
// A number column's value. Precondition: column < kColumnCount and
// isNumberColumn(column).
std::optional<double> numberColumn(const Columns& columns, std::size_t column);
// A boolean column's value. Precondition: column < kColumnCount and
// columnKind(column) == ColumnKind::Boolean.
std::optional<bool> booleanColumn(const Columns& columns, std::size_t column);
// A text column's value, without a copy. Precondition: column <
// kColumnCount and !isNumberColumn(column).
std::string_view textColumn(const Columns& columns, std::size_t column);

}  // namespace solmara::decode
