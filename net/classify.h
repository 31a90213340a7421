#pragma once
// What the end of one transfer means to a run: the facts libcurl and the
// client's callbacks gathered, read into the response the client returns.
// Pure, so that every way a transfer can end is told apart without a
// server.

#include <curl/curl.h>

#include <cstdint>
#include <string>

#include "net/answer_header.h"
#include "net/http.h"

namespace solmara {

// What is known of a transfer once it has ended, whatever ended it.
struct Arrival {
    std::string url;    // as requested: "http://..." or "https://..."
    std::string proxy;  // the proxy it went through, as set; empty for none
    // The code of the last status line that arrived; 0 when none did.
    long code = 0;
    // How libcurl ended it; CURLE_OK also when the client's own loop did
    // (cancelled, waitedTooLong).
    CURLcode result = CURLE_OK;
    long osErrno = 0;       // the socket's errno at the end, 0 for none
    long verifyResult = 0;  // https: OpenSSL's verdict on the certificate
    long tunnelCode = 0;    // the code a proxy answered the tunnel with; 0 for none
    // The address libcurl last tried, "ip:port" ("[v6]:port"); empty when it
    // had none (a name not found).
    std::string triedAddress;
    // libcurl's own words on the end, for HttpResponse::detail.
    std::string detail;
    AnswerHeader header;      // what the last answer's header lines said
    bool headerDone = false;  // the empty line that ends that header arrived
    bool connected = false;   // the connection stood, with its tunnel and TLS: the request could go
    bool closeNotify = false;    // https: the server ended its side with close_notify
    std::uint64_t received = 0;  // bytes of the body given to the sink
    bool waitedTooLong = false;  // silent past the wait limit, and ended for it
    bool cancelled = false;      // the caller's stop token was triggered
};

// The response for `a`, the first rule that applies deciding its outcome
// and its status:
// - cancelled: Cancelled, 0;
// - a code outside 100 to 299 decides alone: Answered (Invalid when the
//   header had a line libcurl could not take), with that code;
// - a code from 100 to 299, which it keeps:
//   Invalid for a header that cannot be read (two lengths that differ, a
//   malformed length or line, a line libcurl refused) or a chunk size that
//   does not read (a receive error with no errno of the socket's);
//   Unrequested for a Content-Encoding or a Transfer-Encoding but chunked;
//   Answered for an informational code other than 100 whose header ended;
//   Incomplete when cut short: silent past the limit, the header not ended,
//   a 100 with no answer after it, any error of libcurl's but the sink's
//   refusal (CURLE_WRITE_ERROR), or over https a body that only the close
//   ends, closed without the server's close_notify;
//   Answered otherwise;
// - no code: Untrusted, 0, for a certificate refused, with cause
//   "<host>:<port>: <why>"; Unreachable, 500, for silence past the limit
//   before the connection stood or a server not reached; NoResponse, 0,
//   otherwise.
// An Answered 3xx tells its Location. Unreachable and NoResponse tell
// viaProxy (a proxy set, and no tunnel of it standing) and, when
// libcurl's code says something a user can act on, the cause
// "<where>: <why>", where being the URL's authority or else the proxy's
// address as tried (never its credentials).
HttpResponse classify(const Arrival& a);

}  // namespace solmara
