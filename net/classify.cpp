#include "net/classify.h"

#include "net/curl_errors.h"
#include "net/endpoint.h"
#include "net/proxy.h"

namespace solmara {

namespace {

// Whether the header of `a`'s answer could not be read: a line libcurl
// cannot take.
bool unreadableHeader(const Arrival& a) {
    return !a.headerDone && !a.waitedTooLong && isUnreadableHeader(a.result);
}

// The outcome of `a`, whose code is from 100 to 299.
Outcome successOutcome(const Arrival& a) {
    const long code = a.code;
    const CURLcode rc = a.result;
    const AnswerHeader& h = a.header;
    // A chunk size libcurl cannot read ends the receipt with no error of
    // the socket's; a reset gives ECONNRESET.
    const bool badChunk = h.chunked && rc == CURLE_RECV_ERROR && a.osErrno == 0;
    if (h.lengthsDiffer || h.malformed || unreadableHeader(a) || badChunk) return Outcome::Invalid;
    if (!h.encoding.empty()) return Outcome::Unrequested;
    // An informational code other than Continue, taken as the final answer:
    // its header is all of it.
    if (code != 100 && code < 200 && a.headerDone) return Outcome::Answered;
    // A body with neither a length nor chunks, which only the close ends.
    const bool readToClose = !h.length && !h.chunked && code >= 200 && code != 204 && code != 304;
    // Cut before its announced length, its last chunk, the end of its header
    // or the answer a Continue promised; over TLS, a body that only its close
    // ends must end with close_notify, or an attacker's TCP close would pass
    // for its end. A write error is the sink's own refusal, which the caller
    // knows of.
    if (a.waitedTooLong || !a.headerDone || code == 100 ||
        (rc != CURLE_OK && rc != CURLE_WRITE_ERROR) ||
        (rc == CURLE_OK && readToClose && a.url.starts_with("https://") && !a.closeNotify))
        return Outcome::Incomplete;
    return Outcome::Answered;
}

// The outcome and status of `a`, and the Untrusted cause.
HttpResponse outcomeOf(const Arrival& a) {
    HttpResponse r;
    const long code = a.code;
    if (a.cancelled) {
        r.outcome = Outcome::Cancelled;
        r.status = 0;
    } else if (code != 0 && (code < 100 || code > 299)) {
        // Any other code decides alone; its body is not read.
        r.outcome = unreadableHeader(a) ? Outcome::Invalid : Outcome::Answered;
        r.status = code;
    } else if (code != 0) {
        r.outcome = successOutcome(a);
        r.status = code;
        if (r.outcome == Outcome::Unrequested) r.encoding = a.header.encoding;
    } else if (isUntrusted(a.result)) {
        r.outcome = Outcome::Untrusted;
        r.status = 0;
        const auto endpoint = endpointOfUrl(a.url);
        const std::string where =
            endpoint ? endpoint->host + ":" + std::to_string(endpoint->port) : std::string();
        r.cause = where + ": " + untrustedWhy(a.result, a.verifyResult, a.detail);
    } else if (a.waitedTooLong ? !a.connected : isUnreachable(a.result)) {
        // Silent past the limit before the request could go: the
        // connection, the proxy's tunnel or the TLS handshake.
        r.outcome = Outcome::Unreachable;
        r.status = 500;
    } else {
        r.outcome = Outcome::NoResponse;
        r.status = 0;
    }
    return r;
}

}  // namespace

HttpResponse classify(const Arrival& a) {
    HttpResponse r = outcomeOf(a);
    r.detail = a.detail;
    r.received = a.received;
    if (!a.header.chunked) r.announced = a.header.length;
    if (r.outcome == Outcome::Answered && a.code >= 300 && a.code <= 399 &&
        !a.header.location.empty()) {
        r.location = printableLocation(a.header);
        r.toHttps = !a.header.locationCut && redirectsToHttps(a.url, a.header.location);
    }
    if (r.outcome == Outcome::Unreachable || r.outcome == Outcome::NoResponse) {
        // Through a proxy, every connection is the proxy's, until a tunnel
        // it opened stands: what fails inside is the server's. The proxy's
        // address is named as curl tried it, never with the credentials of
        // the setting.
        r.viaProxy = !a.proxy.empty() && !(a.tunnelCode >= 200 && a.tunnelCode <= 299);
        const std::string cause = causeOf(a.result, a.osErrno, a.waitedTooLong);
        if (!cause.empty()) {
            std::string where = std::string(urlAuthority(a.url));
            if (r.viaProxy) {
                where = a.triedAddress;
                if (where.empty()) where = proxyAuthority(a.proxy);
            }
            r.cause = where + ": " + cause;
        }
    }
    return r;
}

}  // namespace solmara
