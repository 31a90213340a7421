#include "decode/columns.h"

#include <charconv>
#include <cmath>
#include <variant>

namespace solmara::decode {

namespace {

using Member = std::variant<std::string Columns::*, std::optional<double> Columns::*,
                            std::optional<bool> Columns::*>;

// In the order of kColumnNames.
constexpr std::array<Member, kColumnCount> kMembers = {
    &Columns::prefixo,
    &Columns::tipo,
    &Columns::localidade,
    &Columns::emissao,
    &Columns::validade_inicio,
    &Columns::validade_fim,
    &Columns::mensagem,
    &Columns::vento_direcao_graus,
    &Columns::vento_velocidade_kt,
    &Columns::rajada_kt,
    &Columns::visibilidade_m,
    &Columns::tempo_presente,
    &Columns::nuvens,
    &Columns::teto_pes,
    &Columns::temperatura_c,
    &Columns::ponto_orvalho_c,
    &Columns::umidade_relativa_pct,
    &Columns::qnh_hpa,
    &Columns::categoria_voo,
    &Columns::vento_variavel,
    &Columns::vento_setor_de_graus,
    &Columns::vento_setor_ate_graus,
    &Columns::vento_mais_de,
    &Columns::visibilidade_minima_m,
    &Columns::visibilidade_minima_direcao,
    &Columns::cavok,
    &Columns::rvr,
    &Columns::rvr_min_m,
    &Columns::tempo_recente,
    &Columns::cortante_vento,
    &Columns::camada1_cobertura,
    &Columns::camada1_base_pes,
    &Columns::camada1_tipo,
    &Columns::camada2_cobertura,
    &Columns::camada2_base_pes,
    &Columns::camada2_tipo,
    &Columns::camada3_cobertura,
    &Columns::camada3_base_pes,
    &Columns::camada3_tipo,
    &Columns::camada4_cobertura,
    &Columns::camada4_base_pes,
    &Columns::camada4_tipo,
    &Columns::vv_pes,
    &Columns::tendencia,
    &Columns::observacoes,
    &Columns::automatica,
    &Columns::correcao,
    &Columns::nil,
    &Columns::condicao_visual,
    &Columns::nao_decodificado,
};

}  // namespace

std::string formatNumber(double value) {
    if (!std::isfinite(value)) return {};
    // Whole numbers, most of a report's, skip the general conversion, which
    // costs more than the rest of a record.
    if (value == std::trunc(value) && std::abs(value) < 1e15) {
        if (value == 0) return "0";
        char digits[24];
        const auto [end, error] =
            std::to_chars(digits, digits + sizeof digits, static_cast<long long>(value));
        if (error == std::errc{}) return std::string(digits, end);
    }
    char text[400];  // the largest double has 309 integer digits
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    if (error != std::errc{}) return {};
    std::string out(text, end);
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
    if (out == "-0") out = "0";
    return out;
}

std::string_view textColumn(const Columns& columns, std::size_t column) {
    return columns.*std::get<std::string Columns::*>(kMembers.at(column));
}

std::optional<double> numberColumn(const Columns& columns, std::size_t column) {
    return columns.*std::get<std::optional<double> Columns::*>(kMembers.at(column));
}

std::optional<bool> booleanColumn(const Columns& columns, std::size_t column) {
    return columns.*std::get<std::optional<bool> Columns::*>(kMembers.at(column));
}

ColumnKind columnKind(std::size_t column) {
    switch (kMembers.at(column).index()) {
        case 0:
            return ColumnKind::Text;
        case 1:
            return ColumnKind::Number;
        default:
            return ColumnKind::Boolean;
    }
}

bool isNumberColumn(std::size_t column) {
    return columnKind(column) == ColumnKind::Number;
}

std::string columnText(const Columns& columns, std::size_t column) {
    struct Text {
        const Columns& columns;
        std::string operator()(std::string Columns::*member) const { return columns.*member; }
        std::string operator()(std::optional<double> Columns::*member) const {
            const std::optional<double>& value = columns.*member;
            return value ? formatNumber(*value) : std::string();
        }
        std::string operator()(std::optional<bool> Columns::*member) const {
            const std::optional<bool>& value = columns.*member;
            return value ? (*value ? "true" : "false") : std::string();
        }
    };
    return std::visit(Text{columns}, kMembers.at(column));
}

}  // namespace solmara::decode
