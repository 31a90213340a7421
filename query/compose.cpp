#include "query/compose.h"

#include <span>

namespace solmara {

namespace {

void appendChecked(std::string& list, std::span<const std::string_view> codes,
                   const std::vector<bool>& checked) {
    const std::size_t n = std::min(codes.size(), checked.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (!checked[i]) continue;
        if (!list.empty()) list += ',';
        list += codes[i];
    }
}

constexpr bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == ',';
}

}  // namespace

std::string codeList(const Selections& s) {
    std::string list;
    appendChecked(list, codigosLocalidade, s.localidade);
    appendChecked(list, codigosFIR, s.fir);
    appendChecked(list, codigosSinotico, s.sinotico);
    return list;
}

std::string encodeLocalities(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string baseUrl(std::string_view host) {
    const auto endpoint = parseEndpoint(host);
    std::string url =
        endpoint ? std::string(schemeName(endpoint->scheme)) + "://" + endpoint->authority()
                 : "http://" + std::string(host);
    url += kQueryPath;
    return url;
}

std::variant<Query, Refusal> compose(const Selections& s, const Settings& hosts) {
    const std::string codes = codeList(s);
    if (codes.empty()) return Refusal{std::string(kNoTypeSelected)};
    if (s.localidades.size() < 4) return Refusal{std::string(kNoLocality)};
    const std::string& host = s.molvena ? hosts.hostMolvena : hosts.hostInternet;
    if (host.empty()) return Refusal{noHostMessage(s.molvena, hosts.source)};

    Query q;
    q.url = baseUrl(host);
    q.url += "?msg=";
    q.url += codes;
    q.url += "&local=";
    q.url += encodeLocalities(s.localidades);
    if (!s.dataHora) q.url += "&data_hora=nao";
    if (s.cabecalho) q.url += "&cabecalho=sim";
    q.statusLine = s.molvena ? kViaMolvena : kViaInternet;
    if (const auto endpoint = parseEndpoint(host)) q.endpoint = *endpoint;
    return q;
}

}  // namespace solmara
