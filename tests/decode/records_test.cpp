// Messages as records: RFC 4180 rows, JSON objects, and valid UTF-8 whatever
// bytes came in.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "decode/message.h"
#include "decode/records.h"

using solmara::decode::appendCsvHeader;
using solmara::decode::appendCsvRow;
using solmara::decode::appendJsonLine;
using solmara::decode::appendValidUtf8;
using solmara::decode::Columns;
using solmara::decode::DateTime;
using solmara::decode::decodeLine;

namespace {

std::string valid(std::string_view bytes) {
    std::string out;
    appendValidUtf8(bytes, out);
    return out;
}

const std::string kFffd = "\xEF\xBF\xBD";

}  // namespace

TEST(Records, EachByteOutsideWellFormedUtf8BecomesOneReplacement) {
    const struct {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"ASCII", "METAR SBGR=", "METAR SBGR="},
        {"two, three and four bytes", "ç€😀", "ç€😀"},
        {"Latin-1 byte", "S\xE3o", "S" + kFffd + "o"},
        {"lone continuation",
         "a\x80"
         "b",
         "a" + kFffd + "b"},
        {"overlong slash", "\xC0\xAF", kFffd + kFffd},
        {"overlong three bytes", "\xE0\x80\xAF", kFffd + kFffd + kFffd},
        {"surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
        {"above U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
        {"cut at the end", "x\xE2\x82", "x" + kFffd + kFffd},
        {"NUL stays a byte", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(valid(c.in), c.out);
    }
}

TEST(Records, CsvQuotesOnlyWhatRfc4180Requires) {
    std::string header;
    appendCsvHeader(header);
    EXPECT_TRUE(header.starts_with("prefixo,tipo,localidade,emissao,")) << header;
    EXPECT_TRUE(
        header.ends_with(",categoria_voo,vento_variavel,vento_setor_de_graus,"
                         "vento_setor_ate_graus,vento_mais_de,visibilidade_minima_m,"
                         "visibilidade_minima_direcao,cavok,rvr,rvr_min_m,tempo_recente,"
                         "cortante_vento,camada1_cobertura,camada1_base_pes,camada1_tipo,"
                         "camada2_cobertura,camada2_base_pes,camada2_tipo,"
                         "camada3_cobertura,camada3_base_pes,camada3_tipo,"
                         "camada4_cobertura,camada4_base_pes,camada4_tipo,vv_pes,"
                         "tendencia,observacoes,automatica,correcao,nil,condicao_visual,"
                         "nao_decodificado\n"))
        << header;

    const struct {
        const char* name;
        std::string mensagem;
        std::string field;
    } cases[] = {
        {"plain", "AIREP X", "AIREP X"},
        {"a comma", "A,B", "\"A,B\""},
        {"a quote", "say \"hi\"", "\"say \"\"hi\"\"\""},
        {"a line end", "A\rB", "\"A\rB\""},
        {"invalid UTF-8 and a comma", "\xE3,", "\"" + kFffd + ",\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Columns columns;
        columns.mensagem = c.mensagem;
        std::string row;
        appendCsvRow(columns, row);
        // Six empty columns before mensagem, 43 after it.
        EXPECT_EQ(row, ",,,,,," + c.field + std::string(43, ',') + "\n");
    }
}

TEST(Records, JsonLinesHaveEveryKeyInOrderNumbersBareAndMissingAsNull) {
    const std::string line = "METAR SBGR 011200Z 33005KT CAVOK 27/18 Q1015=";
    std::string json;
    appendJsonLine(decodeLine(line, DateTime{2015, 3, 1, 12, 0}), json);
    EXPECT_EQ(json,
              "{\"prefixo\":null,\"tipo\":\"METAR\",\"localidade\":\"SBGR\","
              "\"emissao\":\"2015-03-01T12:00Z\",\"validade_inicio\":null,\"validade_fim\":null,"
              "\"mensagem\":\"" +
                  line +
                  "\",\"vento_direcao_graus\":330,"
                  "\"vento_velocidade_kt\":5,\"rajada_kt\":null,\"visibilidade_m\":10000,"
                  "\"tempo_presente\":null,\"nuvens\":null,\"teto_pes\":null,\"temperatura_c\":27,"
                  "\"ponto_orvalho_c\":18,\"umidade_relativa_pct\":57.8,\"qnh_hpa\":1015,"
                  "\"categoria_voo\":\"VFR\",\"vento_variavel\":false,"
                  "\"vento_setor_de_graus\":null,\"vento_setor_ate_graus\":null,"
                  "\"vento_mais_de\":false,\"visibilidade_minima_m\":null,"
                  "\"visibilidade_minima_direcao\":null,\"cavok\":true,\"rvr\":null,"
                  "\"rvr_min_m\":null,\"tempo_recente\":null,\"cortante_vento\":null,"
                  "\"camada1_cobertura\":null,\"camada1_base_pes\":null,\"camada1_tipo\":null,"
                  "\"camada2_cobertura\":null,\"camada2_base_pes\":null,\"camada2_tipo\":null,"
                  "\"camada3_cobertura\":null,\"camada3_base_pes\":null,\"camada3_tipo\":null,"
                  "\"camada4_cobertura\":null,\"camada4_base_pes\":null,\"camada4_tipo\":null,"
                  "\"vv_pes\":null,\"tendencia\":null,\"observacoes\":null,"
                  "\"automatica\":false,\"correcao\":false,\"nil\":false,"
                  "\"condicao_visual\":\"VMC\",\"nao_decodificado\":null}\n");

    // What JSON must escape, and bytes that are not UTF-8.
    Columns odd;
    odd.mensagem = std::string("a\"b\\c\x01\x1f\t\x7f\xFF", 10);
    std::string escaped;
    appendJsonLine(odd, escaped);
    EXPECT_NE(escaped.find("\"mensagem\":\"a\\\"b\\\\c\\u0001\\u001f\\t\\u007f" + kFffd + "\""),
              std::string::npos)
        << escaped;
    // An empty message is still a string: it is the line itself.
    Columns empty;
    std::string blank;
    appendJsonLine(empty, blank);
    EXPECT_NE(blank.find("\"mensagem\":\"\""), std::string::npos) << blank;
}

TEST(Records, AStreamGivesTheSameRecordsWhereverItsTextIsCut) {
    // Two messages, an empty line between them, the reference rolling from
    // the year's end into the next.
    const std::string text =
        "METAR SBGR 312300Z 33005KT CAVOK 27/18 Q1015=\n\nMETAR SBGR 010000Z 34006KT 9999 "
        "BKN008 26/18 Q1014=\n";
    const auto records = [&](std::size_t cut) {
        solmara::decode::RecordStream stream(solmara::decode::Format::Csv,
                                             DateTime{2015, 12, 31, 0, 0}, true);
        std::string out = stream.header();
        stream.feed(std::string_view(text).substr(0, cut), out);
        stream.feed(std::string_view(text).substr(cut), out);
        return out;
    };
    const std::string whole = records(text.size());
    EXPECT_NE(whole.find("\n,METAR,SBGR,2015-12-31T23:00Z,"), std::string::npos) << whole;
    EXPECT_NE(whole.find("\n,METAR,SBGR,2016-01-01T00:00Z,"), std::string::npos) << whole;
    EXPECT_EQ(std::count(whole.begin(), whole.end(), '\n'), 3);  // the header and two rows
    for (std::size_t cut = 0; cut < text.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(records(cut), whole);
    }
}

TEST(Records, APeriodKeepsItsMessagesAndCountsTheRest) {
    // Stamped lines are placed by the stamp, others by their issue time; a
    // line of no known kind is written whatever its stamp.
    const std::string text =
        "201503010900 - METAR SBGR 010900Z 33005KT CAVOK 27/18 Q1015=\n"
        "201503011000 - METAR SBGR 010000Z 33005KT CAVOK 27/18 Q1015=\n"
        "METAR SBGR 011100Z 33005KT CAVOK 27/18 Q1015=\n"
        "METAR SBGR 011200Z 33005KT CAVOK 27/18 Q1015=\n"
        "201503010800 - NADA\n"
        "33005KT CAVOK\n";
    solmara::decode::RecordStream stream(solmara::decode::Format::Text, DateTime{2015, 3, 1, 10, 0},
                                         true);
    stream.setPeriod(DateTime{2015, 3, 1, 10, 0}, DateTime{2015, 3, 1, 11, 59});
    std::string out;
    stream.feed(text, out);
    EXPECT_EQ(out,
              "201503011000 - METAR SBGR 010000Z 33005KT CAVOK 27/18 Q1015=\n"
              "METAR SBGR 011100Z 33005KT CAVOK 27/18 Q1015=\n"
              "201503010800 - NADA\n"
              "33005KT CAVOK\n");
    EXPECT_EQ(stream.counts().messages, 6u);
    EXPECT_EQ(stream.counts().outside, 2u);
    EXPECT_EQ(stream.counts().unrecognised, 2u);
}
