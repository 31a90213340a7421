// Reading any bytes as lines of SYNOP bulletins: no crash, no read past a
// line, and what a report takes from its line is taken from it: the prefix
// and each group not decoded are pieces of the bulletin's lines, the station
// is five digits. Reading a line again after taking the state back gives the
// same report.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "decode/synop.h"

namespace {

bool allDigits(std::string_view text) {
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return !text.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    solmara::decode::SynopReader reader;
    std::string seen;  // every line so far: a bulletin's prefix is in one of them
    std::size_t start = 0;
    while (start <= input.size()) {
        const std::size_t end = std::min(input.find('\n', start), input.size());
        // A copy of exactly the line, so ASan sees a read past it.
        const std::string line = input.substr(start, end - start);
        seen += line;
        seen += '\n';
        const auto before = reader.state();
        const auto report = reader.line(line, {2016, 2, 29, 12, 0});
        if (report) {
            if (report->estacao.size() != 5 || !allDigits(report->estacao)) std::abort();
            if (seen.find(report->prefixo) == std::string::npos) std::abort();
            std::size_t from = 0;
            while (from < report->nao_decodificado.size()) {
                const std::size_t blank = report->nao_decodificado.find(' ', from);
                const std::string group = report->nao_decodificado.substr(
                    from, blank == std::string::npos ? std::string::npos : blank - from);
                if (line.find(group) == std::string::npos) std::abort();
                if (blank == std::string::npos) break;
                from = blank + 1;
            }
            if (solmara::decode::synopRow(*report).size() != 33) std::abort();
            solmara::decode::SynopReader again;
            again.restore(before);
            const auto repeat = again.line(line, {2016, 2, 29, 12, 0});
            if (!repeat || synopRow(*repeat).size() != 33) std::abort();
            const auto a = synopRow(*report);
            const auto b = synopRow(*repeat);
            for (std::size_t i = 0; i < a.size(); ++i)
                if (a[i].text != b[i].text) std::abort();
        }
        start = end + 1;
    }
    return 0;
}
