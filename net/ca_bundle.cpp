#include "net/ca_bundle.h"

#include <cstdint>
#include <optional>

namespace solmara {

namespace {

constexpr std::string_view kBlanks = " \t\r\n";

// The value of a base64 digit, or -1.
int base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// The bytes of `text`'s base64, blanks passed over, "=" only as the last
// one or two digits; none when it does not read.
std::optional<std::string> decodeBase64(std::string_view text) {
    std::string digits;
    for (const char c : text)
        if (kBlanks.find(c) == std::string_view::npos) digits += c;
    if (digits.empty() || digits.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    while (padding < 2 && digits[digits.size() - 1 - padding] == '=') ++padding;
    std::string out;
    std::uint32_t bits = 0;
    int held = 0;
    for (std::size_t i = 0; i < digits.size() - padding; ++i) {
        const int d = base64Digit(digits[i]);
        if (d < 0) return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(d);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out += static_cast<char>((bits >> held) & 0xff);
        }
    }
    return out;
}

// Whether `der` starts with one whole DER SEQUENCE (a certificate's outer
// form); `exact` when nothing may follow it (a TRUSTED CERTIFICATE carries
// its trust settings after it).
bool isDerSequence(std::string_view der, bool exact) {
    if (der.size() < 2 || static_cast<unsigned char>(der[0]) != 0x30) return false;
    std::size_t length = static_cast<unsigned char>(der[1]);
    std::size_t head = 2;
    if (length & 0x80) {
        const std::size_t octets = length & 0x7f;
        if (octets == 0 || octets > 4 || der.size() < 2 + octets) return false;
        length = 0;
        for (std::size_t i = 0; i < octets; ++i)
            length = (length << 8) | static_cast<unsigned char>(der[2 + i]);
        head += octets;
    }
    return exact ? head + length == der.size() : head + length <= der.size();
}

std::size_t lineOf(std::string_view text, std::size_t at) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < at; ++i)
        if (text[i] == '\n') ++line;
    return line;
}

}  // namespace

std::string caBundleFault(std::string_view pem) {
    if (pem.find_first_not_of(kBlanks) == std::string_view::npos) return "vazio";
    constexpr std::string_view kBegin = "-----BEGIN ";
    constexpr std::string_view kDashes = "-----";
    std::size_t certificates = 0;
    for (std::size_t at = pem.find(kBegin); at != std::string_view::npos;
         at = pem.find(kBegin, at + 1)) {
        const std::size_t labelAt = at + kBegin.size();
        const std::size_t labelEnd = pem.find(kDashes, labelAt);
        if (labelEnd == std::string_view::npos) break;
        const std::string_view label = pem.substr(labelAt, labelEnd - labelAt);
        const bool trusted = label == "TRUSTED CERTIFICATE";
        if (label != "CERTIFICATE" && label != "X509 CERTIFICATE" && !trusted) continue;
        // Counted only for the block that refuses: a bundle of thousands of
        // authorities is read once, not once for each of them.
        const auto fault = [&] {
            return "certificado PEM ilegível na linha " + std::to_string(lineOf(pem, at));
        };
        const std::string end = "-----END " + std::string(label) + "-----";
        const std::size_t bodyAt = labelEnd + kDashes.size();
        const std::size_t endAt = pem.find(end, bodyAt);
        if (endAt == std::string_view::npos) return fault();
        const auto der = decodeBase64(pem.substr(bodyAt, endAt - bodyAt));
        if (!der || !isDerSequence(*der, !trusted)) return fault();
        ++certificates;
        at = endAt;
    }
    return certificates == 0 ? "nenhum certificado PEM" : "";
}

}  // namespace solmara
