#pragma once
// The proxy of a request, decided from the environment as curl decides it.
// Deciding it here, and handing curl the decision, lets a failure name the
// party that failed.

#include <string>
#include <string_view>

#include "net/endpoint.h"

namespace solmara {

// The proxy for a request to `host` (a name, or an address without
// brackets) over `scheme`, from the environment as curl reads it: for http,
// http_proxy (lower case only, as curl); for https, https_proxy, else
// HTTPS_PROXY; then all_proxy or ALL_PROXY. None when no_proxy (or
// NO_PROXY) names the host. Empty for none.
std::string environmentProxy(std::string_view host, Scheme scheme);

// Whether no_proxy's `list` names `host`: "*" names every host; otherwise
// each entry (separated by commas or blanks) is a domain that names itself
// and its subdomains (a leading dot changes nothing), or an address, with a
// prefix length for a network. As curl reads it.
bool listedIn(std::string_view host, std::string_view list);

// A proxy setting's "host[:port]", without scheme, credentials or path.
std::string_view proxyAuthority(std::string_view proxy);

}  // namespace solmara
