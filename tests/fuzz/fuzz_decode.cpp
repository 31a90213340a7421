// Reading any bytes as a message line: no crash, no read past the line, and
// the columns that come from the line are taken from it: mensagem is the line
// itself, and prefixo and each group of the RVR, recent weather, wind shear,
// trend and remarks columns pieces of it. The flags are set on every METAR
// and SPECI and only there. Every column is also written as text, into the
// same Decoded line after line as the record stream does. The line is read
// as a TAF too, into every table's rows as CSV and as JSON Lines: a table's
// direct CSV rows are the bytes its RowWriter rows make, its hours stay
// within their bound, and each hour's range holds its prevailing category.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "decode/groups.h"
#include "decode/message.h"
#include "decode/tables.h"
#include "decode/taf.h"
#include "tests/support/decode_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly `size` bytes, so ASan sees a read past the line.
    const std::string owned(reinterpret_cast<const char*>(data), size);
    const std::string_view line(owned);
    // Day groups placed against a month's end, a year's end and a leap day.
    for (const solmara::decode::DateTime reference :
         {solmara::decode::DateTime{2015, 1, 31, 23, 59},
          {2015, 12, 31, 0, 0},
          {2016, 2, 29, 12, 0}}) {
        static solmara::decode::Decoded reused;
        solmara::decode::decode(line, reference, reused);
        const solmara::decode::Columns& columns = reused.columns;
        const solmara::decode::Columns fresh = testing_support::decodeLine(line, reference);
        for (std::size_t i = 0; i < solmara::decode::kColumnCount; ++i) {
            if (solmara::decode::columnText(columns, i) != solmara::decode::columnText(fresh, i))
                std::abort();
        }
        if (columns.mensagem != line) std::abort();
        if (line.find(columns.prefixo) == std::string_view::npos) std::abort();
        for (const std::string* groups :
             {&columns.rvr, &columns.tempo_recente, &columns.cortante_vento, &columns.tendencia,
              &columns.observacoes, &columns.nuvens}) {
            for (const std::string_view group : solmara::decode::splitGroups(*groups))
                if (line.find(group) == std::string_view::npos) std::abort();
        }
        const bool report = columns.tipo == "METAR" || columns.tipo == "SPECI";
        for (const auto* flag :
             {&columns.cavok, &columns.automatica, &columns.correcao, &columns.nil}) {
            if (flag->has_value() != report) std::abort();
        }
        namespace decode = solmara::decode;
        const decode::Taf taf = decode::decodeTaf(line, reused, reference);
        if (taf.isTaf != (columns.tipo == "TAF")) std::abort();
        const std::vector<decode::TafHour> hours = decode::tafHours(taf);
        if (hours.size() > static_cast<std::size_t>(decode::kMaxTafHours)) std::abort();
        for (const decode::TafHour& h : hours) {
            const int prevailing = decode::categoryRank(h.category);
            if (prevailing >= 0 && (decode::categoryRank(h.worstCategory) > prevailing ||
                                    decode::categoryRank(h.bestCategory) < prevailing))
                std::abort();
        }
        std::string out;
        for (const decode::Table& table : decode::tables()) {
            const decode::TableInput message{line, reused, reference};
            for (const decode::Format format : {decode::Format::Csv, decode::Format::JsonLines}) {
                decode::RowWriter rows(format, table.columns, out);
                table.rows(message, rows);
            }
            if (table.csvRows) {
                std::string viaWriter;
                decode::RowWriter rows(decode::Format::Csv, table.columns, viaWriter);
                table.rows(message, rows);
                std::string direct;
                table.csvRows(message, direct);
                if (direct != viaWriter) std::abort();
            }
        }
    }
    return 0;
}
