#include "server.h"

#include <utility>

namespace solmara::demo {

void setUpService(httplib::Server& server, const GeneratorOptions& options) {
    // One request per connection: the reply then carries "Connection: close"
    // and the socket is closed after it, for HTTP/1.0 and HTTP/1.1 alike.
    server.set_keep_alive_max_count(1);

    server.Get(kQueryPath, [options](const httplib::Request& request, httplib::Response& response) {
        Answer answer = answerQuery(request.params, options);
        response.status = answer.status;
        // Moved, not copied: a benchmark's answer can run to megabytes.
        response.body = std::move(answer.body);
        response.set_header("Content-Type", "text/plain; charset=utf-8");
    });

    // Called for every status from 400 on; only fills a body left empty.
    const httplib::Server::HandlerWithResponse fillEmptyError = [](const httplib::Request&,
                                                                   httplib::Response& response) {
        if (!response.body.empty()) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        response.set_content(
            response.status == 404 ? "Recurso não encontrado.\r\n" : "Requisição não atendida.\r\n",
            "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    };
    server.set_error_handler(fillEmptyError);
}

}  // namespace solmara::demo
