#include "ui/textbytes.h"

namespace tk {

namespace {

bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}

// The length of the sequence that a byte begins, 1 for ASCII and 0 for a
// byte that begins none, with the allowed range of its second byte. Well
// formed as Unicode defines it: no overlong forms, no surrogates, nothing
// above U+10FFFF.
std::size_t leadLength(unsigned char b0, unsigned char& lo, unsigned char& hi) {
    lo = 0x80;
    hi = 0xBF;
    if (b0 < 0x80) return 1;
    if (b0 >= 0xC2 && b0 <= 0xDF) return 2;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
        return 4;
    }
    return 0;
}

// Whether the bytes of `s` after its first are continuation bytes in their
// allowed ranges, the second in lo .. hi.
bool continuationsFit(std::string_view s, unsigned char lo, unsigned char hi) {
    for (std::size_t i = 1; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (i == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return false;
    }
    return true;
}

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0.
std::size_t sequenceLength(std::string_view s) {
    unsigned char lo = 0, hi = 0;
    const std::size_t len = leadLength(static_cast<unsigned char>(s[0]), lo, hi);
    if (len == 0 || s.size() < len || !continuationsFit(s.substr(0, len), lo, hi)) return 0;
    return len;
}

}  // namespace

std::size_t lineCount(std::string_view text) {
    std::size_t ends = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isLineEnd(text[i])) continue;
        ++ends;
        if (i + 1 < text.size() && isLineEnd(text[i + 1]) && text[i + 1] != text[i]) ++i;
    }
    return ends + (endsWithLineEnd(text) ? 0 : 1);
}

bool endsWithLineEnd(std::string_view text) {
    return text.empty() || isLineEnd(text.back());
}

std::string displayText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::size_t len = sequenceLength(bytes);
        const auto b = static_cast<unsigned char>(bytes[0]);
        if (b == 0) {
            out += "\u2400";
            bytes.remove_prefix(1);
        } else if (len > 0) {
            out.append(bytes.substr(0, len));
            bytes.remove_prefix(len);
        } else {
            // U+0080..U+00FF in two bytes.
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
            bytes.remove_prefix(1);
        }
    }
    return out;
}

std::size_t completePrefix(std::string_view bytes) {
    const std::size_t n = bytes.size();
    if (n > 0 && bytes.back() == '\r') return n - 1;
    // A lead byte is never a continuation byte, so displayText starts a
    // sequence at the last lead byte whatever comes before it.
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const auto b = static_cast<unsigned char>(bytes[n - back]);
        if (b >= 0x80 && b <= 0xBF) continue;
        unsigned char lo = 0, hi = 0;
        const std::size_t len = leadLength(b, lo, hi);
        return len > back && continuationsFit(bytes.substr(n - back), lo, hi) ? n - back : n;
    }
    return n;
}

}  // namespace tk
