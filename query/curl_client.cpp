#include "curl_client.h"

#include <curl/curl.h>

#include <memory>

namespace solmara {

namespace {

using Clock = std::chrono::steady_clock;

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// State shared with the C callbacks of one transfer. The callbacks never let
// an exception out: curl is C.
struct Transfer {
    std::string body;
    std::stop_token stop;
    std::chrono::milliseconds waitLimit{};
    bool connected = false;
    Clock::time_point lastData{};
    bool cancelled = false;
    bool waitedTooLong = false;
};

size_t onBody(char* data, size_t size, size_t n, void* user) noexcept {
    auto* t = static_cast<Transfer*>(user);
    try {
        t->body.append(data, size * n);
    } catch (...) {
        return 0;  // ends the transfer with a write error
    }
    t->lastData = Clock::now();
    return size * n;
}

size_t onHeader(char*, size_t size, size_t n, void* user) noexcept {
    static_cast<Transfer*>(user)->lastData = Clock::now();
    return size * n;
}

int onConnected(void* user, char*, char*, int, int) noexcept {
    auto* t = static_cast<Transfer*>(user);
    t->connected = true;
    t->lastData = Clock::now();
    return CURL_PREREQFUNC_OK;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
    auto* t = static_cast<Transfer*>(user);
    if (t->stop.stop_requested()) {
        t->cancelled = true;
        return 1;
    }
    if (t->connected && Clock::now() - t->lastData > t->waitLimit) {
        t->waitedTooLong = true;
        return 1;
    }
    return 0;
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

}  // namespace

std::string hostHeader(std::string_view url) {
    constexpr std::string_view scheme = "http://";
    if (url.substr(0, scheme.size()) != scheme) return {};
    std::string_view authority = url.substr(scheme.size());
    authority = authority.substr(0, authority.find('/'));
    const auto bracket = authority.rfind(']');
    const auto colon = authority.rfind(':');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        if (authority.substr(colon + 1) == "80") authority = authority.substr(0, colon);
    }
    return std::string(authority);
}

HttpResponse CurlHttpClient::get(const std::string& url, std::stop_token stop) {
    HttpResponse r;
    std::unique_ptr<CURL, EasyDeleter> h(curl_easy_init());
    if (!h) {
        r.outcome = Outcome::Unreachable;
        r.status = 500;
        r.detail = "curl_easy_init failed";
        return r;
    }

    Transfer t;
    t.stop = std::move(stop);
    t.waitLimit = waitLimit_;

    // Our own header list, in the order the service has always received it;
    // "Accept:" removes the header curl would add.
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const std::string& line :
         {"Host: " + hostHeader(url), std::string("Keep-Alive: 30"),
          std::string("Connection: keep-alive"), "User-Agent: " + std::string(kUserAgent),
          std::string("Accept:")}) {
        curl_slist* next = curl_slist_append(headers.get(), line.c_str());
        if (!next) {
            r.outcome = Outcome::Unreachable;
            r.status = 500;
            r.detail = "out of memory";
            return r;
        }
        (void)headers.release();
        headers.reset(next);
    }

    char error[CURL_ERROR_SIZE] = {};
    CURL* e = h.get();
    // Options that fail here mean a libcurl built without them; the transfer
    // would not be what the service expects, so report it as not sent.
    const CURLcode setup[] = {
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error),
        curl_easy_setopt(e, CURLOPT_URL, url.c_str()),
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http"),
        curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0)),
        curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L),
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get()),
        curl_easy_setopt(e, CURLOPT_PROXY, ""),
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L),
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L),
        curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 512L * 1024L),
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody),
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &t),
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader),
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &t),
        curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, onConnected),
        curl_easy_setopt(e, CURLOPT_PREREQDATA, &t),
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress),
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t),
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L),
    };
    for (const CURLcode c : setup) {
        if (c != CURLE_OK) {
            r.outcome = Outcome::Unreachable;
            r.status = 500;
            r.detail = curl_easy_strerror(c);
            return r;
        }
    }

    const CURLcode rc = curl_easy_perform(e);
    long code = 0;
    if (curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK) code = 0;
    r.detail = error[0] ? error : curl_easy_strerror(rc);
    r.body = std::move(t.body);

    if (t.cancelled) {
        r.outcome = Outcome::Cancelled;
        r.status = 0;
    } else if (code != 0) {
        // A status line arrived: it decides, also when the body was cut short.
        r.outcome = Outcome::Answered;
        r.status = code;
    } else if (!t.waitedTooLong && isUnreachable(rc)) {
        r.outcome = Outcome::Unreachable;
        r.status = 500;
    } else {
        r.outcome = Outcome::NoResponse;
        r.status = 0;
    }
    return r;
}

}  // namespace solmara
