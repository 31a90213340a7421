#pragma once
// The desktop window's settings, from its key file: the two endpoint hosts and how
// its runs fetch.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "query/policy.h"

namespace solmara {

struct Settings {
    // The hosts come from the key file; empty means not configured, and a
    // run on that endpoint is refused (noHostMessage).
    std::string hostInternet;
    std::string hostMolvena;
    // From [rede] limite-janela, tentativas and paralelo, [hosts] cacert= (a
    // path, relative to the key file's folder unless absolute) and [arquivo]
    // usar; the rest keeps its defaults.
    RunPolicy policy;
    // The key file these were read from, named when a host is missing.
    std::string source;
};

// A host setting as parseEndpoint (net/endpoint.h) takes it: an optional
// "http://" or "https://", then a name or IPv4 address of letters, digits,
// "-" and ".", or an IPv6 literal in brackets, optionally followed by ":"
// and a port from 1 to 65535. Anything else (a path, a query, credentials,
// blanks, another scheme) is refused, so a setting can never change what the
// request asks for.
bool isValidHost(std::string_view host);

// $XDG_CONFIG_HOME/consulta-solmara/consulta-solmara.conf (GLib's user
// config folder).
std::string userSettingsPath();

// Why a run on the internet endpoint (or, with `molvena`, the MOLVENA one)
// is refused when its host is empty: "Nenhum servidor configurado para a
// solicitação Internet: defina internet= em <settingsPath>." (Molvena and
// molvena= for the other).
std::string noHostMessage(bool molvena, std::string_view settingsPath);

// Whether `path` names a regular file, or a link to one, that opens and
// reads; a FIFO under the name is never waited on.
bool isReadableFile(const std::string& path);

// Reads the key file at `path`: group [hosts], keys `internet` and `molvena`
// (host settings) and `cacert` (a path, relative to the key file's folder
// unless absolute; not opened here),
// group [rede], keys `limite-janela` (MiB), `tentativas` and `paralelo`, and group [arquivo],
// key `usar` (`sim` or `nao`), each optional; a
// host key left empty leaves that host not configured. A missing file gives the defaults
// silently. A file that cannot be read or parsed, or that holds an invalid value, gives the
// defaults and a one-line warning naming the file in `warning`; so does anything under that
// name but a regular file or a link to one (a FIFO, a folder, a device: "não é um arquivo
// comum"), which is never waited on.
Settings loadSettings(const std::string& path, std::string& warning);

}  // namespace solmara
