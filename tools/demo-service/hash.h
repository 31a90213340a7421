#pragma once
// The stand-in's hashes: everything it makes up, its messages and its
// failures, is a fixed function of what was asked, never of arrival order.

#include <cstdint>
#include <string_view>

namespace solmara::demo {

// splitmix64's finaliser: spreads every bit of x over the result.
inline std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// FNV-1a of the bytes of `text`.
inline std::uint64_t hashText(std::string_view text) {
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
    return hash;
}

}  // namespace solmara::demo
