#include "net/answer_header.h"

#include <algorithm>
#include <charconv>

#include "net/ascii.h"

namespace solmara {

namespace {

// The largest length a body may announce: libcurl's own limit (a signed
// 64-bit size).
constexpr std::uint64_t kMostLength = 9223372036854775807u;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

void appendEscaped(std::string& out, unsigned char b) {
    constexpr char hex[] = "0123456789ABCDEF";
    out += {'%', hex[b >> 4], hex[b & 15]};
}

}  // namespace

std::string printable(std::string_view text, std::size_t most) {
    std::string out;
    for (const char c : text.substr(0, most)) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7f && b != '%') {
            out += c;
        } else {
            appendEscaped(out, b);
        }
    }
    return out;
}

std::string printableLocation(const AnswerHeader& h) {
    std::string out;
    for (const char c : h.location) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7f) {
            out += c;
        } else {
            appendEscaped(out, b);
        }
    }
    if (h.locationCut) out += "…";
    return out;
}

void readHeaderLine(std::string_view line, AnswerHeader& h) {
    if (line.starts_with(' ') || line.starts_with('\t')) {
        h.malformed = true;
        return;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    const std::string_view name = trimBlanks(line.substr(0, colon));
    const std::string_view value = trimBlanks(line.substr(colon + 1));
    if (equalsIgnoringCase(name, "content-length")) {
        for (std::size_t at = 0; at <= value.size();) {
            const std::size_t comma = std::min(value.find(',', at), value.size());
            const std::string_view item = trimBlanks(value.substr(at, comma - at));
            at = comma + 1;
            // from_chars alone would take a sign, and libcurl stops at the
            // first byte that is no digit ("1 0" is 1 to it).
            std::uint64_t v = 0;
            const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), v);
            if (item.empty() || !isDigit(item.front()) || ec != std::errc() ||
                end != item.data() + item.size() || v > kMostLength) {
                h.malformed = true;
                continue;
            }
            if (h.length && *h.length != v) h.lengthsDiffer = true;
            h.length = v;
        }
    } else if (equalsIgnoringCase(name, "content-encoding")) {
        h.encoding = printable(value);
    } else if (equalsIgnoringCase(name, "transfer-encoding")) {
        if (equalsIgnoringCase(value, "chunked")) {
            h.chunked = true;
        } else {
            h.encoding = printable(value);
        }
    } else if (equalsIgnoringCase(name, "location") && h.location.empty() && !h.locationCut) {
        h.location = value.substr(0, kMostLocation);
        h.locationCut = value.size() > kMostLocation;
    }
}

bool readable(const AnswerHeader& h) {
    return !h.lengthsDiffer && !h.malformed && h.encoding.empty();
}

}  // namespace solmara
