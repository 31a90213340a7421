#pragma once
// The seam between a run and the network: one GET per window.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace solmara {

// The longest silence a download waits through by default, in any phase.
inline constexpr std::chrono::seconds kDefaultWaitLimit{90};

// How an attempt ended, as far as the run cares.
enum class Outcome {
    Answered,     // an answer arrived whole; `status` is its code
    Incomplete,   // a success code, but the answer did not arrive whole: the
                  // connection closed or broke, or fell silent past the wait
                  // limit, before the announced length, the last chunk or the
                  // end of the headers (a 100 Continue with no answer after it)
    Unreachable,  // not resolved, not reached, refused, or the request not sent
    NoResponse,   // nothing HTTP arrived before the wait limit or the close
    Cancelled,    // the caller's stop token was triggered
    Invalid,      // a status line arrived, but the answer cannot be read: a
                  // header line too long, a malformed chunk size, two lengths
                  // that differ
    Unrequested,  // a success code with a body in an encoding never asked for
                  // (any Content-Encoding, a Transfer-Encoding but chunked)
    Untrusted,    // https: the server's certificate failed its verification
                  // (an authority not trusted, another name, expired...)
};

struct HttpResponse {
    Outcome outcome = Outcome::NoResponse;
    // The status code: the answer's own when Answered, Incomplete, Invalid or
    // Unrequested, 500 for Unreachable, 0 for NoResponse, Cancelled and
    // Untrusted.
    long status = 0;
    // The body as received, also when the transfer was cut short, for a
    // caller that gathers it with the response; the client itself hands the
    // body to its sink and leaves this empty.
    std::string body;
    // Detail for the curious (not shown in the status log).
    std::string detail;
    // Why the server (or the proxy) was not reached or said nothing, for the
    // status log: "<host[:port]>: <cause>" in Portuguese ("conexão recusada",
    // "nome não encontrado", "tempo esgotado"...); empty when the client
    // cannot tell. Untrusted: "<host>:<port>: <why>" ("autoridade
    // desconhecida", "nome não confere", "certificado expirado", or
    // libcurl's own words), the port always written.
    std::string cause;
    // Unreachable or NoResponse: the address that failed was the proxy's.
    bool viaProxy = false;
    // Bytes of the body received (those of an answer whose body is not read
    // are not counted), and the length its header announced, if any.
    std::uint64_t received = 0;
    std::optional<std::uint64_t> announced;
    // Unrequested: the encoding as the header gives it ("gzip").
    std::string encoding;
    // An answer 300 to 399: its Location as given (relative or not), bytes
    // outside printable ASCII as %XX, cut to a line's length; empty when it
    // has none.
    std::string location;
    // That Location is the requested http endpoint over https (see
    // redirectsToHttps).
    bool toHttps = false;
};

// Only codes 100 to 299 of an answer count as success.
constexpr bool isSuccess(const HttpResponse& r) {
    return r.outcome == Outcome::Answered && r.status >= 100 && r.status <= 299;
}

// Whether another attempt may fare better: the server was not reached or
// said nothing, an answer did not arrive whole, or it was a 500, 502, 503 or
// 504. An answer such as 400 or 404, one that cannot be read, one in an
// encoding not asked for or a certificate not trusted would only come again.
constexpr bool isTransient(const HttpResponse& r) {
    switch (r.outcome) {
        case Outcome::Unreachable:
        case Outcome::NoResponse:
        case Outcome::Incomplete:
            return true;
        case Outcome::Answered:
            return r.status == 500 || r.status == 502 || r.status == 503 || r.status == 504;
        case Outcome::Cancelled:
        case Outcome::Invalid:
        case Outcome::Unrequested:
        case Outcome::Untrusted:
            return false;
    }
    return false;
}

// Where a successful answer's body goes as it arrives.
class BodySink {
  public:
    virtual ~BodySink() = default;
    // The next piece of the body of an answer with a success code, in order.
    // False ends the transfer at once (for the caller's own reason). An
    // exception ends it too, and the client passes it on once the transfer
    // is released.
    virtual bool take(std::string_view piece) = 0;
};

class HttpClient {
  public:
    virtual ~HttpClient() = default;
    // One HTTP/1.0 GET of `url` ("http://host[:port]/target", or "https://"
    // for the same request inside TLS). The body of
    // an answer with a success code goes to `body` as it arrives (so an
    // attempt that ends Incomplete has already given it what arrived); any
    // other answer's body is not read. Never throws for network failures; they are
    // outcomes. May be called from several threads at once, each call with
    // its own sink.
    virtual HttpResponse get(const std::string& url, std::stop_token stop, BodySink& body) = 0;
};

}  // namespace solmara
