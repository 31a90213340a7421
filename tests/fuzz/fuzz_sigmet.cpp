// Reading any bytes as a SIGMET or AIRMET: no crash, no read past the line,
// the prefix a piece of the line, and a polygon, when there is one, a closed
// counter-clockwise ring of at least three corners, every position on the
// globe.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "decode/sigmet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly `size` bytes, so ASan sees a read past the line.
    const std::string owned(reinterpret_cast<const char*>(data), size);
    const std::string_view line(owned);
    for (const solmara::decode::DateTime reference :
         {solmara::decode::DateTime{2015, 1, 31, 23, 59}, {2016, 2, 29, 12, 0}}) {
        const auto warning = solmara::decode::decodeAreaWarning(line, reference);
        if (!warning) continue;
        if (line.find(warning->prefixo) == std::string_view::npos) std::abort();
        if (warning->tipo != "SIGMET" && warning->tipo != "AIRMET") std::abort();
        if (solmara::decode::areaWarningRow(*warning).size() != 18) std::abort();
        const auto& ring = warning->polygon;
        if (ring.empty()) continue;
        if (ring.size() < 4 || !(ring.front() == ring.back())) std::abort();
        double twiceArea = 0;
        for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
            if (ring[i].lon < -180 || ring[i].lon > 180 || ring[i].lat < -90 || ring[i].lat > 90)
                std::abort();
            twiceArea += ring[i].lon * ring[i + 1].lat - ring[i + 1].lon * ring[i].lat;
        }
        if (!(twiceArea > 0)) std::abort();
    }
    return 0;
}
