#include "ui/csv_export.h"

#include <algorithm>
#include <string>

#include "decode/message.h"
#include "decode/records.h"

namespace decode = solmara::decode;

void writeResultsCsv(std::string_view results, const decode::DateTime& start,
                     const std::function<void(std::string_view piece)>& write) {
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    std::string out;
    decode::appendCsvHeader(out);
    decode::DateTime reference = start;
    while (!results.empty()) {
        const std::size_t end = std::min(results.find_first_of("\r\n"), results.size());
        const std::string_view message = results.substr(0, end);
        results.remove_prefix(std::min(end + 1, results.size()));
        if (message.empty()) continue;
        const decode::Decoded d = decode::decode(message, reference);
        if (d.issued) reference = std::max(reference, *d.issued);
        decode::appendCsvRow(d.columns, out);
        if (out.size() >= kPiece) {
            write(out);
            out.clear();
        }
    }
    if (!out.empty()) write(out);
}
