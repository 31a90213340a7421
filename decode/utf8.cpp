#include "decode/utf8.h"

namespace solmara::decode {

namespace {

constexpr bool isContinuation(unsigned char b) {
    return b >= 0x80 && b <= 0xBF;
}

// The length of the sequence that a byte begins, 1 for ASCII and 0 for a
// byte that begins none, with the allowed range of its second byte.
std::size_t leadLength(unsigned char b0, unsigned char& lo, unsigned char& hi) {
    lo = 0x80;
    hi = 0xBF;
    if (b0 < 0x80) return 1;
    if (b0 >= 0xC2 && b0 <= 0xDF) return 2;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (b0 == 0xE0) lo = 0xA0;  // not overlong
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (b0 == 0xF0) lo = 0x90;  // not overlong
        if (b0 == 0xF4) hi = 0x8F;  // not above U+10FFFF
        return 4;
    }
    return 0;
}

// Whether the bytes of `s` after its first are continuation bytes in their
// allowed ranges, the second in lo .. hi.
bool continuationsFit(std::string_view s, unsigned char lo, unsigned char hi) {
    for (std::size_t i = 1; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (i == 1 ? (b < lo || b > hi) : !isContinuation(b)) return false;
    }
    return true;
}

}  // namespace

std::size_t sequenceLength(std::string_view s) {
    if (s.empty()) return 0;
    unsigned char lo = 0, hi = 0;
    const std::size_t len = leadLength(static_cast<unsigned char>(s[0]), lo, hi);
    if (len == 0 || s.size() < len || !continuationsFit(s.substr(0, len), lo, hi)) return 0;
    return len;
}

std::size_t completeUtf8Prefix(std::string_view bytes) {
    const std::size_t n = bytes.size();
    // A lead byte is never a continuation byte, so a reader starts a
    // sequence at the last lead byte whatever comes before it.
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const auto b = static_cast<unsigned char>(bytes[n - back]);
        if (isContinuation(b)) continue;
        unsigned char lo = 0, hi = 0;
        const std::size_t len = leadLength(b, lo, hi);
        return len > back && continuationsFit(bytes.substr(n - back), lo, hi) ? n - back : n;
    }
    return n;
}

std::string_view firstCharacters(std::string_view text, std::size_t n) {
    std::size_t at = 0;
    for (std::size_t seen = 0; at < text.size(); ++at) {
        if (isContinuation(static_cast<unsigned char>(text[at]))) continue;
        if (seen++ == n) break;
    }
    return text.substr(0, at);
}

}  // namespace solmara::decode
