#pragma once
// The demo service's HTTP side: the query route, answered by answerQuery.

#include <httplib.h>

#include <cstdint>
#include <functional>

#include "tools/demo-service/generator.h"

namespace solmara::demo {

// How the stand-in imitates a remote, flaky service.
struct Flakiness {
    // Waited before each answer, failures included.
    int delayMs = 0;
    // The share of attempts, 0 to 1, that fail: an answer that breaks off
    // with a reset, a 503, or silence until the client gives up. Only a
    // window's first two attempts may fail, so a third always gets through.
    double failShare = 0;
    // Which attempts fail, and how, follows from the seed, the request's
    // target and the attempt's number for that target alone, whatever the
    // order the requests come in.
    std::uint64_t seed = 1;
};

enum class Fault { None, Reset, Busy, Silence };

// The fault of attempt `attempt` (from 0) at `target`.
Fault faultOf(const Flakiness& f, const std::string& target, unsigned attempt);

inline constexpr const char* kQueryPath = "/api/consulta_automatica/index.php";

// Routes GET kQueryPath on `server` to answerQuery with `options`, as
// "text/plain; charset=utf-8" with a Content-Length, and makes the server
// close every connection after its one answer ("Connection: close"), whatever
// the request asks for: the program's client speaks HTTP/1.0 and announces a
// keep-alive it never uses. Other paths get 404 with a one-line text.
// Returns how to stop the server: unlike server.stop() alone, it also ends
// the silences in progress, which would hold the stop until their clients
// give up.
[[nodiscard]] std::function<void()> setUpService(httplib::Server& server,
                                                 const GeneratorOptions& options,
                                                 const Flakiness& flakiness = {});

}  // namespace solmara::demo
