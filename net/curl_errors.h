#pragma once
// What libcurl's codes of a transfer mean for the run, in the status log's
// words.

#include <curl/curl.h>

#include <string>
#include <string_view>

namespace solmara {

// Codes with which libcurl gives up on a header it cannot take (a line too
// long for it, a malformed one).
bool isUnreadableHeader(CURLcode rc);

// Why a transfer never got an answer ("conexão recusada", "tempo esgotado",
// "falha na conexão segura"...); empty when the code says nothing a user
// could act on. `waitedTooLong`: our own wait limit ended it.
std::string causeOf(CURLcode rc, long osErrno, bool waitedTooLong);

// Codes of a server that was not reached, or a request not sent.
bool isUnreachable(CURLcode rc);

// Codes with which libcurl refuses a server whose certificate it could not
// trust, or could not check against the bundle named.
bool isUntrusted(CURLcode rc);

// Why a certificate was not trusted, from the code and OpenSSL's
// verification result (CURLINFO_SSL_VERIFYRESULT): "autoridade
// desconhecida" (an issuer not trusted, a self-signed certificate), "nome
// não confere", "certificado expirado", "certificado ainda não válido", or
// else libcurl's own `error` text, printable.
std::string untrustedWhy(CURLcode rc, long verifyResult, std::string_view error);

}  // namespace solmara
