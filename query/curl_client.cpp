#include "query/curl_client.h"

#include <curl/curl.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>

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

// What the headers of the latest answer said about its body.
struct BodyFraming {
    std::optional<std::uint64_t> length;  // Content-Length
    bool lengthsDiffer = false;           // two Content-Length values that differ
    bool chunked = false;
    std::string encoding;  // an encoding we never asked for, as the header gives it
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
    BodyFraming framing;
    std::uint64_t received = 0;
};

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x | 0x20) == (y | 0x20);
           });
}

std::string_view trimBlanks(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// The server's text as it may reach a terminal: bytes outside printable
// ASCII as %XX, and no more than a line's worth.
std::string printable(std::string_view text) {
    constexpr std::size_t kMost = 80;
    std::string out;
    for (const char c : text.substr(0, kMost)) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7f && b != '%') {
            out += c;
        } else {
            constexpr char hex[] = "0123456789ABCDEF";
            out += {'%', hex[b >> 4], hex[b & 15]};
        }
    }
    return out;
}

// Reads one header line of an answer into its framing. Content-Length may
// come more than once, or as a list, as long as every value is the same.
void readFraming(std::string_view line, BodyFraming& f) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    const std::string_view name = trimBlanks(line.substr(0, colon));
    const std::string_view value = trimBlanks(line.substr(colon + 1));
    if (equalsIgnoringCase(name, "content-length")) {
        for (std::size_t at = 0; at <= value.size();) {
            const std::size_t comma = std::min(value.find(',', at), value.size());
            const std::string_view item = trimBlanks(value.substr(at, comma - at));
            at = comma + 1;
            std::uint64_t v = 0;
            const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), v);
            if (ec != std::errc() || end != item.data() + item.size()) continue;  // curl's to judge
            if (f.length && *f.length != v) f.lengthsDiffer = true;
            f.length = v;
        }
    } else if (equalsIgnoringCase(name, "content-encoding")) {
        f.encoding = printable(value);
    } else if (equalsIgnoringCase(name, "transfer-encoding")) {
        if (equalsIgnoringCase(value, "chunked")) {
            f.chunked = true;
        } else {
            f.encoding = printable(value);
        }
    }
}

// Whether the answer's body is one we read: a success code, and a framing
// that says what its bytes are.
bool readable(const BodyFraming& f) {
    return !f.lengthsDiffer && f.encoding.empty();
}

size_t onBody(char* data, size_t size, size_t n, void* user) noexcept {
    auto* t = static_cast<Transfer*>(user);
    long code = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
    // A body that is not kept, or that could not be understood, is not read;
    // nor one the caller no longer wants (curl may read many buffers within
    // one perform).
    if (code < 100 || code > 299 || !readable(t->framing) || t->stop.stop_requested()) return 0;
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
        t->framing = {};
    } else if (!t->headerDone) {
        readFraming(line, t->framing);
    }
    return size * n;
}

int onConnected(void* user, char*, char*, int, int) noexcept {
    static_cast<Transfer*>(user)->connected = true;
    return CURL_PREREQFUNC_OK;
}

// Codes with which libcurl gives up on a header it cannot take (a line too
// long for it, a malformed one).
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

// Collects a body whole, for HttpClient::get without a sink.
struct Collect final : BodySink {
    std::string body;
    bool take(std::string_view piece) override {
        body.append(piece);
        return true;
    }
};

// The authority of an "http://authority/..." URL as written, "host[:port]";
// empty for any other URL.
std::string_view authorityOf(std::string_view url) {
    constexpr std::string_view scheme = "http://";
    if (url.substr(0, scheme.size()) != scheme) return {};
    const std::string_view rest = url.substr(scheme.size());
    return rest.substr(0, rest.find('/'));
}

// Why a transfer never got an answer, in the status log's words.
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

// The host of an authority "host[:port]" or "[v6][:port]", bare.
std::string_view hostOf(std::string_view authority) {
    if (authority.starts_with('[')) return authority.substr(1, authority.find(']') - 1);
    return authority.substr(0, authority.find(':'));
}

// Whether numeric `host` is `entry`, an address with an optional "/bits".
bool sameNetwork(std::string_view host, std::string_view entry) {
    const auto slash = entry.find('/');
    const std::string address(entry.substr(0, slash));
    const int family = host.find(':') != std::string_view::npos ? AF_INET6 : AF_INET;
    const int width = family == AF_INET6 ? 128 : 32;
    int bits = width;
    if (slash != std::string_view::npos) {
        const std::string_view b = entry.substr(slash + 1);
        const auto [end, ec] = std::from_chars(b.data(), b.data() + b.size(), bits);
        if (ec != std::errc() || end != b.data() + b.size() || bits < 0 || bits > width)
            return false;
    }
    unsigned char h[16], e[16];
    if (::inet_pton(family, std::string(host).c_str(), h) != 1 ||
        ::inet_pton(family, address.c_str(), e) != 1)
        return false;
    for (int i = 0; i < bits; ++i) {
        const int mask = 0x80 >> (i % 8);
        if ((h[i / 8] & mask) != (e[i / 8] & mask)) return false;
    }
    return true;
}

// Whether no_proxy's `list` names `host`: "*" names every host; otherwise
// each entry (separated by commas or blanks) is a domain that names itself
// and its subdomains (a leading dot changes nothing), or an address, with a
// prefix length for a network. As curl reads it.
bool listedIn(std::string_view host, std::string_view list) {
    if (trimBlanks(list) == "*") return true;
    unsigned char probe[16];
    const bool numeric = ::inet_pton(AF_INET, std::string(host).c_str(), probe) == 1 ||
                         ::inet_pton(AF_INET6, std::string(host).c_str(), probe) == 1;
    if (host.ends_with('.')) host.remove_suffix(1);
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t end = std::min(list.find_first_of(", \t", at), list.size());
        std::string_view entry = list.substr(at, end - at);
        at = end + 1;
        if (entry.empty()) continue;
        if (numeric) {
            if (entry.starts_with('[')) entry = entry.substr(1, entry.find(']') - 1);
            if (sameNetwork(host, entry)) return true;
            continue;
        }
        if (entry.starts_with('.')) entry.remove_prefix(1);
        if (entry.ends_with('.')) entry.remove_suffix(1);
        if (entry.empty() || entry.size() > host.size()) continue;
        const std::string_view tail = host.substr(host.size() - entry.size());
        if (equalsIgnoringCase(tail, entry) &&
            (tail.size() == host.size() || host[host.size() - entry.size() - 1] == '.'))
            return true;
    }
    return false;
}

std::string environment(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The proxy for a request to `host`, from the environment as curl reads it
// for an http:// URL: http_proxy (lower case only, as curl), else all_proxy
// or ALL_PROXY; none when no_proxy (or NO_PROXY) names the host. Empty for
// none. Deciding it here, and handing curl the decision, lets a failure name
// the party that failed.
std::string environmentProxy(std::string_view host) {
    std::string proxy = environment("http_proxy");
    if (proxy.empty()) proxy = environment("all_proxy");
    if (proxy.empty()) proxy = environment("ALL_PROXY");
    if (proxy.empty()) return {};
    std::string exempt = environment("no_proxy");
    if (exempt.empty()) exempt = environment("NO_PROXY");
    return listedIn(host, exempt) ? std::string() : proxy;
}

// A proxy setting's "host[:port]", without scheme, credentials or path.
std::string_view proxyAuthority(std::string_view proxy) {
    if (const auto scheme = proxy.find("://"); scheme != std::string_view::npos)
        proxy.remove_prefix(scheme + 3);
    proxy = proxy.substr(0, proxy.find('/'));
    if (const auto at = proxy.rfind('@'); at != std::string_view::npos) proxy.remove_prefix(at + 1);
    return proxy;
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
    std::string_view authority = authorityOf(url);
    const auto bracket = authority.rfind(']');
    const auto colon = authority.rfind(':');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        if (authority.substr(colon + 1) == "80") authority = authority.substr(0, colon);
    }
    return std::string(authority);
}

HttpResponse HttpClient::get(const std::string& url, std::stop_token stop) {
    Collect collect;
    HttpResponse r = get(url, std::move(stop), collect);
    r.body = std::move(collect.body);
    return r;
}

namespace {

HttpResponse notSent(std::string detail) {
    return {.outcome = Outcome::Unreachable, .status = 500, .detail = std::move(detail)};
}

}  // namespace

HttpResponse CurlHttpClient::get(const std::string& url, std::stop_token stop, BodySink& body) {
    std::unique_ptr<CURL, EasyDeleter> h(curl_easy_init());
    if (!h) return notSent("curl_easy_init failed");
    CURL* e = h.get();
    Transfer t;
    t.easy = e;
    t.sink = &body;
    t.stop = stop;

    // Our own header list, in the order the service has always received it;
    // "Accept:" removes the header curl would add.
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const std::string& line :
         {"Host: " + hostHeader(url), std::string("Keep-Alive: 30"),
          std::string("Connection: keep-alive"), "User-Agent: " + std::string(kUserAgent),
          std::string("Accept:")}) {
        curl_slist* next = curl_slist_append(headers.get(), line.c_str());
        if (!next) return notSent("out of memory");
        (void)headers.release();
        headers.reset(next);
    }

    const std::string proxy = environmentProxy(hostOf(authorityOf(url)));

    char error[CURL_ERROR_SIZE] = {};
    // Options that fail here mean a libcurl built without them; the transfer
    // would not be what the service expects, so report it as not sent.
    const CURLcode setup[] = {
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error),
        curl_easy_setopt(e, CURLOPT_URL, url.c_str()),
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http"),
        curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0)),
        curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L),
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get()),
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L),
        curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str()),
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
        if (c != CURLE_OK) return notSent(curl_easy_strerror(c));

    // The multi interface lets a stop request wake the wait at once instead
    // of at curl's next progress tick.
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), e) != CURLM_OK)
        return notSent("curl_multi_init failed");
    std::stop_callback wake(stop, [m = multi.get()] { curl_multi_wakeup(m); });

    bool cancelled = false;
    bool waitedTooLong = false;
    CURLcode rc = CURLE_OK;
    // The wait limit counts from the last time the socket had anything for
    // us, whatever the phase: a header trickled a byte at a time is data.
    auto lastData = Clock::now();
    for (;;) {
        int running = 0;
        t.delivered = false;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            rc = CURLE_OUT_OF_MEMORY;
            break;
        }
        // Time the sink took over a piece is no silence of the server's.
        if (t.delivered) lastData = Clock::now();
        if (running == 0) {
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left))
                if (msg->msg == CURLMSG_DONE) rc = msg->data.result;
            break;
        }
        if (stop.stop_requested()) {
            cancelled = true;
            break;
        }
        auto timeout = std::chrono::milliseconds(1000);
        if (t.connected) {
            const auto silent =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastData);
            if (silent > waitLimit_) {
                waitedTooLong = true;
                break;
            }
            timeout = std::min(timeout, waitLimit_ - silent + std::chrono::milliseconds(1));
        }
        int ready = 0;
        if (curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(timeout.count()), &ready) !=
            CURLM_OK) {
            rc = CURLE_OUT_OF_MEMORY;
            break;
        }
        // The wake-up of a stop request is not counted in `ready`.
        if (ready > 0 || !t.connected) lastData = Clock::now();
    }
    curl_multi_remove_handle(multi.get(), e);
    if (t.error) std::rethrow_exception(t.error);
    if (stop.stop_requested()) cancelled = true;

    long code = 0;
    if (curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK) code = 0;
    long osErrno = 0;
    if (curl_easy_getinfo(e, CURLINFO_OS_ERRNO, &osErrno) != CURLE_OK) osErrno = 0;
    HttpResponse r;
    r.detail = error[0] ? error : curl_easy_strerror(rc);
    r.received = t.received;
    if (!t.framing.chunked) r.announced = t.framing.length;

    // The header could not be read: a line libcurl cannot take.
    const bool unreadableHeader = !t.headerDone && !waitedTooLong && isUnreadableHeader(rc);
    if (cancelled) {
        r.outcome = Outcome::Cancelled;
        r.status = 0;
    } else if (code != 0 && (code < 100 || code > 299)) {
        // Any other code decides alone; its body is not read.
        r.outcome = unreadableHeader ? Outcome::Invalid : Outcome::Answered;
        r.status = code;
    } else if (code != 0) {
        r.status = code;
        // A chunk size libcurl cannot read ends the receipt with no error of
        // the socket's; a reset gives ECONNRESET.
        const bool badChunk = t.framing.chunked && rc == CURLE_RECV_ERROR && osErrno == 0;
        if (t.framing.lengthsDiffer || unreadableHeader || badChunk) {
            r.outcome = Outcome::Invalid;
        } else if (!t.framing.encoding.empty()) {
            r.outcome = Outcome::Unrequested;
            r.encoding = t.framing.encoding;
        } else if (code != 100 && code < 200 && t.headerDone) {
            // An informational code other than Continue, taken as the final
            // answer: its header is all of it.
            r.outcome = Outcome::Answered;
        } else if (waitedTooLong || !t.headerDone || code == 100 ||
                   (rc != CURLE_OK && rc != CURLE_WRITE_ERROR)) {
            // Cut before its announced length, its last chunk, the end of its
            // header or the answer a Continue promised. A write error is the
            // sink's own refusal, which the caller knows of.
            r.outcome = Outcome::Incomplete;
        } else {
            r.outcome = Outcome::Answered;
        }
    } else if (!waitedTooLong && isUnreachable(rc)) {
        r.outcome = Outcome::Unreachable;
        r.status = 500;
    } else {
        r.outcome = Outcome::NoResponse;
        r.status = 0;
    }
    if (r.outcome == Outcome::Unreachable || r.outcome == Outcome::NoResponse) {
        // Through a proxy, every connection is the proxy's; its address is
        // named as curl tried it, never with the credentials of the setting.
        r.viaProxy = !proxy.empty();
        const std::string cause = causeOf(rc, osErrno, waitedTooLong);
        if (!cause.empty()) {
            std::string where = std::string(authorityOf(url));
            if (r.viaProxy) {
                where = triedAddress(e);
                if (where.empty()) where = proxyAuthority(proxy);
            }
            r.cause = where + ": " + cause;
        }
    }
    return r;
}

}  // namespace solmara
