// consulta-solmara-cli: the query run for scripts, on the same engine as the
// window.

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>

#include "cli/charts.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/status_log.h"
#include "net/curl_client.h"
#include "query/archive.h"
#include "query/ca_bundle_file.h"
#include "query/errors.h"
#include "query/run.h"
#include "query/settings.h"
#include "query/version.h"

namespace {

using namespace solmara;

enum Exit {
    kAllWindows = 0,
    kSomeFailed = 1,
    kRefused = 2,
    kRunError = 3,
    kNoneObtained = 4,
    kInterrupted = 130,
    kReaderGone = 128 + SIGPIPE  // 141
};

constexpr std::string_view kStdoutClosed =
    "A saída padrão está fechada: use -o ARQUIVO para gravar o resultado.";

void toStderr(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nobody to tell
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

int fail(int code, std::string_view message) {
    toStderr(std::string(message) + '\n');
    return code;
}

// Whether standard output is a pipe or socket that nobody reads any more: a
// write to it fails with EPIPE, and poll tells so without writing.
bool stdoutReaderGone() {
    struct stat st {};
    if (::fstat(STDOUT_FILENO, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)))
        return false;
    pollfd fd{STDOUT_FILENO, POLLOUT, 0};
    return ::poll(&fd, 1, 0) == 1 && (fd.revents & (POLLERR | POLLHUP)) != 0;
}

// Ends the program as cat or grep end when their reader has gone: silently,
// by SIGPIPE, so that the shell sees 141 and a pipeline's reader that stopped
// early (head) is no error.
[[noreturn]] void endForGoneReader() {
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
    ::raise(SIGPIPE);
    ::_exit(kReaderGone);
}

// The width of the terminal on standard error; 0 when it cannot be told.
std::size_t terminalColumns() {
    winsize size{};
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

// How the status log goes to standard error: failures only with -q, one
// line updated in place on a terminal, every line otherwise.
cli::StatusLog statusLog(bool quiet) {
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    const cli::StatusMode mode = quiet      ? cli::StatusMode::Quiet
                                 : terminal ? cli::StatusMode::Progress
                                            : cli::StatusMode::Lines;
    return cli::StatusLog(mode, toStderr, terminal ? terminalColumns() : 0);
}

// Whether the results are written to a terminal: standard output (no -o, or
// -o naming it, as OutputFile tells it apart) or standard error by name. The
// progress line must then step aside for each write, or the first message
// would follow it on its row. A terminal named otherwise (/dev/tty) is
// written as any other device.
bool resultsOnTerminal(const std::optional<std::string>& output) {
    if (!output) return ::isatty(STDOUT_FILENO) == 1;
    struct stat named {};
    if (::stat(output->c_str(), &named) != 0) return false;
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat own {};
        if (::fstat(fd, &own) == 0 && own.st_dev == named.st_dev && own.st_ino == named.st_ino)
            return ::isatty(fd) == 1;
    }
    return false;
}

// Opens /dev/null on each of 0, 1 and 2 that the caller left closed, so that
// no file the program opens can take their place. Returns whether standard
// output was closed.
bool reopenClosedStandardDescriptors() {
    bool stdoutClosed = false;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        if (fd == STDOUT_FILENO) stdoutClosed = true;
        const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
    return stdoutClosed;
}

// Turns SIGINT, SIGTERM and SIGHUP into a stop request: they are blocked in
// every thread (so build this before any other thread starts) and read from
// a signalfd by this one, so nothing runs inside a signal handler. Leaving
// wakes the thread at once through an eventfd, so a run never waits on the
// clock below to end.
//
// While the log draws a line on a terminal, the same thread keeps it
// current: SIGWINCH re-reads the terminal's width and draws the line again
// at once (also in the middle of a long answer, when nothing else would),
// and the poll's time-out is the log's clock, which counts the seconds of a
// silent wait. Reading the width before each redraw instead would leave the
// line as it was until the next one.
class SignalWatcher {
  public:
    SignalWatcher(std::stop_source& stop, cli::StatusLog& log) {
        const bool drawing = log.mode() == cli::StatusMode::Progress;
        sigset_t set;
        sigemptyset(&set);
        for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
        if (drawing) sigaddset(&set, SIGWINCH);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        signals_ = ::signalfd(-1, &set, SFD_CLOEXEC);
        wake_ = ::eventfd(0, EFD_CLOEXEC);
        if (signals_ < 0 || wake_ < 0) throw RunError("consulta-solmara-cli: sinais indisponíveis");
        thread_ = std::jthread([this, &stop, &log, drawing] {
            // A resize before SIGWINCH was blocked went unheard.
            if (drawing) log.resize(terminalColumns());
            // The first signal asks the run to stop; a second one, for a run
            // that cannot stop (a writer stuck on a reader that takes
            // nothing), ends the program at once.
            pollfd fds[2] = {{signals_, POLLIN, 0}, {wake_, POLLIN, 0}};
            for (int taken = 0;;) {
                const auto next = log.tick();
                const int ready = ::poll(fds, 2, next ? static_cast<int>(next->count()) : -1);
                if (ready < 0) {
                    if (errno == EINTR) continue;
                    return;
                }
                if (ready == 0) continue;
                if (fds[1].revents & POLLIN) return;
                signalfd_siginfo info;
                if (::read(signals_, &info, sizeof info) != sizeof info) continue;
                if (info.ssi_signo == SIGWINCH) {
                    log.resize(terminalColumns());
                } else if (++taken == 1) {
                    stop.request_stop();
                } else {
                    ::_exit(kInterrupted);
                }
            }
        });
    }
    ~SignalWatcher() {
        const std::uint64_t one = 1;
        if (::write(wake_, &one, sizeof one) != sizeof one) {
            // An eventfd takes a write unless its count is full, which one
            // write never makes it; the thread is joined either way.
        }
        thread_.join();
        ::close(signals_);
        ::close(wake_);
    }
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

  private:
    int signals_ = -1;
    int wake_ = -1;
    std::jthread thread_;
};

// The formatter and the coverage a run's output goes through, when its
// options ask for more than the messages as text. A saved result read back
// (`input`) always goes through the formatter, which keeps only the period's
// messages.
class Records {
  public:
    explicit Records(const cli::Options& o, bool input = false) : options_(o) {
        if (o.coverage || o.gapsFile)
            coverage_.emplace(o.start, o.end, cli::localityList(o.selections.localidades));
        if (o.seriesChart || o.climatologyChart || o.roseChart) charts_.emplace();
        if (o.tafSummary || o.verificationChart || o.table == &cli::verificationTable())
            tafs_.emplace();
        if (input || coverage_ || o.format != cli::Format::Text || charts_ || tafs_)
            formatter_.emplace(o.format, o.start, coverage_ ? &*coverage_ : nullptr,
                               /*rolling=*/input, charts_ ? &*charts_ : nullptr, *o.table,
                               tafs_ ? &*tafs_ : nullptr);
        if (input) formatter_->setPeriod(o.start, o.end);
        // Opened before anything is fetched, as the output is.
        if (o.gapsFile) gaps_.emplace(*o.gapsFile);
    }
    cli::RecordFormatter* formatter() { return formatter_ ? &*formatter_ : nullptr; }
    // The coverage lines and the TAFs' summary, on standard error, also
    // under -q.
    void report(const cli::Options& o) {
        if (coverage_ && o.coverage)
            for (const std::string& line : coverage_->lines()) toStderr(line + '\n');
        if (!options_.tafSummary) return;
        const auto& results = verification();
        for (const verify::AerodromeSummary& s : verify::summarise(results, summaryOrder()))
            for (const std::string& line : verify::summaryLines(s)) toStderr(line + '\n');
    }

    // --tabela verificacao-taf: the rows, once every message is in.
    void writeVerificationRows(cli::ResultWriter& writer) {
        if (options_.table == &cli::verificationTable())
            writer.rows(cli::verificationRows(verification(), options_.format));
    }
    // What a saved result held, on standard error, also under -q.
    void reportInput() const {
        if (!formatter_) return;
        const std::string line = cli::inputCountsLine(formatter_->counts());
        if (!line.empty()) toStderr(line + '\n');
    }

    // The images asked for, of the reports kept, into their files, and the
    // gaps of --lacunas.
    void writeFiles(const cli::Options& o, cli::ChartFiles& files) {
        // The exit status stays that of the run: the images were written.
        if (charts_)
            if (const auto missing = cli::writeCharts(o, *charts_, files))
                toStderr(*missing + '\n');
        if (files.verification) {
            const auto order = summaryOrder();
            const std::string locality = o.chartLocality ? *o.chartLocality
                                         : order.empty() ? std::string()
                                                         : order.front();
            cli::writeVerificationChart(o, verification(), locality, tafs_->hasReports(locality),
                                        files);
        }
        if (gaps_) {
            gaps_->write(cli::gapsCsv(coverage_->gaps()));
            gaps_->commit();
        }
    }

  private:
    // The summary's aerodromes: those of --localidades in its order (none
    // with --entrada), then the TAFs' others as they came.
    std::vector<std::string> summaryOrder() const {
        return cli::summaryOrder(options_.input ? std::string() : options_.selections.localidades,
                                 tafs_->places());
    }

    const std::vector<verify::HourResult>& verification() {
        if (!results_) results_ = tafs_->results(options_.start, options_.end);
        return *results_;
    }

    const cli::Options& options_;
    std::optional<cli::TafCheck> tafs_;
    std::optional<std::vector<verify::HourResult>> results_;
    std::optional<cli::Coverage> coverage_;
    std::optional<chart::Collector> charts_;
    std::optional<cli::RecordFormatter> formatter_;
    std::optional<OutputFile> gaps_;
};

// The status log, telling the formatter which window's messages come next.
class WindowStarts final : public RunSink {
  public:
    WindowStarts(RunSink& log, const std::vector<Window>& windows, cli::RecordFormatter* records)
        : log_(log), windows_(windows), records_(records) {}
    void status(std::string_view line) override { log_.status(line); }
    void failure(std::string_view line) override { log_.failure(line); }
    void retrying(std::string_view line) override { log_.retrying(line); }
    void windowMerged(std::size_t lines) override { log_.windowMerged(lines); }
    void windowStarted(std::size_t index, std::size_t total) override {
        if (records_) records_->setWindow(windows_[index - 1].start);
        log_.windowStarted(index, total);
    }
    void waiting() override { log_.waiting(); }

  private:
    RunSink& log_;
    const std::vector<Window>& windows_;
    cli::RecordFormatter* records_;
};

// -o, or our standard output; RunError when there is neither.
OutputFile openOutput(const cli::Options& o, bool stdoutClosed) {
    if (o.output) return OutputFile(*o.output);
    if (stdoutClosed) throw RunError(std::string(kStdoutClosed));
    return OutputFile::stream(STDOUT_FILENO, "saída padrão");
}

// The key file gives the command line its hosts and its CA bundle only:
// how the run fetches ([rede], [arquivo]) is the options' alone, so that a
// script's run does not change with the window's settings. The key file's
// warning goes to standard error; the policy is the options', with the key
// file's CA bundle when --cacert is absent.
Settings commandLineSettings(const cli::Options& o) {
    std::string warning;
    Settings settings = loadSettings(userSettingsPath(), warning);
    if (!warning.empty()) toStderr(warning + '\n');
    if (o.host) (o.selections.molvena ? settings.hostMolvena : settings.hostInternet) = *o.host;
    RunPolicy policy = o.policy;
    if (policy.caBundle.empty()) policy.caBundle = settings.policy.caBundle;
    policy.hostOrigin = {.keyFile = settings.source, .hostOption = true};
    settings.policy = std::move(policy);
    return settings;
}

// What the output keeps of a run that ended with `summary` (a file is
// committed only when a window was obtained), and the exit code.
struct Ending {
    int code;
    bool kept;  // the output holds what was written
};
Ending endOutput(const RunSummary& summary, OutputFile& out, Records& records,
                 cli::ResultWriter& writer) {
    if (summary.cancelled || summary.obtained() == 0) {
        // A stream keeps what was obtained, its last line ended; a file to be
        // replaced stays as it was.
        const bool kept = !out.rewindable();
        if (kept) {
            records.writeVerificationRows(writer);
            writer.finish();
        }
        return {summary.cancelled ? kInterrupted : kNoneObtained, kept};
    }
    records.writeVerificationRows(writer);
    writer.finish();
    out.commit();
    return {summary.failed > 0 ? kSomeFailed : kAllWindows, true};
}

int run(const cli::Options& o, bool stdoutClosed) {
    const Settings settings = commandLineSettings(o);
    const RunPolicy& policy = settings.policy;

    const auto composed = compose(o.selections, settings);
    if (const auto* r = std::get_if<Refusal>(&composed)) return fail(kRefused, r->message);
    const Query& query = std::get<Query>(composed);
    // A bundle that cannot be read, or holds no authority, would fail every
    // window alike; one that does is read here, once for the run.
    std::string caPem;
    if (!policy.caBundle.empty()) {
        auto bundle = readCaBundle(policy.caBundle);
        if (const auto* r = std::get_if<Refusal>(&bundle)) return fail(kRunError, r->message);
        caPem = std::move(std::get<std::string>(bundle));
    }

    // The output and the images are opened before anything is fetched, so
    // that a target that cannot take them costs no run. A FIFO waits here for
    // its reader, before the signals are taken over, so Ctrl-C still ends it.
    OutputFile out = openOutput(o, stdoutClosed);
    cli::ChartFiles charts = cli::openCharts(o);
    cli::StatusLog sink = statusLog(o.quiet);
    sink.status(query.statusLine);

    const auto period = checkPeriod(o.start, o.end);
    if (const auto* r = std::get_if<Refusal>(&period)) {
        sink.finish();
        return fail(kRefused, r->message);
    }

    std::stop_source stop;
    SignalWatcher signals(stop, sink);

    const std::vector<Window>& windows = std::get<std::vector<Window>>(period);
    Records records(o);
    const bool drawing = sink.mode() == cli::StatusMode::Progress;
    cli::ResultWriter writer(out, o.separator, records.formatter(),
                             drawing && resultsOnTerminal(o.output) ? &sink : nullptr);
    cli::StreamStore store(writer, [&sink] { sink.received(); });
    CurlHttpClient http(policy.waitLimit, std::move(caPem));
    // Each window's messages are placed in time against the window's start.
    WindowStarts starts(sink, windows, records.formatter());
    SqliteArchive archive(userArchivePath());
    QueryRun queryRun(http, starts, store, policy, pauseUnlessStopped, &archive);
    const RunSummary summary = queryRun.run(query.url, windows, stop.get_token());
    const auto [code, kept] = endOutput(summary, out, records, writer);
    // Only of what was obtained: like the output, an image stays as it was
    // when no window came (a result without METAR still gets its picture).
    if (!summary.cancelled && summary.obtained() > 0) records.writeFiles(o, charts);
    sink.summary(cli::summaryLine(sink.obtained(), summary.windows, sink.retried(),
                                  kept ? writer.messages() : 0,
                                  o.output ? std::string_view(*o.output) : "saída padrão"));
    records.report(o);
    return code;
}

// --entrada: the messages of a saved result, in either form (a CR or a line
// feed between them), each on its line of the output as a run would write
// it, read a buffer at a time; only those of the period, and those without a
// time. A UTF-8 byte order mark at the file's start is no part of its first
// message.
int readSaved(const cli::Options& o, bool stdoutClosed) {
    if (o.start > o.end) return fail(kRefused, std::string(kStartAfterEnd));
    struct Input {
        int fd;
        ~Input() {
            if (fd >= 0) ::close(fd);
        }
    } in{::open(o.input->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    struct stat st {};
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return fail(kRunError, unableToOpen(*o.input));
    OutputFile out = openOutput(o, stdoutClosed);
    cli::ChartFiles charts = cli::openCharts(o);
    Records records(o, /*input=*/true);
    cli::ResultWriter writer(out, cli::Separator::LineFeed, records.formatter());
    // Read in place: the bytes are read into one buffer, their CRs turned
    // into line feeds there, and handed on from it. A quarter of a MiB stays
    // in the caches and costs few page faults; larger reads gain nothing.
    constexpr std::size_t kReadSize = 256 * 1024;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kReadSize);
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    bool markChecked = false;
    std::size_t waiting = 0;  // bytes at the buffer's start that may yet become the mark
    for (;;) {
        const ssize_t n = ::read(in.fd, buffer.get() + waiting, kReadSize - waiting);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(kRunError, unableToOpen(*o.input));
        if (n == 0) break;
        char* first = buffer.get();
        char* const last = buffer.get() + waiting + n;
        waiting = 0;
        if (!markChecked) {
            const std::string_view text(first, static_cast<std::size_t>(last - first));
            // What may yet become the mark waits for its three bytes.
            if (text.size() < kByteOrderMark.size() && kByteOrderMark.starts_with(text)) {
                waiting = text.size();
                continue;
            }
            if (text.starts_with(kByteOrderMark)) first += kByteOrderMark.size();
            markChecked = true;
        }
        // CRs become line ends; the writer drops the empty lines.
        for (char* cr = first; (cr = static_cast<char*>(std::memchr(cr, '\r', last - cr)));)
            *cr++ = '\n';
        writer.lines(std::string_view(first, static_cast<std::size_t>(last - first)));
        // Nothing read is taken back: the coverage keeps only its hours.
        if (records.formatter()) records.formatter()->keep();
    }
    // A file of fewer bytes than the mark's.
    if (waiting > 0) writer.lines(std::string_view(buffer.get(), waiting));
    records.writeVerificationRows(writer);
    writer.finish();
    out.commit();
    records.writeFiles(o, charts);
    records.reportInput();
    records.report(o);
    return kAllWindows;
}

}  // namespace

int main(int argc, char** argv) {
    const bool stdoutClosed = reopenClosedStandardDescriptors();
    // A reader that goes away fails the write (EPIPE) instead of killing the
    // program at once: the run ends on its own terms (see endForGoneReader).
    ::signal(SIGPIPE, SIG_IGN);

    std::vector<std::string_view> args(argv + 1, argv + argc);
    const cli::Parsed parsed = cli::parse(args);

    if (std::holds_alternative<cli::ShowHelp>(parsed)) {
        std::cout << cli::helpText() << std::flush;
        if (!std::cout && stdoutReaderGone()) endForGoneReader();
        return std::cout ? 0 : kRunError;
    }
    if (std::holds_alternative<cli::ShowVersion>(parsed)) {
        std::cout << "consulta-solmara-cli " << kVersion << '\n' << std::flush;
        if (!std::cout && stdoutReaderGone()) endForGoneReader();
        return std::cout ? 0 : kRunError;
    }
    if (const auto* e = std::get_if<cli::UsageError>(&parsed)) {
        return fail(kRefused,
                    "consulta-solmara-cli: " + e->message + "\nUse --help para ver as opções.");
    }
    if (const auto* r = std::get_if<Refusal>(&parsed)) return fail(kRefused, r->message);

    const auto& options = std::get<cli::Options>(parsed);
    // A saved result is read without the network: no TLS library to set up.
    const bool network = !options.input;
    if (network && curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return fail(kRunError, "consulta-solmara-cli: libcurl não pôde ser iniciada");
    int code;
    try {
        const auto& o = options;
        code = o.input ? readSaved(o, stdoutClosed) : run(o, stdoutClosed);
    } catch (const OutputError& e) {
        // The output's reader went away (`| head`): no error to tell.
        const auto& o = std::get<cli::Options>(parsed);
        if (!o.output && std::string_view(e.what()) == kStreamWriteError && stdoutReaderGone())
            endForGoneReader();
        // The message as it has always read, and after it what the system
        // said: "Stream write error: disco cheio".
        code = fail(kRunError, e.cause().empty() ? std::string(e.what())
                                                 : std::string(e.what()) + ": " + e.cause());
    } catch (const RunError& e) {
        // The output's reader went away (`| head`): no error to tell.
        const auto& o = std::get<cli::Options>(parsed);
        if (!o.output && std::string_view(e.what()) == kStreamWriteError && stdoutReaderGone())
            endForGoneReader();
        code = fail(kRunError, e.what());
    }
    if (network) curl_global_cleanup();
    return code;
}
