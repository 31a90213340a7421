#pragma once
// A loopback HTTP server for tests that records every request's raw bytes
// and answers with a script: bytes to send, pauses, then the close.

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testing_support {

// A repeat without end: the step goes on until the client hangs up or the
// server is destroyed, so that what a test sees never hangs on which of the
// two sides is faster. Such a step needs bytes or a pause.
inline constexpr int kUntilHangUp = -1;

struct Step {
    std::string bytes;                        // sent as they stand
    std::chrono::milliseconds pauseAfter{0};  // silence after sending them
    int repeat = 1;                           // bytes and pause, this many times (or kUntilHangUp)
    bool reset = false;                       // then end the connection with a reset, not a close
};
using Script = std::vector<Step>;  // the connection closes after the last step

// Silence until the client gives up.
inline Step silenceUntilHangUp() {
    return Step{"", std::chrono::milliseconds(20), kUntilHangUp};
}

inline Script answer(std::string_view statusLine, std::string_view body,
                     std::string_view extraHeaders = "") {
    std::string head = std::string(statusLine) + "\r\n" + std::string(extraHeaders) +
                       "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    return {Step{head + std::string(body)}};
}
inline Script ok(std::string_view body) {
    return answer("HTTP/1.0 200 OK", body);
}

class ScriptedServer {
  public:
    // `respond` picks the script for the n-th request (from 0) and its bytes.
    using Responder = std::function<Script(std::size_t n, const std::string& request)>;

    // Where the script starts: once the request head has come (up to its
    // empty line), or as soon as any bytes have (a TLS ClientHello, which
    // has no such line).
    enum class Start { AfterHead, OnFirstBytes };

    // One connection at a time, in the order they come; or, `concurrent`,
    // each connection on a thread of its own, as a real server would serve
    // clients that fetch in parallel.
    explicit ScriptedServer(Responder respond, bool concurrent = false,
                            Start start = Start::AfterHead)
        : respond_(std::move(respond)), concurrent_(concurrent), start_(start) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ < 0) throw std::runtime_error("socket");
        int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 16) != 0)
            throw std::runtime_error("bind/listen");
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    ~ScriptedServer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
        for (std::thread& t : connections_) t.join();
        ::close(listener_);
    }

    std::uint16_t port() const { return port_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    bool stopping() const {
        std::lock_guard lock(mutex_);
        return stopping_;
    }

    // Waits up to `d` on connection `c`, or less when the client has gone
    // (so a silence never holds the next connection up for nobody) or the
    // server is being destroyed.
    bool pause(int c, std::chrono::milliseconds d) {
        const auto until = std::chrono::steady_clock::now() + d;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return true;
            {
                std::unique_lock lock(mutex_);
                if (wake_.wait_for(lock, std::min(left, std::chrono::milliseconds(20)),
                                   [this] { return stopping_; }))
                    return false;
            }
            pollfd p{c, POLLRDHUP, 0};
            if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) return false;
        }
    }

    void serve() {
        while (!stopping()) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            if (concurrent_) {
                connections_.emplace_back([this, c] { answer(c); });
            } else {
                answer(c);
            }
        }
    }

    void answer(int c) {
        const std::string request = readRequest(c);
        std::size_t n;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            n = served_++;
        }
        play(c, respond_(n, request));
        ::close(c);
    }

    // Sends all of `bytes`, waiting for room in short slices: a client that
    // stops reading without going away holds the server only until it is
    // destroyed. False when the client has gone or the server is stopping.
    bool sendAll(int c, std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(c, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                if (stopping()) return false;
                pollfd p{c, POLLOUT, 0};
                ::poll(&p, 1, 20);
            } else {
                return false;
            }
        }
        return true;
    }

    // Bytes sent on `c` that the client's side has not acknowledged.
    static int unacknowledged(int c) {
        int n = 0;
        return ::ioctl(c, SIOCOUTQ, &n) == 0 ? n : 0;
    }

    void play(int c, const Script& script) {
        for (const Step& s : script) {
            for (int i = 0; s.repeat == kUntilHangUp || i < s.repeat; ++i) {
                if (stopping()) return;
                if (!s.bytes.empty() && !sendAll(c, s.bytes)) return;
                if (s.pauseAfter.count() > 0 && !pause(c, s.pauseAfter)) return;
            }
            if (s.reset) {
                // A reset drops what the client's side has not yet taken
                // in: the bytes sent go first, acknowledged (bounded).
                for (int waits = 0; waits < 250 && unacknowledged(c) > 0; ++waits) {
                    if (!pause(c, std::chrono::milliseconds(20))) break;
                }
                const linger hard{1, 0};
                ::setsockopt(c, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                return;
            }
        }
    }

    // The request head, up to and including the empty line, or the first
    // bytes (bounded in size and in time).
    std::string readRequest(int c) {
        std::string data;
        char buf[4096];
        for (int waits = 0; waits < 100 && data.find("\r\n\r\n") == std::string::npos &&
                            data.size() < (1u << 20);) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) {
                ++waits;
                continue;
            }
            const ssize_t r = ::recv(c, buf, sizeof buf, 0);
            if (r <= 0) break;
            data.append(buf, static_cast<std::size_t>(r));
            if (start_ == Start::OnFirstBytes) break;
        }
        return data;
    }

    Responder respond_;
    bool concurrent_;
    Start start_;
    std::size_t served_ = 0;                // guarded by mutex_
    std::vector<std::thread> connections_;  // of a concurrent server
    int listener_ = -1;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// Answers that fail: a 503, a 404, a body cut short by a close, and a reset
// before any byte.
inline Script busy() {
    return answer("HTTP/1.0 503 Service Unavailable", "");
}
inline Script notFound() {
    return answer("HTTP/1.0 404 Not Found", "");
}
inline Script cutBody() {
    return {Step{"HTTP/1.0 200 OK\r\nContent-Length: 999\r\n\r\nMETAR PART"}};
}
inline Script resetFirst() {
    return {Step{"", std::chrono::milliseconds(10), 1, true}};
}

// A port of 127.0.0.1 that nothing listens on any more: a server's, closed.
inline int closedPort() {
    ScriptedServer gone([](std::size_t, const std::string&) { return Script{}; });
    return gone.port();
}

}  // namespace testing_support
