#include "ui/csv_export.h"

#include <algorithm>
#include <string>

#include "decode/records.h"

namespace decode = solmara::decode;

std::string exportFilter() {
    std::string filter;
    for (const decode::Table& table : decode::tables()) {
        if (!filter.empty()) filter += '|';
        filter += table.label;
        filter += "|*.csv";
    }
    return filter;
}

void writeResultsCsv(
    const std::function<void(const std::function<void(std::string_view)>&)>& forEachPiece,
    const decode::DateTime& start, const std::function<void(std::string_view piece)>& write,
    const decode::Table& table) {
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    decode::RecordStream records(decode::Format::Csv, start, /*rolling=*/true, {}, table);
    std::string out = records.header();
    std::string lines;
    forEachPiece([&](std::string_view piece) {
        // Both line ends part messages; the stream drops the empty lines.
        lines.assign(piece);
        std::replace(lines.begin(), lines.end(), '\r', '\n');
        records.feed(lines, out);
        if (out.size() >= kPiece) {
            write(out);
            out.clear();
        }
    });
    records.feed("\n", out);  // the last message may have no line end
    if (!out.empty()) write(out);
}
