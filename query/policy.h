#pragma once
// How a run fetches its period windows ("janelas"): what both front ends
// give a run, with every default and limit in one place. The window reads
// it from the key file's [rede], [hosts] cacert= and [arquivo]; the command
// line from its options.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/http.h"

namespace solmara {

// The longest wait for data by default, kDefaultWaitLimit, is the HTTP
// client's own (net/http.h).
// The limit on one period window's answer, in MiB: by default and at most.
inline constexpr std::size_t kDefaultWindowLimitMb = 512;
inline constexpr std::size_t kMaxWindowLimitMb = 1048576;
// Attempts at each period window, by default and at most.
inline constexpr unsigned kDefaultAttempts = 3;
inline constexpr unsigned kMaxAttempts = 10;
// Period windows in flight at once, by default and at most.
inline constexpr unsigned kDefaultParallel = 1;
inline constexpr unsigned kMaxParallel = 4;

// Where the host of a run's endpoint is set, named by the fix that a
// redirect to the same endpoint over https suggests.
struct HostOrigin {
    std::string keyFile;      // the key file's path
    bool hostOption = false;  // the command line's --host may set it too
};

struct RunPolicy {
    // Bounds every wait for data of a download (CurlHttpClient).
    std::chrono::milliseconds waitLimit = kDefaultWaitLimit;
    // An answer longer than this (MiB, 1 to kMaxWindowLimitMb) fails its
    // period window.
    std::size_t windowLimitMb = kDefaultWindowLimitMb;
    // Attempts at each period window, 1 to kMaxAttempts.
    unsigned attempts = kDefaultAttempts;
    // Period windows in flight at once, 1 to kMaxParallel.
    unsigned parallel = kDefaultParallel;
    // A CA bundle (PEM) whose authorities are trusted besides the system's;
    // empty for none (CurlHttpClient).
    std::string caBundle;
    // Named in the failure line of a redirect to https.
    HostOrigin hostOrigin = {};
    // Whether the run's archive of answers (when it has one) is read and
    // written.
    bool useArchive = true;
    // Every period window asked for again, its answer replacing the one kept.
    bool renew = false;
};

// The policy's counts that both the key file's [rede] and the command line
// set, each from 1 to its maximum.
enum class PolicyCount { WindowLimitMb, Attempts, Parallel };

// The largest value `count` takes: kMaxWindowLimitMb, kMaxAttempts or
// kMaxParallel.
constexpr std::int64_t maxOf(PolicyCount count) {
    switch (count) {
        case PolicyCount::WindowLimitMb:
            return static_cast<std::int64_t>(kMaxWindowLimitMb);
        case PolicyCount::Attempts:
            return kMaxAttempts;
        case PolicyCount::Parallel:
            return kMaxParallel;
    }
    return 0;
}

// Sets `count` of `policy` to `value` when it lies from 1 to maxOf(count);
// false, and `policy` as it was, otherwise.
inline bool setCount(RunPolicy& policy, PolicyCount count, std::int64_t value) {
    if (value < 1 || value > maxOf(count)) return false;
    switch (count) {
        case PolicyCount::WindowLimitMb:
            policy.windowLimitMb = static_cast<std::size_t>(value);
            break;
        case PolicyCount::Attempts:
            policy.attempts = static_cast<unsigned>(value);
            break;
        case PolicyCount::Parallel:
            policy.parallel = static_cast<unsigned>(value);
            break;
    }
    return true;
}

}  // namespace solmara
