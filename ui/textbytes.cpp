#include "ui/textbytes.h"

namespace tk {

namespace {

bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0.
// Well-formed as Unicode defines it: no overlong forms, no surrogates,
// nothing above U+10FFFF.
std::size_t sequenceLength(std::string_view s) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) return 1;
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (s.size() < len) return 0;
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (i == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return 0;
    }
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

}  // namespace tk
