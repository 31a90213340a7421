#pragma once
// The run's clock: a seam beside its Pause (query/run.h), so that tests
// read the archive's rule at fixed instants.

#include <chrono>
#include <functional>

namespace solmara {

// The time now (UTC), to the second, for when an attempt was asked and
// whether a kept answer is closed yet. Safe from any thread.
using Clock = std::function<std::chrono::sys_seconds()>;

inline std::chrono::sys_seconds systemNow() {
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

}  // namespace solmara
