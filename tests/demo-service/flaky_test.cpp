// The stand-in's imitation of a flaky remote service: which attempts fail
// follows from the seed alone, and each kind of failure reaches a client as
// that kind.

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <map>
#include <string>
#include <thread>

#include "tools/demo-service/server.h"

namespace solmara::demo {
namespace {

std::string targetFor(int day) {
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "2015%02d%02d00", 1 + day / 28, 1 + day % 28);
    return std::string(kQueryPath) + "?msg=metar&local=SBGR&data_ini=" + stamp +
           "&data_fim=" + stamp;
}

TEST(Flakiness, FaultsFollowTheSeedAndSpareEveryThirdAttempt) {
    const Flakiness f{.delayMs = 0, .failShare = 0.3, .seed = 7};
    std::map<Fault, int> kinds;
    int failed = 0, differs = 0;
    for (int i = 0; i < 2000; ++i) {
        const std::string target = "/x?window=" + std::to_string(i);
        const Fault first = faultOf(f, target, 0);
        failed += first != Fault::None;
        ++kinds[first];
        EXPECT_EQ(faultOf(f, target, 0), first);
        EXPECT_EQ(faultOf(f, target, 2), Fault::None);
        differs += faultOf(Flakiness{.failShare = 0.3, .seed = 8}, target, 0) != first;
    }
    EXPECT_GT(failed, 500);
    EXPECT_LT(failed, 700);
    EXPECT_GT(kinds[Fault::Reset], 100);
    EXPECT_GT(kinds[Fault::Busy], 100);
    EXPECT_GT(kinds[Fault::Silence], 100);
    EXPECT_GT(differs, 100);
    EXPECT_EQ(faultOf(Flakiness{.failShare = 0}, "/x", 0), Fault::None);
    EXPECT_NE(faultOf(Flakiness{.failShare = 1}, "/x", 1), Fault::None);
}

TEST(Flakiness, EachFaultReachesTheClientAsItsKindAndTheThirdAttemptGetsThrough) {
    const Flakiness f{.delayMs = 0, .failShare = 1, .seed = 1};
    httplib::Server server;
    const auto stop = setUpService(server, GeneratorOptions{}, f);
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { server.listen_after_bind(); });

    // A window whose first attempt meets each kind of fault.
    std::map<Fault, std::string> targets;
    for (int day = 0; day < 300 && targets.size() < 3; ++day)
        targets.emplace(faultOf(f, targetFor(day), 0), targetFor(day));
    ASSERT_EQ(targets.size(), 3u);

    for (const auto& [fault, target] : targets) {
        SCOPED_TRACE(static_cast<int>(fault));
        httplib::Client client("127.0.0.1", port);
        client.set_decompress(false);
        // A silence lasts until the client gives up, so only an attempt that
        // meets one gets the short wait; any other answer gets all the time
        // a slow machine needs.
        const auto patience = [&](int attempt) {
            client.set_read_timeout(faultOf(f, target, attempt) == Fault::Silence ? 1 : 20, 0);
        };
        patience(0);
        const auto first = client.Get(target.c_str());
        if (fault == Fault::Busy) {
            ASSERT_TRUE(first);
            EXPECT_EQ(first->status, 503);
        } else {
            // A reset in the middle of the body, or silence until the client
            // gives up: either way no whole answer.
            EXPECT_FALSE(first) << first->status << " " << first->body.size();
        }
        patience(1);
        (void)client.Get(target.c_str());  // the second attempt fails as well
        patience(2);
        const auto third = client.Get(target.c_str());
        ASSERT_TRUE(third) << httplib::to_string(third.error());
        EXPECT_EQ(third->status, 200);
        EXPECT_EQ(third->get_header_value("Content-Length"), std::to_string(third->body.size()));
        EXPECT_NE(third->body.find("METAR SBGR"), std::string::npos);
    }
    stop();
    serving.join();
}

TEST(Flakiness, StoppingTheServiceEndsASilenceInProgress) {
    const Flakiness f{.delayMs = 0, .failShare = 1, .seed = 1};
    std::string target;
    for (int day = 0; day < 300 && target.empty(); ++day)
        if (faultOf(f, targetFor(day), 0) == Fault::Silence) target = targetFor(day);
    ASSERT_FALSE(target.empty());

    httplib::Server server;
    const auto stop = setUpService(server, GeneratorOptions{}, f);
    std::promise<void> arrived;
    server.set_pre_routing_handler([&](const httplib::Request&, httplib::Response&) {
        arrived.set_value();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::promise<void> ended;
    std::thread serving([&] {
        server.listen_after_bind();
        ended.set_value();
    });

    // A client that never gives up: its request meets the silence.
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const std::string request = "GET " + target + " HTTP/1.0\r\n\r\n";
    ASSERT_EQ(::send(client, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    ASSERT_EQ(arrived.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

    stop();
    EXPECT_EQ(ended.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the stop waits for the silent answer's client";
    ::close(client);  // lets a server that did not stop go
    serving.join();
}

}  // namespace
}  // namespace solmara::demo
