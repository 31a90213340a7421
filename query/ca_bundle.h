#pragma once
// A CA bundle named by the user (--cacert, [hosts] cacert=), read and
// checked once before a run, then handed to every transfer of it from
// memory.

#include <string>
#include <string_view>
#include <variant>

#include "query/errors.h"

namespace solmara {

// Why `pem`, the bytes of a bundle, would give no authority: "vazio" (no
// byte but blanks), "nenhum certificado PEM" (no CERTIFICATE, X509
// CERTIFICATE or TRUSTED CERTIFICATE block), "certificado PEM ilegível na
// linha <n>" (a certificate block without its END line, or whose base64 or
// DER framing does not read; <n> counts from 1, the BEGIN line's). Empty
// when every certificate block reads and there is at least one. Blocks of
// other kinds (keys, CRLs) and text between blocks are passed over, as
// OpenSSL does.
std::string caBundleFault(std::string_view pem);

// The bytes of the bundle at `path`, or the line that refuses it before
// any request: "Unable to open file \"<path>\"" when it is no regular file
// that reads, "Arquivo de certificados inválido \"<path>\": <why>" (see
// caBundleFault) otherwise.
std::variant<std::string, Refusal> readCaBundle(const std::string& path);

}  // namespace solmara
