// Reading any bytes as a message line: no crash, no read past the line, and
// the columns that come from the line are taken from it: mensagem is the line
// itself and prefixo a piece of it. Every column is also written as text.
// The line is read as a TAF too, into every table's rows: its hours stay
// within their bound, and each hour's range holds its prevailing category.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "decode/message.h"
#include "decode/tables.h"
#include "decode/taf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly `size` bytes, so ASan sees a read past the line.
    const std::string owned(reinterpret_cast<const char*>(data), size);
    const std::string_view line(owned);
    // Day groups placed against a month's end, a year's end and a leap day.
    for (const solmara::decode::DateTime reference :
         {solmara::decode::DateTime{2015, 1, 31, 23, 59},
          {2015, 12, 31, 0, 0},
          {2016, 2, 29, 12, 0}}) {
        const solmara::decode::Columns columns = solmara::decode::decodeLine(line, reference);
        if (columns.mensagem != line) std::abort();
        if (line.find(columns.prefixo) == std::string_view::npos) std::abort();
        for (std::size_t i = 0; i < solmara::decode::kColumnCount; ++i) {
            (void)solmara::decode::columnText(columns, i);
        }
        namespace decode = solmara::decode;
        const decode::Decoded header = decode::decode(line, reference);
        const decode::Taf taf = decode::decodeTaf(line, header, reference);
        if (taf.isTaf != (header.columns.tipo == "TAF")) std::abort();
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
            decode::RowWriter rows(decode::Format::JsonLines, table.columns, out);
            table.rows(decode::TableInput{line, header, reference}, rows);
        }
    }
    return 0;
}
