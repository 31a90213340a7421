#pragma once
// How many reports a collector holds, for tests that check what it kept.

#include <cstddef>

#include "chart/reports.h"

namespace testing_support {

// The committed reports of every locality of `c`, in all.
inline std::size_t reportCount(const solmara::chart::Collector& c) {
    std::size_t n = 0;
    for (const auto& locality : c.localities()) n += locality.reports.size();
    return n;
}

}  // namespace testing_support
