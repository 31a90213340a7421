#pragma once
// Whether the bytes of a CA bundle hold authorities a TLS transfer can
// trust, told without the TLS library.

#include <string>
#include <string_view>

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

}  // namespace solmara
