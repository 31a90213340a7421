#pragma once
// Where the requests of a run go: the scheme and the authority of an
// endpoint, as a host setting writes them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace solmara {

enum class Scheme { Http, Https };

// "http" or "https".
std::string_view schemeName(Scheme s);
// 80 for http, 443 for https.
std::uint16_t defaultPort(Scheme s);

struct Endpoint {
    Scheme scheme = Scheme::Http;
    // A name, an IPv4 address or an IPv6 literal in brackets, as written.
    std::string host;
    // The port written, or the scheme's default when none is.
    std::uint16_t port = 80;
    bool portWritten = false;

    // "host[:port]", the port only when it was written.
    std::string authority() const;
    // "scheme://host:port", the port always: the same endpoint however its
    // setting was written.
    std::string origin() const;
};

// A host setting: an optional "http://" or "https://" (in any case; none
// means http), then a name or IPv4 address of letters, digits, "-" and ".",
// or an IPv6 literal in brackets, optionally followed by ":" and a port from
// 1 to 65535 without a leading zero. Null for anything else: a path (even a
// lone "/"), a query, user info, blanks, another scheme.
std::optional<Endpoint> parseEndpoint(std::string_view setting);

// The endpoint of an absolute "http://" or "https://" URL: its authority
// ends at the first "/", "?" or "#". Null for a relative URL, another scheme,
// or an authority parseEndpoint refuses (user info among them).
std::optional<Endpoint> endpointOfUrl(std::string_view url);

// The authority of an "http://authority/..." or "https://authority/..."
// URL as written, "host[:port]", up to the first "/"; empty for any other
// URL.
std::string_view urlAuthority(std::string_view url);

// Whether `location` (a redirect's target, as the answer gives it) is the
// endpoint of the http `url` over https: the same host (case aside) and,
// written with "https://" in front of the url's authority, the same port.
// So "http://h/..." to "https://h/..." or "https://h:443/...", and
// "http://h:8080/..." to "https://h:8080/...", but not "http://h:8080/..."
// to "https://h/...".
bool redirectsToHttps(std::string_view url, std::string_view location);

}  // namespace solmara
