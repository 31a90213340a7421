#include "net/proxy.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "net/ascii.h"

namespace solmara {

namespace {

// Whether numeric `host` is `entry`, an address with an optional "/bits".
bool sameNetwork(std::string_view host, std::string_view entry) {
    const auto slash = entry.find('/');
    const std::string address(entry.substr(0, slash));
    const int family = host.find(':') != std::string_view::npos ? AF_INET6 : AF_INET;
    const int width = family == AF_INET6 ? 128 : 32;
    int bits = width;
    if (slash != std::string_view::npos) {
        const std::string_view b = entry.substr(slash + 1);
        const auto [end, ec] = std::from_chars(b.data(), b.data() + b.size(), bits);
        if (ec != std::errc() || end != b.data() + b.size() || bits < 0 || bits > width)
            return false;
    }
    unsigned char h[16], e[16];
    if (::inet_pton(family, std::string(host).c_str(), h) != 1 ||
        ::inet_pton(family, address.c_str(), e) != 1)
        return false;
    for (int i = 0; i < bits; ++i) {
        const int mask = 0x80 >> (i % 8);
        if ((h[i / 8] & mask) != (e[i / 8] & mask)) return false;
    }
    return true;
}

std::string environment(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

bool listedIn(std::string_view host, std::string_view list) {
    if (trimBlanks(list) == "*") return true;
    unsigned char probe[16];
    const bool numeric = ::inet_pton(AF_INET, std::string(host).c_str(), probe) == 1 ||
                         ::inet_pton(AF_INET6, std::string(host).c_str(), probe) == 1;
    if (host.ends_with('.')) host.remove_suffix(1);
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t end = std::min(list.find_first_of(", \t", at), list.size());
        std::string_view entry = list.substr(at, end - at);
        at = end + 1;
        if (entry.empty()) continue;
        if (numeric) {
            if (entry.starts_with('[')) entry = entry.substr(1, entry.find(']') - 1);
            if (sameNetwork(host, entry)) return true;
            continue;
        }
        if (entry.starts_with('.')) entry.remove_prefix(1);
        if (entry.ends_with('.')) entry.remove_suffix(1);
        if (entry.empty() || entry.size() > host.size()) continue;
        const std::string_view tail = host.substr(host.size() - entry.size());
        if (equalsIgnoringCase(tail, entry) &&
            (tail.size() == host.size() || host[host.size() - entry.size() - 1] == '.'))
            return true;
    }
    return false;
}

std::string environmentProxy(std::string_view host, Scheme scheme) {
    std::string proxy;
    if (scheme == Scheme::Https) {
        proxy = environment("https_proxy");
        if (proxy.empty()) proxy = environment("HTTPS_PROXY");
    } else {
        proxy = environment("http_proxy");
    }
    if (proxy.empty()) proxy = environment("all_proxy");
    if (proxy.empty()) proxy = environment("ALL_PROXY");
    if (proxy.empty()) return {};
    std::string exempt = environment("no_proxy");
    if (exempt.empty()) exempt = environment("NO_PROXY");
    return listedIn(host, exempt) ? std::string() : proxy;
}

std::string_view proxyAuthority(std::string_view proxy) {
    if (const auto scheme = proxy.find("://"); scheme != std::string_view::npos)
        proxy.remove_prefix(scheme + 3);
    proxy = proxy.substr(0, proxy.find('/'));
    if (const auto at = proxy.rfind('@'); at != std::string_view::npos) proxy.remove_prefix(at + 1);
    return proxy;
}

}  // namespace solmara
