// Messages as records: RFC 4180 rows, JSON objects, and valid UTF-8 whatever
// bytes came in.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "decode/message.h"
#include "decode/records.h"
#include "tests/support/decode_line.h"

using solmara::decode::appendCsvHeader;
using solmara::decode::appendCsvRow;
using solmara::decode::appendJsonLine;
using solmara::decode::appendValidUtf8;
using solmara::decode::Columns;
using solmara::decode::DateTime;
using testing_support::decodeLine;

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
        // Past the last whole word of eight bytes.
        {"a comma as the ninth byte", "AIREP XY,", "\"AIREP XY,\""},
        {"a quote as the last of fifteen", "AIREP ABCDEFGH\"", "\"AIREP ABCDEFGH\"\"\""},
        {"invalid UTF-8 as the last of twelve", "AIREP ABCDE\xE3", "AIREP ABCDE" + kFffd},
        {"sixteen plain bytes", "AIREP ABCDEFGHIJ", "AIREP ABCDEFGHIJ"},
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

TEST(Records, ALineLongerThanTheBoundIsNotDecodedAndItsMessageStreams) {
    using solmara::decode::Format;
    using solmara::decode::kMaxDecodedLine;
    using solmara::decode::RecordStream;
    const std::string head = "METAR SBGR 011200Z 33005KT CAVOK 27/18 Q1015 RMK ";
    // At the bound a line is read into columns; one byte more and it is not.
    const auto padded = [&](std::size_t size) {
        return head + std::string(size - head.size(), 'X');
    };
    {
        RecordStream stream(Format::Csv, DateTime{2015, 3, 1, 0, 0}, false);
        std::string out;
        stream.feed(padded(kMaxDecodedLine) + "\n", out);
        EXPECT_TRUE(out.starts_with(",METAR,SBGR,2015-03-01T12:00Z,")) << out.substr(0, 80);
    }
    // Past the bound: a quote, a comma, a character cut between two pieces
    // and, at the very end, one that never ends, so each escape and the
    // carried bytes are seen wherever the text is cut.
    std::string text = padded(kMaxDecodedLine - 20) + "\"a,b\" \xE2\x82\xAC ç\\\t" +
                       std::string(40, 'Y') + "\xE2\x82";
    const std::string line = text;
    text += "\nMETAR SBGL 011200Z 18010KT 9999 FEW020 30/20 Q1012=\n";
    Columns columns;
    columns.mensagem = line;
    std::string wantCsv, wantJson;
    appendCsvRow(columns, wantCsv);  // quoted: it holds a comma and quotes
    appendJsonLine(columns, wantJson);
    ASSERT_EQ(wantCsv.substr(0, 7), ",,,,,,\"");

    const std::size_t euro = line.find('\xE2');
    std::vector<std::size_t> cuts = {
        0, 1, head.size(), line.size() - 1, line.size(), line.size() + 1, text.size() - 1};
    for (std::size_t at = kMaxDecodedLine - 22; at < kMaxDecodedLine + 2; ++at) cuts.push_back(at);
    for (std::size_t at = euro; at < euro + 4; ++at) cuts.push_back(at);
    for (const Format format : {Format::Csv, Format::JsonLines, Format::Text}) {
        for (const std::size_t cut : cuts) {
            SCOPED_TRACE(std::to_string(static_cast<int>(format)) + " cut at " +
                         std::to_string(cut));
            int heard = 0;
            RecordStream stream(format, DateTime{2015, 3, 1, 0, 0}, false,
                                [&](const solmara::decode::Decoded&) { ++heard; });
            std::string out;
            stream.feed(std::string_view(text).substr(0, cut), out);
            // What a window takes back, taken back midway through the line.
            const RecordStream::State state = stream.state();
            const std::size_t kept = out.size();
            stream.feed("METAR SBBR 011200Z 00000KT CAVOK 30/10 Q1010=\nZZZ", out);
            out.resize(kept);
            stream.restore(state);
            heard = 0;
            stream.feed(std::string_view(text).substr(cut), out);
            const std::string first = out.substr(0, out.find('\n') + 1);
            switch (format) {
                case Format::Csv:
                    EXPECT_EQ(first, wantCsv);
                    break;
                case Format::JsonLines:
                    EXPECT_EQ(first, wantJson);
                    break;
                default:
                    EXPECT_EQ(first, line + "\n");
                    break;
            }
            EXPECT_NE(out.find("SBGL", first.size()), std::string::npos);
            EXPECT_EQ(heard, 1) << "only the message after it is decoded";
        }
    }
}
