// The demo-service executable, run as a child process on a free port of
// 127.0.0.1 and asked over real sockets.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tools/demo-service/generator.h"
#include "tools/demo-service/server.h"

extern char** environ;

namespace solmara::demo {
namespace {

constexpr int kLinesPerHour = 2;

using testing_support::readFile;
using testing_support::TestFolder;

// Starts the executable with `arguments`, its standard output on `out` and
// its standard error appended to `errPath`. Returns its pid, or 0.
pid_t spawnService(const std::vector<std::string>& arguments, int out, const std::string& errPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    std::vector<char*> argv{const_cast<char*>(DEMO_SERVICE_EXECUTABLE)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, DEMO_SERVICE_EXECUTABLE, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : 0;
}

class RunningDemoService : public ::testing::Test {
  protected:
    void SetUp() override {
        int out[2];
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        std::vector<std::string> arguments{"--porta", "0", "--linhas-por-hora",
                                           std::to_string(kLinesPerHour)};
        for (std::string& a : extraArguments()) arguments.push_back(std::move(a));
        pid_ = spawnService(arguments, out[1], errPath());
        close(out[1]);
        ASSERT_NE(pid_, 0) << DEMO_SERVICE_EXECUTABLE;
        started_ = true;

        // The first line, "porta N", read a byte at a time; each wait is
        // bounded so that a service that never speaks fails the test.
        std::string line;
        while (line.size() < 32 && !line.ends_with('\n')) {
            pollfd ready{out[0], POLLIN, 0};
            char c = 0;
            if (poll(&ready, 1, 10000) != 1 || read(out[0], &c, 1) != 1) {
                break;
            }
            line += c;
        }
        close(out[0]);
        ASSERT_TRUE(line.starts_with("porta ") && line.ends_with('\n')) << line;
        port_ = std::stoi(line.substr(6));
        ASSERT_GT(port_, 0);
    }

    void TearDown() override {
        if (started_) {
            EXPECT_EQ(stop(SIGTERM), 0);
        }
    }

    // What the service is started with besides its port and lines per hour.
    virtual std::vector<std::string> extraArguments() { return {}; }

    // Sends `signal` and returns the exit status, or -1 when the service was
    // killed by a signal or did not end within a bounded wait (then killed).
    int stop(int signal) {
        started_ = false;
        kill(pid_, signal);
        int status = 0;
        for (int i = 0; i < 1000; ++i) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        return -1;
    }

    std::string errPath() const { return scratch_.path().string() + "/stderr"; }

    TestFolder scratch_{"demo-service"};
    pid_t pid_ = 0;
    bool started_ = false;
    int port_ = 0;
};

struct RawAnswer {
    bool closedByServer = false;
    std::string head;  // status line and headers, without the empty line
    std::string body;
};

// Sends `request` as it stands and reads until the server closes the
// connection, in a bounded number of bounded waits.
RawAnswer sendAndReadToClose(int port, const std::string& request) {
    RawAnswer answer;
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    if (sock < 0) {
        ADD_FAILURE() << "socket";
        return answer;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval wait{10, 0};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        send(sock, request.data(), request.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(request.size())) {
        ADD_FAILURE() << "connect or send";
        close(sock);
        return answer;
    }
    std::string received;
    char buffer[65536];
    for (int i = 0; i < 10000; ++i) {
        const ssize_t n = recv(sock, buffer, sizeof buffer, 0);
        if (n == 0) {
            answer.closedByServer = true;
            break;
        }
        if (n < 0) {
            break;
        }
        received.append(buffer, static_cast<std::size_t>(n));
    }
    close(sock);
    const std::size_t end = received.find("\r\n\r\n");
    if (end == std::string::npos) {
        ADD_FAILURE() << "no end of header in: " << received;
        return answer;
    }
    answer.head = received.substr(0, end);
    answer.body = received.substr(end + 4);
    return answer;
}

// The value of header `name` (matched as written), if present.
std::optional<std::string> header(const std::string& head, const std::string& name) {
    const std::size_t at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t start = at + name.size() + 4;
    return head.substr(start, head.find("\r\n", start) - start);
}

// The request exactly as the program puts it on the wire.
std::string programRequest(const std::string& target, int port) {
    return "GET " + target + " HTTP/1.0\r\n" + "Host: 127.0.0.1:" + std::to_string(port) +
           "\r\n"
           "Keep-Alive: 30\r\n"
           "Connection: keep-alive\r\n"
           "User-Agent: Mozilla/4.0 (compatible; Synapse)\r\n"
           "\r\n";
}

TEST_F(RunningDemoService, HttpClientFetchesOneWindow) {
    httplib::Client client("127.0.0.1", port_);
    // No Accept-Encoding: the body then travels as it is and Content-Length
    // counts its bytes.
    client.set_decompress(false);
    const auto result = client.Get(
        "/api/consulta_automatica/index.php?msg=metar,taf&local=SBGR%2C%20sbsp"
        "&data_ini=2015030112&data_fim=2015030212");
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, 200);
    EXPECT_TRUE(result->get_header_value("Content-Type").starts_with("text/plain"));
    EXPECT_EQ(result->get_header_value("Content-Length"), std::to_string(result->body.size()));
    const Answer expected = answerQuery({{"msg", "metar,taf"},
                                         {"local", "SBGR, sbsp"},
                                         {"data_ini", "2015030112"},
                                         {"data_fim", "2015030212"}},
                                        GeneratorOptions{kLinesPerHour});
    ASSERT_FALSE(expected.body.empty());
    EXPECT_EQ(result->body, expected.body);
}

// The program's client speaks HTTP/1.0, announces a keep-alive and reads the
// body by its Content-Length or up to the close.
TEST_F(RunningDemoService, Http10KeepAliveRequestGetsLengthAndClose) {
    struct Case {
        const char* target;
        int status;
        QueryParams params;
    };
    const Case cases[] = {
        {"/api/consulta_automatica/index.php?msg=synop,temp&local=82332,83743"
         "&data_ini=2015123100&data_fim=2016010100&cabecalho=sim",
         200,
         {{"msg", "synop,temp"},
          {"local", "82332,83743"},
          {"data_ini", "2015123100"},
          {"data_fim", "2016010100"},
          {"cabecalho", "sim"}}},
        {"/api/consulta_automatica/index.php?msg=metar&local=SBGR"
         "&data_ini=2015030200&data_fim=2015030100",
         400,
         {{"msg", "metar"},
          {"local", "SBGR"},
          {"data_ini", "2015030200"},
          {"data_fim", "2015030100"}}},
        {"/api/consulta_automatica/index.php?msg=synop&local=SBGR"
         "&data_ini=2015030100&data_fim=2015030100",
         200,
         {{"msg", "synop"},
          {"local", "SBGR"},
          {"data_ini", "2015030100"},
          {"data_fim", "2015030100"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const RawAnswer answer = sendAndReadToClose(port_, programRequest(c.target, port_));
        EXPECT_TRUE(answer.closedByServer);
        EXPECT_TRUE(answer.head.starts_with("HTTP/1.")) << answer.head;
        EXPECT_EQ(answer.head.substr(9, 3), std::to_string(c.status)) << answer.head;
        EXPECT_EQ(header(answer.head, "Connection"), "close") << answer.head;
        EXPECT_EQ(header(answer.head, "Content-Length"), std::to_string(answer.body.size()))
            << answer.head;
        EXPECT_EQ(answer.body, answerQuery(c.params, GeneratorOptions{kLinesPerHour}).body);
    }
}

TEST_F(RunningDemoService, EndsWithStatusZeroOnSigint) {
    EXPECT_EQ(stop(SIGINT), 0);
}

// Started in the same terminal as the command line (the README's recipe), the
// stand-in must write nothing there: its access log broke into the progress
// line.
TEST_F(RunningDemoService, WritesNothingToStandardErrorWithoutRegistro) {
    httplib::Client client("127.0.0.1", port_);
    ASSERT_TRUE(client.Get(std::string(kQueryPath) +
                           "?msg=metar&local=SBGR&data_ini=2015030100&data_fim=2015030123"));
    ASSERT_TRUE(client.Get("/elsewhere"));
    // Once it has ended, every line it would have written is written.
    EXPECT_EQ(stop(SIGTERM), 0);
    EXPECT_EQ(readFile(errPath()), "");
    EXPECT_FALSE(std::filesystem::exists(scratch_.path().string() + "/service.log"));
}

class LoggingDemoService : public RunningDemoService {
  protected:
    void SetUp() override {
        // Appended to, not replaced.
        std::ofstream(logPath()) << "an earlier run\n";
        RunningDemoService::SetUp();
    }
    std::vector<std::string> extraArguments() override { return {"--registro", logPath()}; }
    std::string logPath() const { return scratch_.path().string() + "/service.log"; }
};

TEST_F(LoggingDemoService, AppendsOneLinePerRequestToTheFileAndNothingToStandardError) {
    const std::string window =
        std::string(kQueryPath) + "?msg=metar&local=SBGR&data_ini=2015030100&data_fim=2015030123";
    httplib::Client client("127.0.0.1", port_);
    client.set_decompress(false);
    const auto found = client.Get(window);
    const auto missing = client.Get("/elsewhere");
    ASSERT_TRUE(found && missing);
    ASSERT_EQ(found->status, 200);
    ASSERT_EQ(missing->status, 404);
    EXPECT_EQ(stop(SIGTERM), 0);

    const std::string log = readFile(logPath());
    ASSERT_TRUE(log.starts_with("an earlier run\n")) << log;
    // Each request is logged by its own worker once it is answered, so the
    // two lines may come in either order.
    std::vector<std::string> lines;
    std::istringstream rest(log.substr(15));
    for (std::string line; std::getline(rest, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> expected{
        "GET " + window + " -> 200, " + std::to_string(found->body.size()) + " bytes",
        "GET /elsewhere -> 404, " + std::to_string(missing->body.size()) + " bytes",
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected) << log;
    EXPECT_TRUE(log.ends_with('\n')) << log;
    EXPECT_EQ(readFile(errPath()), "");
}

// A log that cannot be opened is refused before the port is announced, so no
// script goes on against a stand-in whose requests it cannot count.
TEST(DemoServiceLog, RefusesAFileItCannotOpen) {
    const TestFolder scratch("demo-service");
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    const std::string err = scratch.path().string() + "/stderr";
    const pid_t pid =
        spawnService({"--porta", "0", "--registro", scratch.path().string()}, out[1], err);
    close(out[1]);
    ASSERT_NE(pid, 0);
    std::string printed;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) printed.append(buffer, n);
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(printed, "");
    EXPECT_EQ(readFile(err), "demo-service: não foi possível abrir " + scratch.path().string() +
                                 ": Is a directory\n");
}

}  // namespace
}  // namespace solmara::demo
