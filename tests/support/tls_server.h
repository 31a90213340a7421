#pragma once
// A loopback HTTPS server for tests: tls_server.py on Python's ssl module,
// with a certificate authority and server certificates that openssl makes
// in a folder of the test's. It records the bytes of each request received
// inside TLS, and answers every request alike.
//
// The build gives TLS_SERVER_SCRIPT, PYTHON3 and OPENSSL.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/files.h"

namespace testing_support {

class TlsServer {
  public:
    enum class Certificate {
        ForAddress,    // IP 127.0.0.1, signed by the folder's authority
        ForOtherName,  // DNS outro.example only, signed by it
        Expired,       // IP 127.0.0.1, signed by it, expired
        NotYetValid,   // IP 127.0.0.1, signed by it, valid from 2099
    };

    // What the server saw, from its start up to the moment log() asked.
    struct Log {
        std::vector<std::string> requests;  // each request's bytes
        std::size_t connections = 0;        // those and the ones that failed
        std::vector<std::string> failures;  // why, for the curious
    };

    static constexpr std::string_view kBody = "METAR SBGR 010000Z 00000KT CAVOK=";
    static std::string defaultAnswer() {
        return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(kBody.size()) + "\r\n\r\n" +
               std::string(kBody);
    }

    // How the server ends each connection after its answer.
    enum class Close {
        Notify,  // TLS's close_notify, then the TCP close
        Cut,     // a plain TCP close, without close_notify
        Reset,   // a TCP reset, without close_notify
    };

    // Makes the authority and the certificates in `folder` unless they are
    // there (so servers of one test share one authority), and waits for the
    // server to listen.
    TlsServer(const std::string& folder, Certificate certificate,
              const std::string& answer = defaultAnswer(), Close close = Close::Notify)
        : folder_(folder) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        const char* which = certificate == Certificate::ForAddress     ? "address"
                            : certificate == Certificate::ForOtherName ? "other-name"
                            : certificate == Certificate::Expired      ? "expired"
                                                                       : "not-yet";
        std::string hex;
        for (const unsigned char c : answer) {
            constexpr char digits[] = "0123456789abcdef";
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        std::vector<std::string> argv = {
            PYTHON3, TLS_SERVER_SCRIPT, "--openssl", OPENSSL,    "--folder",
            folder,  "--certificate",   which,       "--answer", hex};
        if (close == Close::Cut) argv.push_back("--cut");
        if (close == Close::Reset) argv.push_back("--reset");
        // Made before the fork: the child may only make async-signal-safe
        // calls (see ChildProcess).
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            // Never outlives the test, however it ends.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        toServer_ = in[1];
        fromServer_ = out[0];
        const std::string first = readLine();
        if (!first.starts_with("PORT ")) {
            stop();
            throw std::runtime_error("tls_server.py did not start: \"" + first + "\"");
        }
        port_ = static_cast<std::uint16_t>(std::stoi(first.substr(5)));
    }

    ~TlsServer() { stop(); }
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    std::uint16_t port() const { return port_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    // The authority's certificate, for --cacert.
    std::string caBundle() const { return folder_ + "/ca.pem"; }
    // Its bytes, for the client.
    std::string caPem() const { return readFile(caBundle()); }

    // Everything the server saw, once it has served every connection made
    // so far: call it after the client is done.
    Log log() {
        const std::string sync = "SYNC\n";
        if (::write(toServer_, sync.data(), sync.size()) != static_cast<ssize_t>(sync.size()))
            throw std::runtime_error("tls_server.py is gone");
        for (std::string line = readLine(); line != "SYNCED"; line = readLine()) {
            if (line.starts_with("REQUEST ")) {
                seen_.requests.push_back(unhex(line.substr(8)));
            } else if (line.starts_with("FAILED ")) {
                seen_.failures.push_back(line.substr(7));
            } else {
                throw std::runtime_error("tls_server.py said \"" + line + "\"");
            }
            ++seen_.connections;
        }
        return seen_;
    }

  private:
    // One line from the server, without its end; waits at most about a
    // minute in all (the certificates are made before the first).
    std::string readLine() {
        for (int waits = 0; waits < 600;) {
            if (const auto end = pending_.find('\n'); end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            pollfd p{fromServer_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) {
                ++waits;
                continue;
            }
            char buf[4096];
            const ssize_t n = ::read(fromServer_, buf, sizeof buf);
            if (n <= 0) return "(the server ended)";
            pending_.append(buf, static_cast<std::size_t>(n));
        }
        return "(no line from the server)";
    }

    static std::string unhex(std::string_view hex) {
        std::string bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
        return bytes;
    }

    // The end of its standard input ends the server; one that does not end
    // within a few seconds is killed.
    void stop() {
        if (pid_ <= 0) return;
        ::close(toServer_);
        for (int waits = 0; waits < 50; ++waits) {
            pollfd p{fromServer_, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                char buf[4096];
                if (::read(fromServer_, buf, sizeof buf) <= 0) break;  // closed: it has ended
            }
        }
        if (::waitpid(pid_, nullptr, WNOHANG) != pid_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(fromServer_);
        pid_ = -1;
    }

    std::string folder_;
    pid_t pid_ = -1;
    int toServer_ = -1;
    int fromServer_ = -1;
    std::uint16_t port_ = 0;
    std::string pending_;
    Log seen_;
};

}  // namespace testing_support
