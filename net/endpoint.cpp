#include "net/endpoint.h"

#include <glib.h>

#include <algorithm>
#include <memory>

namespace solmara {

namespace {

struct GCharDeleter {
    void operator()(gchar* s) const { g_free(s); }
};

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char p, char t) { return g_ascii_tolower(t) == p; });
}

// Letters, digits, "-", ".", ":" and brackets: nothing that could carry
// credentials, a path, a query or an escape into the URL.
bool hasOnlyHostCharacters(std::string_view host) {
    for (const char c : host) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':' || c == '[' ||
                        c == ']';
        if (!ok) return false;
    }
    return true;
}

// Labels of 1 to 63 letters, digits and "-", neither first nor last a "-".
bool isHostName(std::string_view name) {
    if (name.empty() || name.size() > 253) return false;
    for (std::size_t start = 0;;) {
        const std::size_t dot = name.find('.', start);
        const std::string_view label = name.substr(start, dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-' ||
            label.find(':') != std::string_view::npos)
            return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

// "host[:port]" without a scheme, held to the rules of parseEndpoint.
std::optional<Endpoint> parseAuthority(std::string_view host, Scheme scheme) {
    if (host.empty() || !hasOnlyHostCharacters(host)) return std::nullopt;
    // GLib splits the authority as a URL's and checks the port; the name or
    // the IPv6 literal it gives back is then held to the stricter rules.
    const std::string uri = "http://" + std::string(host) + "/";
    gchar* name = nullptr;
    gint port = -1;
    if (!g_uri_split_network(uri.c_str(), G_URI_FLAGS_NONE, nullptr, &name, &port, nullptr))
        return std::nullopt;
    const std::unique_ptr<gchar, GCharDeleter> owned(name);
    if (!name || port == 0) return std::nullopt;
    const auto close = host.rfind(']');
    const auto colon = host.find(':', close == std::string_view::npos ? 0 : close);
    if (colon != std::string_view::npos) {  // a port is written: 1 to 65535, no leading zero
        if (port < 0 || colon + 1 >= host.size() || host[colon + 1] == '0') return std::nullopt;
    }
    const bool valid = host.front() == '['  // an IPv6 address, and nothing else, in brackets
                           ? std::string_view(name).find(':') != std::string_view::npos &&
                                 g_hostname_is_ip_address(name)
                           : isHostName(name);
    if (!valid) return std::nullopt;
    Endpoint e;
    e.scheme = scheme;
    e.host = std::string(host.substr(0, colon));
    e.portWritten = colon != std::string_view::npos;
    e.port = e.portWritten ? static_cast<std::uint16_t>(port) : defaultPort(scheme);
    return e;
}

}  // namespace

std::string_view schemeName(Scheme s) {
    return s == Scheme::Https ? "https" : "http";
}

std::uint16_t defaultPort(Scheme s) {
    return s == Scheme::Https ? 443 : 80;
}

std::string Endpoint::authority() const {
    return portWritten ? host + ":" + std::to_string(port) : host;
}

std::string Endpoint::origin() const {
    return std::string(schemeName(scheme)) + "://" + host + ":" + std::to_string(port);
}

std::optional<Endpoint> parseEndpoint(std::string_view setting) {
    for (const Scheme s : {Scheme::Https, Scheme::Http}) {
        const std::string prefix = std::string(schemeName(s)) + "://";
        if (startsWithIgnoringCase(setting, prefix))
            return parseAuthority(setting.substr(prefix.size()), s);
    }
    return parseAuthority(setting, Scheme::Http);
}

std::optional<Endpoint> endpointOfUrl(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos) return std::nullopt;
    std::string name(url.substr(0, scheme));
    for (char& c : name) c = g_ascii_tolower(c);
    if (name != "http" && name != "https") return std::nullopt;
    const std::string_view rest = url.substr(scheme + 3);
    return parseEndpoint(
        url.substr(0, scheme + 3 + std::min(rest.find_first_of("/?#"), rest.size())));
}

std::string_view urlAuthority(std::string_view url) {
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (!url.starts_with(scheme)) continue;
        const std::string_view rest = url.substr(scheme.size());
        return rest.substr(0, rest.find('/'));
    }
    return {};
}

bool redirectsToHttps(std::string_view url, std::string_view location) {
    const auto from = endpointOfUrl(url);
    const auto to = endpointOfUrl(location);
    if (!from || !to || from->scheme != Scheme::Http || to->scheme != Scheme::Https) return false;
    const auto fixed = parseEndpoint("https://" + from->authority());
    return fixed && fixed->port == to->port &&
           g_ascii_strcasecmp(fixed->host.c_str(), to->host.c_str()) == 0;
}

}  // namespace solmara
