#pragma once
// A scripted server's answers chosen by window rather than by arrival, so
// that a run fetching windows in any order meets the same service: each
// window's attempts get their planned scripts in turn, then a success.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/scripted_server.h"

namespace testing_support {

// The window a request asks for: the value of its data_ini (empty if none).
inline std::string requestedWindow(const std::string& request) {
    const auto at = request.find("data_ini=");
    if (at == std::string::npos) return {};
    const auto end = request.find_first_of("& ", at);
    return request.substr(at + 9, end - (at + 9));
}

// Window start stamp -> the scripts of its first attempts.
using WindowPlan = std::map<std::string, std::vector<Script>>;

// A responder for ScriptedServer: the plan's scripts for each window's
// first attempts, then "200" with body "<stamp>=\r\n" plus `extra`.
inline ScriptedServer::Responder byWindow(WindowPlan plan, std::string extra = "") {
    auto tries = std::make_shared<std::map<std::string, std::size_t>>();
    return [plan = std::move(plan), extra = std::move(extra), tries](std::size_t,
                                                                     const std::string& request) {
        const std::string window = requestedWindow(request);
        const std::size_t attempt = (*tries)[window]++;
        const auto planned = plan.find(window);
        if (planned != plan.end() && attempt < planned->second.size())
            return planned->second[attempt];
        return ok("METAR " + window + "=\r\n" + extra);
    };
}

}  // namespace testing_support
