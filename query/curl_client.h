#pragma once
// The libcurl implementation of the HTTP seam.

#include <chrono>

#include "query/http.h"

namespace solmara {

inline constexpr std::string_view kUserAgent = "Mozilla/4.0 (compatible; Synapse)";

// The URL's authority as the Host header carries it: the host, and ":port"
// only when the URL names a port other than 80. Empty when the URL is not
// "http://authority/...".
std::string hostHeader(std::string_view url);

class CurlHttpClient final : public HttpClient {
  public:
    // `waitLimit` bounds every wait for data once the connection stands: a
    // server silent for longer ends the receipt with what arrived, while one
    // that keeps trickling is never cut off. Establishing the connection has
    // no limit of ours.
    explicit CurlHttpClient(std::chrono::milliseconds waitLimit = std::chrono::seconds(90))
        : waitLimit_(waitLimit) {}

    // Sends exactly: "GET <target> HTTP/1.0", Host, "Keep-Alive: 30",
    // "Connection: keep-alive", User-Agent, empty line. A fresh easy handle
    // per call: no connection, cookie or state survives to the next window.
    // A proxy comes from the environment only, as curl's own (http_proxy,
    // no_proxy); none is set otherwise. No redirection is followed.
    HttpResponse get(const std::string& url, std::stop_token stop, BodySink& body) override;
    using HttpClient::get;

  private:
    std::chrono::milliseconds waitLimit_;
};

}  // namespace solmara
