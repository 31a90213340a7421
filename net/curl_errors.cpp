#include "net/curl_errors.h"

#include <cerrno>

#include "net/answer_header.h"

namespace solmara {

namespace {

// OpenSSL's verification results (X509_V_ERR_*), as CURLINFO_SSL_VERIFYRESULT
// gives them; the numbers are fixed by OpenSSL's ABI.
enum : long {
    kUnableToGetIssuerCert = 2,
    kCertNotYetValid = 9,
    kCertHasExpired = 10,
    kDepthZeroSelfSignedCert = 18,
    kSelfSignedCertInChain = 19,
    kUnableToGetIssuerCertLocally = 20,
    kUnableToVerifyLeafSignature = 21,
    kHostnameMismatch = 62,
    kIpAddressMismatch = 64,
};

}  // namespace

bool isUnreadableHeader(CURLcode rc) {
    switch (rc) {
        case CURLE_OUT_OF_MEMORY:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING:
#if LIBCURL_VERSION_NUM >= 0x080600
        case CURLE_TOO_LARGE:
#endif
            return true;
        default:
            return false;
    }
}

std::string causeOf(CURLcode rc, long osErrno, bool waitedTooLong) {
    if (waitedTooLong || rc == CURLE_OPERATION_TIMEDOUT) return "tempo esgotado";
    switch (rc) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return "nome não encontrado";
        case CURLE_COULDNT_RESOLVE_PROXY:
            return "nome não encontrado";
        case CURLE_COULDNT_CONNECT:
            switch (osErrno) {
                case ECONNREFUSED:
                    return "conexão recusada";
                case ETIMEDOUT:
                    return "tempo esgotado";
                case ENETUNREACH:
                case EHOSTUNREACH:
                    return "rede inalcançável";
                default:
                    return "conexão impossível";
            }
        case CURLE_SEND_ERROR:
            return "falha ao enviar o pedido";
        case CURLE_RECV_ERROR:
            return osErrno == ECONNRESET ? "conexão reiniciada" : "falha ao receber";
        case CURLE_GOT_NOTHING:
            return "conexão encerrada sem resposta";
        case CURLE_SSL_CONNECT_ERROR:
            return "falha na conexão segura";
        default:
            return {};
    }
}

bool isUnreachable(CURLcode rc) {
    switch (rc) {
        case CURLE_URL_MALFORMAT:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SEND_ERROR:
        case CURLE_OPERATION_TIMEDOUT:
            return true;
        default:
            return false;
    }
}

bool isUntrusted(CURLcode rc) {
    switch (rc) {
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return true;
        default:
            return false;
    }
}

std::string untrustedWhy(CURLcode rc, long verifyResult, std::string_view error) {
    if (rc == CURLE_PEER_FAILED_VERIFICATION) {
        switch (verifyResult) {
            case kUnableToGetIssuerCert:
            case kDepthZeroSelfSignedCert:
            case kSelfSignedCertInChain:
            case kUnableToGetIssuerCertLocally:
            case kUnableToVerifyLeafSignature:
                return "autoridade desconhecida";
            case kCertHasExpired:
                return "certificado expirado";
            case kCertNotYetValid:
                return "certificado ainda não válido";
            case kHostnameMismatch:
            case kIpAddressMismatch:
                return "nome não confere";
            default:
                // The chain may have passed (libcurl then leaves the result
                // at 0, or at 1, "unspecified"); its own check of the name is
                // what failed.
                if (error.find("target host name") != std::string_view::npos)
                    return "nome não confere";
                break;
        }
    }
    return printable(error, CURL_ERROR_SIZE);
}

}  // namespace solmara
