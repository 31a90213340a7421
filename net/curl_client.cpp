#include "net/curl_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>

#include "net/answer_header.h"
#include "net/classify.h"
#include "net/endpoint.h"
#include "net/proxy.h"

namespace solmara {

namespace {

using Clock = std::chrono::steady_clock;

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// State shared with the C callbacks of one transfer. The callbacks never let
// an exception out: curl is C. One that the body's sink throws is kept and
// passed on once the transfer is released.
struct Transfer {
    CURL* easy = nullptr;
    BodySink* sink = nullptr;
    std::stop_token stop;
    std::exception_ptr error;
    bool connected = false;
    bool headerDone = false;
    bool delivered = false;  // a piece went to the sink during this perform
    AnswerHeader header;
    std::uint64_t received = 0;
    // TLS: the alert libcurl's trace announced is the next record it shows,
    // and whether one of them was the server's close_notify.
    bool alertNext = false;
    bool closeNotify = false;
};

size_t onBody(char* data, size_t size, size_t n, void* user) noexcept {
    auto* t = static_cast<Transfer*>(user);
    long code = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
    // A body that is not kept, or that could not be understood, is not read;
    // nor one the caller no longer wants (curl may read many buffers within
    // one perform).
    if (code < 100 || code > 299 || !readable(t->header) || t->stop.stop_requested()) return 0;
    t->delivered = true;
    t->received += size * n;
    try {
        if (t->sink->take(std::string_view(data, size * n))) return size * n;
    } catch (...) {
        t->error = std::current_exception();
    }
    return 0;  // ends the transfer with a write error
}

size_t onHeader(char* data, size_t size, size_t n, void* user) noexcept {
    // The empty line after the headers. A 1xx answer's is followed by the
    // status line of another answer, whose headers start anew.
    auto* t = static_cast<Transfer*>(user);
    const std::string_view line(data, size * n);
    if (line == "\r\n" || line == "\n") {
        t->headerDone = true;
    } else if (line.size() >= 5 && (line[0] | 0x20) == 'h' && (line[1] | 0x20) == 't' &&
               (line[2] | 0x20) == 't' && (line[3] | 0x20) == 'p' && line[4] == '/') {
        t->headerDone = false;
        t->header = {};
    } else if (!t->headerDone) {
        readHeaderLine(line, t->header);
    }
    return size * n;
}

// libcurl's trace of the TLS records (OpenSSL's message callback), the one
// way it tells that the server ended its side with close_notify. Each
// received record is announced by a text line ("TLSv1.3 (IN), TLS alert,
// ...") and then given raw: an alert's two bytes are its level and its
// description, 0 for close_notify.
int onTrace(CURL*, curl_infotype type, char* data, size_t size, void* user) noexcept {
    auto* t = static_cast<Transfer*>(user);
    const std::string_view bytes(data, size);
    if (type == CURLINFO_TEXT) {
        t->alertNext = bytes.find("(IN), TLS alert,") != std::string_view::npos;
    } else if (type == CURLINFO_SSL_DATA_IN) {
        if (t->alertNext && size == 2 && bytes[1] == 0) t->closeNotify = true;
        t->alertNext = false;
    }
    return 0;
}

int onConnected(void* user, char*, char*, int, int) noexcept {
    static_cast<Transfer*>(user)->connected = true;
    return CURL_PREREQFUNC_OK;
}

// The scheme of an "https://" URL, or http.
Scheme schemeOf(std::string_view url) {
    return url.starts_with("https://") ? Scheme::Https : Scheme::Http;
}

// The host of an authority "host[:port]" or "[v6][:port]", bare.
std::string_view hostOf(std::string_view authority) {
    if (authority.starts_with('[')) return authority.substr(1, authority.find(']') - 1);
    return authority.substr(0, authority.find(':'));
}

// The address curl last tried, "ip:port" ("[v6]:port"); empty when it never
// got one (a name not found).
std::string triedAddress(CURL* e) {
    char* ip = nullptr;
    long port = 0;
    if (curl_easy_getinfo(e, CURLINFO_PRIMARY_IP, &ip) != CURLE_OK || !ip || !*ip ||
        curl_easy_getinfo(e, CURLINFO_PRIMARY_PORT, &port) != CURLE_OK || port <= 0)
        return {};
    const std::string address = std::strchr(ip, ':') ? "[" + std::string(ip) + "]" : ip;
    return address + ":" + std::to_string(port);
}

}  // namespace

std::string hostHeader(std::string_view url) {
    std::string_view authority = urlAuthority(url);
    const auto bracket = authority.rfind(']');
    const auto colon = authority.rfind(':');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        if (authority.substr(colon + 1) == std::to_string(defaultPort(schemeOf(url))))
            authority = authority.substr(0, colon);
    }
    return std::string(authority);
}

namespace {

HttpResponse notSent(std::string detail) {
    return {.outcome = Outcome::Unreachable, .status = 500, .detail = std::move(detail)};
}

}  // namespace

CurlHttpClient::CurlHttpClient(std::chrono::milliseconds waitLimit, std::string caPem)
    : waitLimit_(waitLimit), caPem_(std::move(caPem)) {
    if (!caPem_.empty()) caStore_ = CaStore::fromPem(caPem_);
}

CurlHttpClient::~CurlHttpClient() = default;

namespace {

// libcurl's hook on each transfer's TLS context, before its handshake.
CURLcode onSslContext(CURL*, void* sslCtx, void* store) noexcept {
    return static_cast<const CaStore*>(store)->attachTo(sslCtx) ? CURLE_OK : CURLE_SSL_CERTPROBLEM;
}

// Our own header list, in the order the service has always received it;
// "Accept:" removes the header curl would add. Null when out of memory.
std::unique_ptr<curl_slist, SlistDeleter> requestHeaders(const std::string& url) {
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const std::string& line :
         {"Host: " + hostHeader(url), std::string("Keep-Alive: 30"),
          std::string("Connection: keep-alive"), "User-Agent: " + std::string(kUserAgent),
          std::string("Accept:")}) {
        curl_slist* next = curl_slist_append(headers.get(), line.c_str());
        if (!next) return nullptr;
        (void)headers.release();
        headers.reset(next);
    }
    return headers;
}

// What a transfer's set-up needs besides its handle; everything pointed to
// outlives the transfer.
struct Request {
    const std::string& url;
    const std::string& proxy;  // empty for none
    curl_slist* headers;
    char* error;  // CURL_ERROR_SIZE bytes
    // The client's CA bundle (empty for none) and its authorities parsed,
    // null when OpenSSL could not.
    const std::string& caPem;
    const CaStore* caStore;
};

// Sets `t.easy` up for `request`, its callbacks given `t`. Empty when every
// option took; else libcurl's words for the first that did not, which mean
// a libcurl built without it: the transfer would not be what the service
// expects, so it is reported as not sent.
std::string setUp(Transfer& t, const Request& request) {
    CURL* e = t.easy;
    const Scheme scheme = schemeOf(request.url);
    const CURLcode setup[] = {
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, request.error),
        curl_easy_setopt(e, CURLOPT_URL, request.url.c_str()),
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, std::string(schemeName(scheme)).c_str()),
        curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0)),
        curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L),
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, request.headers),
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L),
        curl_easy_setopt(e, CURLOPT_PROXY, request.proxy.c_str()),
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L),
        curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 512L * 1024L),
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody),
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &t),
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader),
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &t),
        curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, onConnected),
        curl_easy_setopt(e, CURLOPT_PREREQDATA, &t),
    };
    for (const CURLcode c : setup)
        if (c != CURLE_OK) return curl_easy_strerror(c);
    // Over TLS, the trace is how the server's close_notify is seen.
    if (scheme == Scheme::Https) {
        for (const CURLcode c :
             {curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, onTrace),
              curl_easy_setopt(e, CURLOPT_DEBUGDATA, &t), curl_easy_setopt(e, CURLOPT_VERBOSE, 1L)})
            if (c != CURLE_OK) return curl_easy_strerror(c);
    }
    // The certificate and the name are verified as libcurl does by default;
    // a bundle named adds its authorities to the system's: those parsed once
    // when the TLS library is OpenSSL (libcurl refuses the hook otherwise),
    // else the bundle's bytes, which libcurl parses for each transfer (the
    // client's copy outlives the handle).
    bool hooked = false;
    if (request.caStore && curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, onSslContext) == CURLE_OK)
        hooked = curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, request.caStore) == CURLE_OK;
    if (!request.caPem.empty() && !hooked) {
        curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, nullptr);
        // libcurl only reads the blob, which CURL_BLOB_NOCOPY leaves where it is.
        curl_blob blob{const_cast<char*>(request.caPem.data()), request.caPem.size(),
                       CURL_BLOB_NOCOPY};
        const CURLcode c = curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
        if (c != CURLE_OK) return curl_easy_strerror(c);
    }
    return {};
}

// How the transfer loop ended.
struct LoopEnd {
    CURLcode result = CURLE_OK;  // libcurl's, when it ended the transfer
    bool cancelled = false;
    bool waitedTooLong = false;
};

// Drives the transfer `t`, added to `multi`, until libcurl ends it, `stop`
// is triggered, or no socket has had anything for us for longer than
// `waitLimit`.
LoopEnd transfer(CURLM* multi, Transfer& t, const std::stop_token& stop,
                 std::chrono::milliseconds waitLimit) {
    LoopEnd end;
    // The wait limit counts from the last time a socket had anything for
    // us, whatever the phase: the connection, a proxy's tunnel, the TLS
    // handshake, the header (trickled a byte at a time, it is data) and the
    // body. libcurl's own limits are longer than any of ours.
    // The client's own work on what woke it (a piece for the sink, or the
    // TLS set-up once the connection stands: its CA store, slow under the
    // sanitizers) is no silence of the server's, so the clock restarts when
    // that work ends.
    auto lastData = Clock::now();
    bool woken = false;
    for (;;) {
        int running = 0;
        t.delivered = false;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            end.result = CURLE_OUT_OF_MEMORY;
            return end;
        }
        if (t.delivered || woken) lastData = Clock::now();
        woken = false;
        if (running == 0) {
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left))
                if (msg->msg == CURLMSG_DONE) end.result = msg->data.result;
            return end;
        }
        if (stop.stop_requested()) {
            end.cancelled = true;
            return end;
        }
        const auto silent =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastData);
        if (silent > waitLimit) {
            end.waitedTooLong = true;
            return end;
        }
        const auto timeout = std::min(std::chrono::milliseconds(1000),
                                      waitLimit - silent + std::chrono::milliseconds(1));
        int ready = 0;
        if (curl_multi_poll(multi, nullptr, 0, static_cast<int>(timeout.count()), &ready) !=
            CURLM_OK) {
            end.result = CURLE_OUT_OF_MEMORY;
            return end;
        }
        // The wake-up of a stop request is not counted in `ready`.
        if (ready > 0) {
            lastData = Clock::now();
            woken = true;
        }
    }
}

// What libcurl and the callbacks of the ended transfer `t` know, for
// classify().
Arrival arrivalOf(const Transfer& t, const LoopEnd& end, const Request& request) {
    CURL* e = t.easy;
    Arrival a{.url = request.url, .proxy = request.proxy};
    if (curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &a.code) != CURLE_OK) a.code = 0;
    if (curl_easy_getinfo(e, CURLINFO_OS_ERRNO, &a.osErrno) != CURLE_OK) a.osErrno = 0;
    if (curl_easy_getinfo(e, CURLINFO_SSL_VERIFYRESULT, &a.verifyResult) != CURLE_OK)
        a.verifyResult = 0;
    if (curl_easy_getinfo(e, CURLINFO_HTTP_CONNECTCODE, &a.tunnelCode) != CURLE_OK)
        a.tunnelCode = 0;
    a.triedAddress = triedAddress(e);
    a.result = end.result;
    a.detail = request.error[0] ? request.error : curl_easy_strerror(end.result);
    a.header = t.header;
    a.headerDone = t.headerDone;
    a.connected = t.connected;
    a.closeNotify = t.closeNotify;
    a.received = t.received;
    a.waitedTooLong = end.waitedTooLong;
    a.cancelled = end.cancelled || t.stop.stop_requested();
    return a;
}

}  // namespace

HttpResponse CurlHttpClient::get(const std::string& url, std::stop_token stop, BodySink& body) {
    std::unique_ptr<CURL, EasyDeleter> h(curl_easy_init());
    if (!h) return notSent("curl_easy_init failed");
    Transfer t;
    t.easy = h.get();
    t.sink = &body;
    t.stop = stop;

    const auto headers = requestHeaders(url);
    if (!headers) return notSent("out of memory");
    const std::string proxy = environmentProxy(hostOf(urlAuthority(url)), schemeOf(url));
    char error[CURL_ERROR_SIZE] = {};
    const Request request{.url = url,
                          .proxy = proxy,
                          .headers = headers.get(),
                          .error = error,
                          .caPem = caPem_,
                          .caStore = caStore_.get()};
    if (const std::string fault = setUp(t, request); !fault.empty()) return notSent(fault);

    // The multi interface lets a stop request wake the wait at once instead
    // of at curl's next progress tick.
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), t.easy) != CURLM_OK)
        return notSent("curl_multi_init failed");
    std::stop_callback wake(stop, [m = multi.get()] { curl_multi_wakeup(m); });
    const LoopEnd end = transfer(multi.get(), t, stop, waitLimit_);
    curl_multi_remove_handle(multi.get(), t.easy);
    if (t.error) std::rethrow_exception(t.error);
    return classify(arrivalOf(t, end, request));
}

}  // namespace solmara
