// demo-service: a local stand-in of the SOLMARA query service, so that the
// program can be shown and measured without the real one.
//
//   demo-service [--porta N] [--linhas-por-hora N] [--atraso-ms N] [--falhas P]
//                [--semente S] [--registro ARQUIVO]
//
// Listens on 127.0.0.1 only. Its first line on standard output is
// "porta N", the port it listens on. With --registro, one line per request
// ("GET /target -> 200, 1234 bytes") is appended to ARQUIVO; without it
// nothing is written after that first line, so the stand-in can share a
// terminal with the command line's progress line. SIGINT and SIGTERM end it
// with status 0.

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "tools/demo-service/server.h"

namespace {

constexpr const char* kUsage =
    "uso: demo-service [--porta N] [--linhas-por-hora N] [--atraso-ms N] [--falhas P]\n"
    "                  [--semente S] [--registro ARQUIVO]\n"
    "  --porta N            porta TCP em 127.0.0.1; 0 (o padrão) escolhe uma livre\n"
    "  --linhas-por-hora N  linhas METAR por localidade e por hora, de 1 a 10000 (padrão 1)\n"
    "  --atraso-ms N        espera N ms antes de cada resposta (padrão 0)\n"
    "  --falhas P           fração de 0 a 1 das tentativas que falham: conexão\n"
    "                       interrompida no meio da resposta, HTTP 503 ou silêncio\n"
    "                       até o cliente desistir; só as duas primeiras tentativas\n"
    "                       de cada janela podem falhar (padrão 0)\n"
    "  --semente S          semente que decide quais tentativas falham (padrão 1)\n"
    "  --registro ARQUIVO   acrescenta a ARQUIVO uma linha por requisição\n"
    "                       (\"GET /alvo -> 200, N bytes\"); sem esta opção, nada é\n"
    "                       escrito depois de \"porta N\"\n";

struct Arguments {
    int port = 0;
    solmara::demo::GeneratorOptions options;
    solmara::demo::Flakiness flakiness;
    std::string logPath;  // empty: no access log
};

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::optional<double> parseShare(const char* text) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(value >= 0 && value <= 1)) return std::nullopt;
    return value;
}

std::optional<int> parseNumber(const char* text, int low, int high) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

std::optional<Arguments> parseArguments(int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (i + 1 >= argc) {
            return std::nullopt;
        }
        const char* value = argv[++i];
        std::optional<int> number;
        if (name == "--registro") {
            arguments.logPath = value;
            if (!arguments.logPath.empty()) number = 0;
        } else if (name == "--porta") {
            number = parseNumber(value, 0, 65535);
            arguments.port = number.value_or(0);
        } else if (name == "--linhas-por-hora") {
            number = parseNumber(value, 1, 10000);
            arguments.options.linesPerHour = number.value_or(1);
        } else if (name == "--atraso-ms") {
            number = parseNumber(value, 0, 600000);
            arguments.flakiness.delayMs = number.value_or(0);
        } else if (name == "--semente") {
            number = parseNumber(value, 0, 2147483647);
            arguments.flakiness.seed = static_cast<std::uint64_t>(number.value_or(0));
        } else if (name == "--falhas") {
            const std::optional<double> share = parseShare(value);
            arguments.flakiness.failShare = share.value_or(0);
            if (share) number = 0;
        }
        if (!number) {
            return std::nullopt;
        }
    }
    return arguments;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Arguments> arguments = parseArguments(argc, argv);
    if (!arguments) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    // Blocked before any thread starts, so that every thread inherits the
    // mask and the signals reach only the stopper's sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    // Opened before the port, so that a log that cannot be written is
    // refused before anyone is told where to connect.
    std::unique_ptr<std::FILE, CloseFile> log;
    if (!arguments->logPath.empty()) {
        log.reset(std::fopen(arguments->logPath.c_str(), "a"));
        if (!log) {
            std::fprintf(stderr, "demo-service: não foi possível abrir %s: %s\n",
                         arguments->logPath.c_str(), std::strerror(errno));
            return 1;
        }
        // A line at a time: the scripts and tests read it while it runs.
        std::setvbuf(log.get(), nullptr, _IOLBF, 0);
    }

    httplib::Server server;
    const auto stop = solmara::demo::setUpService(server, arguments->options, arguments->flakiness);
    if (log) {
        server.set_logger(
            [file = log.get()](const httplib::Request& request, const httplib::Response& response) {
                std::fprintf(file, "%s %s -> %d, %zu bytes\n", request.method.c_str(),
                             request.target.c_str(), response.status, response.body.size());
            });
    }

    int port = arguments->port;
    if (port == 0) {
        port = server.bind_to_any_port("127.0.0.1");
    } else if (!server.bind_to_port("127.0.0.1", port)) {
        port = -1;
    }
    if (port <= 0) {
        std::fprintf(stderr, "demo-service: não foi possível escutar em 127.0.0.1:%d\n",
                     arguments->port);
        return 1;
    }
    std::printf("porta %d\n", port);
    std::fflush(stdout);

    std::atomic<bool> finished = false;
    std::thread stopper([&] {
        int signalNumber = 0;
        sigwait(&stopSignals, &signalNumber);
        // stop() does nothing before the accept loop runs, so a signal that
        // comes right after start-up waits for the loop (briefly) first.
        for (int i = 0; i < 500 && !server.is_running() && !finished; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!finished) {
            stop();
        }
    });

    const bool listened = server.listen_after_bind();
    finished = true;
    // Wakes the stopper when the loop ended by itself; a pending signal to a
    // thread that has already left sigwait is simply dropped.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return listened ? 0 : 1;
}
