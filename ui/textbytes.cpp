#include "ui/textbytes.h"

#include "decode/utf8.h"

namespace tk {

namespace {

bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}

}  // namespace

bool endsWithLineEnd(std::string_view text) {
    return text.empty() || isLineEnd(text.back());
}

std::string displayText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::size_t len = solmara::decode::sequenceLength(bytes);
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
    if (!bytes.empty() && bytes.back() == '\r') return bytes.size() - 1;
    return solmara::decode::completeUtf8Prefix(bytes);
}

}  // namespace tk
