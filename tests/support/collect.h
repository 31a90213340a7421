#pragma once
// A client's answer with its body gathered whole, for the tests that look at
// both at once.

#include <stop_token>
#include <string>
#include <string_view>

#include "net/http.h"

namespace testing_support {

// One GET of `url`, the body of a success collected into the response's
// `body`; otherwise as HttpClient::get.
inline solmara::HttpResponse collect(solmara::HttpClient& http, const std::string& url,
                                     std::stop_token stop = {}) {
    struct Gather final : solmara::BodySink {
        std::string body;
        bool take(std::string_view piece) override {
            body.append(piece);
            return true;
        }
    } gather;
    solmara::HttpResponse r = http.get(url, std::move(stop), gather);
    r.body = std::move(gather.body);
    return r;
}

}  // namespace testing_support
