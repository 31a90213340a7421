#pragma once
// The libcurl implementation of the HTTP seam.

#include <chrono>
#include <string>

#include "query/http.h"
#include "query/policy.h"

namespace solmara {

inline constexpr std::string_view kUserAgent = "Mozilla/4.0 (compatible; Synapse)";

// The URL's authority as the Host header carries it: the host, and ":port"
// only when the URL names a port other than its scheme's (80 for http, 443
// for https). Empty when the URL is neither "http://authority/..." nor
// "https://authority/...".
std::string hostHeader(std::string_view url);

class CurlHttpClient final : public HttpClient {
  public:
    // `waitLimit` bounds every wait for data once the connection stands: a
    // server silent for longer ends the receipt with what arrived, while one
    // that keeps trickling is never cut off. Establishing the connection has
    // no limit of ours.
    // `caBundle`, when not empty, names a CA bundle (PEM) whose authorities
    // are trusted besides the system's.
    explicit CurlHttpClient(std::chrono::milliseconds waitLimit = kDefaultWaitLimit,
                            std::string caBundle = {})
        : waitLimit_(waitLimit), caBundle_(std::move(caBundle)) {}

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
    std::string caBundle_;
};

}  // namespace solmara
