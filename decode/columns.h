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
    std::string categoria_voo;     // LIFR, IFR, MVFR or VFR
    std::string nao_decodificado;  // groups of the body not understood, blank-separated
};

// The column names in output order; columnText(c, i) is the value under
// kColumnNames[i].
inline constexpr std::array<std::string_view, 20> kColumnNames = {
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
    "nao_decodificado",
};
inline constexpr std::size_t kColumnCount = kColumnNames.size();

// A number as a column's text: the shortest decimal of the value rounded to
// six decimals, without trailing zeros or a trailing point ("12", "12.5",
// "-3", "0.4", "402.336"); minus zero is "0"; a value that is not finite is
// empty. Independent of the C locale, so a decimal comma never appears.
std::string formatNumber(double value);

// The value of column `column` (an index into kColumnNames) as text: strings
// as they are, numbers by formatNumber, a missing value empty. Precondition:
// column < kColumnCount.
std::string columnText(const Columns& columns, std::size_t column);

// Whether column `column` holds a number (else text). Precondition: column <
// kColumnCount.
bool isNumberColumn(std::size_t column);
// A number column's value. Precondition: column < kColumnCount and
// isNumberColumn(column).
std::optional<double> numberColumn(const Columns& columns, std::size_t column);
// A text column's value, without a copy. Precondition: column <
// kColumnCount and !isNumberColumn(column).
std::string_view textColumn(const Columns& columns, std::size_t column);

}  // namespace solmara::decode
