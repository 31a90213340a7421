#pragma once
// The demo service's HTTP side: the query route, answered by answerQuery.

#include <httplib.h>

#include "generator.h"

namespace solmara::demo {

inline constexpr const char* kQueryPath = "/api/consulta_automatica/index.php";

// Routes GET kQueryPath on `server` to answerQuery with `options`, as
// "text/plain; charset=utf-8" with a Content-Length, and makes the server
// close every connection after its one answer ("Connection: close"), whatever
// the request asks for: the program's client speaks HTTP/1.0 and announces a
// keep-alive it never uses. Other paths get 404 with a one-line text.
void setUpService(httplib::Server& server, const GeneratorOptions& options);

}  // namespace solmara::demo
