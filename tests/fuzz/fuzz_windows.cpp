// The window cutter: for any start not later than the end within the years
// 1900 to 2200, every hour of the period lies in exactly one window, the
// windows are in order and their stamps are ten digits that name them.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "query/period.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    std::uint32_t a, b;
    std::memcpy(&a, data, 4);
    std::memcpy(&b, data + 4, 4);
    const auto first = *solmara::Instant::fromCivil(1900, 1, 1, 0);
    const std::int64_t span = solmara::Instant::fromCivil(2200, 12, 31, 23)->hoursSince(first);
    // Periods up to about ten years keep one run of the target fast.
    const auto start = first.plusHours(a % (span + 1));
    const auto end =
        start.plusHours(std::min<std::int64_t>(b % 87600, span - start.hoursSince(first)));

    const auto windows = solmara::cutWindows(start, end);
    if (windows.size() != static_cast<std::size_t>(end.hoursSince(start) / 25 + 1)) std::abort();
    auto next = start;
    for (const auto& w : windows) {
        if (w.start != next || w.end < w.start || w.end.hoursSince(w.start) > 24) std::abort();
        for (const auto& stamp : {w.start.stamp(), w.end.stamp()}) {
            if (stamp.size() != 10) std::abort();
            for (char c : stamp)
                if (c < '0' || c > '9') std::abort();
        }
        const auto back = solmara::Instant::fromCivil(
            std::stoi(w.start.stamp().substr(0, 4)), std::stoi(w.start.stamp().substr(4, 2)),
            std::stoi(w.start.stamp().substr(6, 2)), std::stoi(w.start.stamp().substr(8, 2)));
        if (!back || *back != w.start) std::abort();
        next = w.end.plusHours(1);
    }
    if (windows.back().end != end) std::abort();
    return 0;
}
