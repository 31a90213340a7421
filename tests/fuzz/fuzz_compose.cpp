// Composition and encoding: for any selections and localities bytes, the
// request target is printable ASCII without blanks, and decoding the
// `local` value gives back the localities text.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

#include "query/compose.h"

namespace {

int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    solmara::Selections s;
    // Two bytes of flags pick items and options; the rest is the localities.
    const unsigned bits = data[0] | (data[1] << 8);
    s.localidade.resize(5);
    s.fir.resize(7);
    s.sinotico.resize(3);
    for (unsigned i = 0; i < 15; ++i) {
        const bool on = (bits >> i) & 1u;
        if (i < 5)
            s.localidade[i] = on;
        else if (i < 12)
            s.fir[i - 5] = on;
        else
            s.sinotico[i - 12] = on;
    }
    s.dataHora = bits & 0x8000u;
    s.molvena = data[0] & 0x80u;
    s.cabecalho = data[1] & 0x40u;
    s.localidades.assign(reinterpret_cast<const char*>(data + 2), size - 2);

    const solmara::Settings hosts{"inet.example", "[::1]:8080"};
    const auto r = solmara::compose(s, hosts);
    if (std::holds_alternative<solmara::Refusal>(r)) {
        if (!solmara::codeList(s).empty() && s.localidades.size() >= 4) std::abort();
        return 0;
    }
    const std::string& url = std::get<solmara::Query>(r).url;
    const std::string request = "GET " + url.substr(url.find('/', 7)) + " HTTP/1.0";
    int blanks = 0;
    for (const char ch : request) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ')
            ++blanks;
        else if (c < 33 || c > 126)
            std::abort();
    }
    if (blanks != 2) std::abort();

    const auto at = url.find("&local=") + 7;
    const auto end = url.find('&', at);
    const std::string encoded = url.substr(at, end == std::string::npos ? end : end - at);
    std::string decoded;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            decoded += encoded[i];
            continue;
        }
        if (i + 2 >= encoded.size()) std::abort();
        const int hi = hex(encoded[i + 1]), lo = hex(encoded[i + 2]);
        if (hi < 0 || lo < 0) std::abort();
        decoded += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    if (decoded != s.localidades) std::abort();
    return 0;
}
