// The stand-in's SYNOPs, SIGMETs and AIRMETs, normalised as the program
// normalises an answer, read with nothing left undecoded: what the demo
// shows is what the decoders understand.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "decode/sigmet.h"
#include "decode/synop.h"
#include "tests/support/whole_body.h"
#include "tools/demo-service/generator.h"

namespace solmara::demo {
namespace {

// The message lines of a month of `msg` for `local`, normalised.
std::vector<std::string> monthOf(const std::string& msg, const std::string& local,
                                 const std::string& cabecalho) {
    const Answer answer = answerQuery({{"msg", msg},
                                       {"local", local},
                                       {"data_ini", "2015020100"},
                                       {"data_fim", "2015022823"},
                                       {"cabecalho", cabecalho}},
                                      GeneratorOptions{});
    EXPECT_EQ(answer.status, 200) << answer.body;
    const std::string text = testing_support::normalise(answer.body);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(kSeparator, start)) != std::string::npos;
         start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

TEST(DecodedStandInTest, SynopsLeaveNothingUndecoded) {
    for (const char* cabecalho : {"nao", "sim"}) {
        decode::SynopReader reader;
        std::size_t reports = 0, withExtremes = 0;
        for (const std::string& line : monthOf("synop", "83378,82332", cabecalho)) {
            SCOPED_TRACE(line);
            const auto report = reader.line(line, {2015, 2, 1, 0, 0});
            ASSERT_TRUE(report);
            ++reports;
            EXPECT_EQ(report->nao_decodificado, "");
            EXPECT_EQ(report->secoes_outras, "");
            EXPECT_FALSE(report->observacao.empty());
            EXPECT_EQ(report->vento_unidade, "KT");
            EXPECT_TRUE(report->temperatura_c && report->ponto_orvalho_c &&
                        report->pressao_estacao_hpa && report->pressao_mar_hpa);
            EXPECT_EQ(report->precipitacao_mm, 0.0);  // iR 3
            if (report->temp_max_c || report->temp_min_c) ++withExtremes;
        }
        // Four a day at two stations for 28 days; the 00Z and 12Z ones
        // carry an extreme.
        EXPECT_EQ(reports, 4u * 2 * 28);
        EXPECT_EQ(withExtremes, 2u * 2 * 28);
    }
}

TEST(DecodedStandInTest, FirWarningsLeaveNothingUndecoded) {
    std::size_t warnings = 0;
    for (const char* msg : {"airmet", "sigmet", "furacao", "tempestade", "tornado"}) {
        for (const std::string& line : monthOf(msg, "SBAZ,SBBS,SBCW,SBRE,SBAO", "sim")) {
            SCOPED_TRACE(line);
            const auto warning = decode::decodeAreaWarning(line, {2015, 2, 1, 0, 0});
            ASSERT_TRUE(warning);
            ++warnings;
            EXPECT_EQ(warning->nao_decodificado, "");
            EXPECT_FALSE(warning->fenomeno.empty());
            EXPECT_EQ(warning->observado, "OBS");
            EXPECT_FALSE(warning->observado_em.empty());
            EXPECT_FALSE(warning->validade_inicio.empty());
            EXPECT_EQ(warning->polygon.size(), 4u) << "a triangle, closed";
            EXPECT_FALSE(warning->nivel_topo.empty());
            EXPECT_EQ(warning->intensidade, "NC");
        }
    }
    EXPECT_GT(warnings, 100u);
}

}  // namespace
}  // namespace solmara::demo
