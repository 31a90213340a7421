#include "tools/demo-service/server.h"

#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "tools/demo-service/hash.h"

namespace solmara::demo {

namespace {

// The socket of the connection a request came on: the one whose two ends
// are the request's. -1 when none is found.
int connectionOf(const httplib::Request& request) {
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return -1;
    int found = -1;
    while (const dirent* e = ::readdir(fds)) {
        const int fd = std::atoi(e->d_name);
        if (fd <= 2 || fd == ::dirfd(fds)) continue;
        sockaddr_in local{}, peer{};
        socklen_t a = sizeof local, b = sizeof peer;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &a) != 0 ||
            ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &b) != 0 ||
            local.sin_family != AF_INET)
            continue;
        if (ntohs(local.sin_port) == request.local_port &&
            ntohs(peer.sin_port) == request.remote_port) {
            found = fd;
            break;
        }
    }
    ::closedir(fds);
    return found;
}

// Ends the connection at once, with a reset when `reset`, a quiet close
// otherwise. The descriptor stays valid (now an unconnected socket) for the
// server, which closes it when its own writes fail.
void dropConnection(int fd, bool reset) {
    if (reset) {
        const linger hard{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    const int blank = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (blank < 0) return;
    ::dup2(blank, fd);
    ::close(blank);
}

// Waits, up to ten minutes, for the client at the other end to give up, or
// for the service to stop.
void awaitHangUp(int fd, const std::atomic<bool>& stopping) {
    for (int i = 0; i < 600 * 20 && !stopping; ++i) {
        pollfd p{fd, POLLRDHUP, 0};
        if (::poll(&p, 1, 50) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) return;
    }
}

}  // namespace

Fault faultOf(const Flakiness& f, const std::string& target, unsigned attempt) {
    if (attempt >= 2 || f.failShare <= 0) return Fault::None;
    const std::uint64_t h = mix(f.seed ^ mix(hashText(target) + attempt));
    const double draw = static_cast<double>(h >> 11) * 0x1.0p-53;
    if (draw >= f.failShare) return Fault::None;
    switch (mix(h) % 3) {
        case 0:
            return Fault::Reset;
        case 1:
            return Fault::Busy;
        default:
            return Fault::Silence;
    }
}

std::function<void()> setUpService(httplib::Server& server, const GeneratorOptions& options,
                                   const Flakiness& flakiness) {
    // One request per connection: the reply then carries "Connection: close"
    // and the socket is closed after it, for HTTP/1.0 and HTTP/1.1 alike.
    server.set_keep_alive_max_count(1);

    struct Attempts {
        std::mutex mutex;
        std::map<std::string, unsigned> byTarget;
    };
    auto attempts = std::make_shared<Attempts>();
    auto stopping = std::make_shared<std::atomic<bool>>(false);
    server.Get(kQueryPath, [options, flakiness, attempts, stopping](const httplib::Request& request,
                                                                    httplib::Response& response) {
        if (flakiness.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(flakiness.delayMs));
        Fault fault = Fault::None;
        if (flakiness.failShare > 0) {
            std::lock_guard lock(attempts->mutex);
            fault = faultOf(flakiness, request.target, attempts->byTarget[request.target]++);
        }
        const int connection = fault == Fault::None ? -1 : connectionOf(request);
        if (fault == Fault::Busy || (fault != Fault::None && connection < 0)) {
            response.status = 503;
            return;
        }
        if (fault == Fault::Silence) {
            awaitHangUp(connection, *stopping);
            dropConnection(connection, false);
            response.status = 503;  // for the log; nobody hears it
            return;
        }

        Answer answer = answerQuery(request.params, options);
        response.status = answer.status;
        if (fault == Fault::Reset) {
            // The header and half the body, then a reset.
            auto body = std::make_shared<std::string>(std::move(answer.body));
            response.set_content_provider(
                body->size(), "text/plain; charset=utf-8",
                [body, connection](std::size_t, std::size_t, httplib::DataSink& sink) {
                    sink.write(body->data(), body->size() / 2);
                    dropConnection(connection, true);
                    return false;
                });
            return;
        }
        // Moved, not copied: a benchmark's answer can run to megabytes.
        response.set_header("Content-Type", "text/plain; charset=utf-8");
        response.body = std::move(answer.body);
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

    return [&server, stopping] {
        *stopping = true;
        server.stop();
    };
}

}  // namespace solmara::demo
