// Columns as text: the numbers' form and each column under its name.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "decode/columns.h"
#include "decode/report_groups.h"

using solmara::decode::Columns;
using solmara::decode::columnText;
using solmara::decode::formatNumber;
using solmara::decode::kColumnCount;
using solmara::decode::kColumnNames;
using solmara::decode::writeNumber;

// The CSV row writes its numbers in place (writeNumber), the other forms
// through formatNumber: both must give the same text.
TEST(FormatNumber, NoTrailingZeros) {
    constexpr double mile = solmara::decode::kMetresPerMile;
    struct Case {
        double value;
        std::string want;
    };
    const Case cases[] = {
        {12, "12"},
        {12.5, "12.5"},
        {-3, "-3"},
        {0.4, "0.4"},
        {0, "0"},
        {-0.0, "0"},
        {10000, "10000"},
        {1013.2, "1013.2"},
        {-0.5, "-0.5"},
        {-12.5, "-12.5"},
        {123456789012.5, "123456789012.5"},
        {1e14, "100000000000000"},
        {-1e14 - 2, "-100000000000002"},
        {0.1 + 0.2, "0.3"},
        {1.5 * mile, "2414.016"},
        {2.25 * mile, "3621.024"},
        {std::round(1013.2078 * 10) / 10, "1013.2"},
        {1e20, "100000000000000000000"},
        {std::numeric_limits<double>::quiet_NaN(), ""},
        {std::numeric_limits<double>::infinity(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(formatNumber(c.value), c.want);
        char room[400];
        EXPECT_EQ(std::string(room, writeNumber(c.value, room)), c.want);
    }
}

TEST(ColumnText, EachValueUnderItsName) {
    Columns c;
    c.prefixo = "p";
    c.tipo = "METAR";
    c.localidade = "SBGR";
    c.emissao = "e";
    c.validade_inicio = "vi";
    c.validade_fim = "vf";
    c.mensagem = "m";
    c.vento_direcao_graus = 330;
    c.vento_velocidade_kt = 5;
    c.rajada_kt = 15.6;
    c.visibilidade_m = 402.336;
    c.tempo_presente = "-RA";
    c.nuvens = "BKN008";
    c.teto_pes = 800;
    c.temperatura_c = -3;
    c.ponto_orvalho_c = -14;
    c.umidade_relativa_pct = 42.4;
    c.qnh_hpa = 1013.2;
    c.categoria_voo = "IFR";
    c.vento_variavel = false;
    c.vento_setor_de_graus = 300;
    c.vento_setor_ate_graus = 20;
    c.vento_mais_de = true;
    c.visibilidade_minima_m = 1200;
    c.visibilidade_minima_direcao = "SW";
    c.cavok = false;
    c.rvr = "R10/4500FT/N";
    c.rvr_min_m = 1371.6;
    c.tempo_recente = "RERA";
    c.cortante_vento = "WS R09L";
    c.camada1_cobertura = "BKN";
    c.camada1_base_pes = 800;
    c.camada1_tipo = "";
    c.camada2_cobertura = "///";
    c.camada2_tipo = "TCU";
    c.camada3_cobertura = "OVC";
    c.camada3_base_pes = 3000;
    c.camada4_cobertura = "SCT";
    c.camada4_base_pes = 4000;
    c.camada4_tipo = "CB";
    c.vv_pes = 200;
    c.tendencia = "TEMPO 3000";
    c.observacoes = "AO2";
    c.automatica = true;
    c.correcao = false;
    c.nil = false;
    c.condicao_visual = "IMC";
    c.nao_decodificado = "XYZ";
    const std::map<std::string_view, std::string> want = {
        {"prefixo", "p"},
        {"tipo", "METAR"},
        {"localidade", "SBGR"},
        {"emissao", "e"},
        {"validade_inicio", "vi"},
        {"validade_fim", "vf"},
        {"mensagem", "m"},
        {"vento_direcao_graus", "330"},
        {"vento_velocidade_kt", "5"},
        {"rajada_kt", "15.6"},
        {"visibilidade_m", "402.336"},
        {"tempo_presente", "-RA"},
        {"nuvens", "BKN008"},
        {"teto_pes", "800"},
        {"temperatura_c", "-3"},
        {"ponto_orvalho_c", "-14"},
        {"umidade_relativa_pct", "42.4"},
        {"qnh_hpa", "1013.2"},
        {"categoria_voo", "IFR"},
        {"vento_variavel", "false"},
        {"vento_setor_de_graus", "300"},
        {"vento_setor_ate_graus", "20"},
        {"vento_mais_de", "true"},
        {"visibilidade_minima_m", "1200"},
        {"visibilidade_minima_direcao", "SW"},
        {"cavok", "false"},
        {"rvr", "R10/4500FT/N"},
        {"rvr_min_m", "1371.6"},
        {"tempo_recente", "RERA"},
        {"cortante_vento", "WS R09L"},
        {"camada1_cobertura", "BKN"},
        {"camada1_base_pes", "800"},
        {"camada1_tipo", ""},
        {"camada2_cobertura", "///"},
        {"camada2_base_pes", ""},
        {"camada2_tipo", "TCU"},
        {"camada3_cobertura", "OVC"},
        {"camada3_base_pes", "3000"},
        {"camada3_tipo", ""},
        {"camada4_cobertura", "SCT"},
        {"camada4_base_pes", "4000"},
        {"camada4_tipo", "CB"},
        {"vv_pes", "200"},
        {"tendencia", "TEMPO 3000"},
        {"observacoes", "AO2"},
        {"automatica", "true"},
        {"correcao", "false"},
        {"nil", "false"},
        {"condicao_visual", "IMC"},
        {"nao_decodificado", "XYZ"},
    };
    ASSERT_EQ(want.size(), kColumnCount);
    for (std::size_t i = 0; i < kColumnCount; ++i) {
        SCOPED_TRACE(kColumnNames[i]);
        ASSERT_TRUE(want.count(kColumnNames[i]));
        EXPECT_EQ(columnText(c, i), want.at(kColumnNames[i]));
    }
    // Missing values are empty.
    for (std::size_t i = 0; i < kColumnCount; ++i) {
        SCOPED_TRACE(kColumnNames[i]);
        EXPECT_EQ(columnText(Columns{}, i), "");
    }
}
