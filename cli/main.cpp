// consulta-solmara-cli: the query run for scripts, on the same engine as the
// window.

#include <curl/curl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <optional>
#include <stop_token>
#include <thread>

#include "curl_client.h"
#include "errors.h"
#include "options.h"
#include "output.h"
#include "run.h"
#include "settings.h"

namespace {

using namespace solmara;

enum Exit { kAllWindows = 0, kSomeFailed = 1, kRefused = 2, kRunError = 3, kInterrupted = 130 };

// Status lines go to standard error as they happen. In the line-feed form
// each merged window goes to the output at once, so memory stays bounded by
// one window and a pipe sees the messages as they arrive.
class CliSink final : public RunSink {
  public:
    CliSink(cli::Separator separator, cli::PendingFile* file)
        : streaming_(separator == cli::Separator::LineFeed), file_(file) {}

    void status(std::string_view line) override {
        std::string l(line);
        l += '\n';
        (void)::write(STDERR_FILENO, l.data(), l.size());
    }
    void merged(const Merge& m) override {
        if (!streaming_) return;
        cli::toLineFeeds(m.window, lines_);
        write(lines_);
    }
    bool streaming() const { return streaming_; }
    void write(std::string_view text) {
        if (file_) {
            file_->append(text);
        } else {
            cli::writeAll(STDOUT_FILENO, text);
        }
    }

  private:
    bool streaming_;
    cli::PendingFile* file_;
    std::string lines_;
};

Instant today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return *Instant::fromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, 0);
}

// Turns SIGINT and SIGTERM into a stop request: they are blocked in every
// thread and taken by this one, so nothing runs inside a signal handler.
class SignalWatcher {
  public:
    explicit SignalWatcher(std::stop_source& stop) {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set_, nullptr);
        thread_ = std::jthread([this, &stop](std::stop_token self) {
            const timespec tick{0, 100'000'000};
            while (!self.stop_requested()) {
                if (sigtimedwait(&set_, nullptr, &tick) > 0) {
                    interrupted_ = true;
                    stop.request_stop();
                    return;
                }
            }
        });
    }
    bool interrupted() const { return interrupted_; }

  private:
    sigset_t set_{};
    std::atomic<bool> interrupted_{false};
    std::jthread thread_;
};

int fail(int code, std::string_view message) {
    std::cerr << message << '\n';
    return code;
}

int run(const cli::Options& o) {
    std::string warning;
    Settings hosts = loadSettings(userSettingsPath(), warning);
    if (!warning.empty()) std::cerr << warning << '\n';
    if (o.host) (o.selections.molvena ? hosts.hostMolvena : hosts.hostInternet) = *o.host;

    const auto composed = compose(o.selections, hosts);
    if (const auto* r = std::get_if<Refusal>(&composed)) return fail(kRefused, r->message);
    const Query& query = std::get<Query>(composed);

    // The output is opened before anything is fetched, so that a folder that
    // is missing or not writable costs no run.
    std::optional<cli::PendingFile> output;
    if (o.output) output.emplace(*o.output);
    CliSink sink(o.separator, output ? &*output : nullptr);
    sink.status(query.statusLine);

    std::stop_source stop;
    SignalWatcher signals(stop);

    auto prepared = preparePeriod(o.start, o.end, ".");
    if (const auto* r = std::get_if<Refusal>(&prepared)) return fail(kRefused, r->message);

    CurlHttpClient http(o.waitLimit);
    QueryRun queryRun(http, sink, !sink.streaming());
    const RunSummary summary =
        queryRun.run(query.url, std::get<PreparedPeriod>(prepared), stop.get_token());
    if (summary.cancelled) return kInterrupted;

    if (!sink.streaming()) sink.write(queryRun.results());
    if (output) output->commit();
    return summary.failed > 0 ? kSomeFailed : kAllWindows;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    const cli::Parsed parsed = cli::parse(args, today());

    if (std::holds_alternative<cli::ShowHelp>(parsed)) {
        std::cout << cli::helpText();
        return 0;
    }
    if (std::holds_alternative<cli::ShowVersion>(parsed)) {
        std::cout << "consulta-solmara-cli 1.0.0\n";
        return 0;
    }
    if (const auto* e = std::get_if<cli::UsageError>(&parsed)) {
        std::cerr << "consulta-solmara-cli: " << e->message << "\nUse --help para ver as opções.\n";
        return kRefused;
    }
    if (const auto* r = std::get_if<Refusal>(&parsed)) return fail(kRefused, r->message);

    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return fail(kRunError, "consulta-solmara-cli: libcurl não pôde ser iniciada");
    int code;
    try {
        code = run(std::get<cli::Options>(parsed));
    } catch (const RunError& e) {
        code = fail(kRunError, e.what());
    }
    curl_global_cleanup();
    return code;
}
