#pragma once
// The libcurl implementation of the HTTP seam.

#include <chrono>
#include <memory>
#include <string>

#include "net/ca_store.h"
#include "net/http.h"

namespace solmara {

inline constexpr std::string_view kUserAgent = "Mozilla/4.0 (compatible; Synapse)";

// The URL's authority as the Host header carries it: the host, and ":port"
// only when the URL names a port other than its scheme's (80 for http, 443
// for https). Empty when the URL is neither "http://authority/..." nor
// "https://authority/...".
std::string hostHeader(std::string_view url);

class CurlHttpClient final : public HttpClient {
  public:
    // `waitLimit` bounds every silence, in every phase: the connection, a
    // proxy's tunnel, the TLS handshake (Unreachable, "tempo esgotado",
    // past it), the header and the body (a receipt ended with what arrived).
    // Every byte received starts the wait anew, so a server that keeps
    // trickling is never cut off.
    // `caPem`, when not empty, is a CA bundle's bytes (PEM, as readCaBundle
    // gives them) whose authorities are trusted besides the system's: read
    // once for the client's life, not from its file at every transfer.
    explicit CurlHttpClient(std::chrono::milliseconds waitLimit = kDefaultWaitLimit,
                            std::string caPem = {});
    ~CurlHttpClient() override;

    // Sends exactly: "GET <target> HTTP/1.0", Host, "Keep-Alive: 30",
    // "Connection: keep-alive", User-Agent, empty line; for an https URL,
    // the same inside TLS, the server's certificate and name verified as
    // libcurl's defaults verify them (there is no way to turn that off). A
    // fresh easy handle per call: no connection, cookie or state survives to
    // the next window. A proxy comes from the environment only, as curl's
    // own (see environmentProxy); none is set otherwise. No redirection is
    // followed: a 3xx answer's Location is told in the response.
    HttpResponse get(const std::string& url, std::stop_token stop, BodySink& body) override;

  private:
    std::chrono::milliseconds waitLimit_;
    std::string caPem_;
    // caPem_'s authorities parsed once, when OpenSSL could; each transfer
    // then reads none of caPem_.
    std::unique_ptr<CaStore> caStore_;
};

}  // namespace solmara
