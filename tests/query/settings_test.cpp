// The endpoint hosts and their key file.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "net/endpoint.h"
#include "query/settings.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(Settings, HostForm) {
    struct Case {
        const char* host;
        bool valid;
    };
    const Case cases[] = {
        {"solmara.example", true},
        {"127.0.0.1:8080", true},
        {"[::1]:8080", true},
        {"[::1]", true},
        {"a-b.c", true},
        {"", false},
        {"host:0", false},
        {"host:65536", false},
        {"host:", false},
        {"host/x", false},
        {"host?x=1", false},
        {"user@host", false},
        {"ho st", false},
        {"host\r\nX: y", false},
        {"[zz]", false},
        {"host:80x", false},
        {"[::1]x", false},
        // Only an IPv6 address goes in brackets; names have whole labels.
        {"[2001:db8::8a2e:370:7334]:443", true},
        {"[::ffff:192.0.2.1]", true},
        {"[1.2.3.4]", false},
        {"[...]", false},
        {"-", false},
        {"a..b", false},
        {".a", false},
        {"a.", false},
        {"-a.b", false},
        {"a-.b", false},
        {"a.-b", false},
        {":00080", false},
        {"host:00080", false},
        {"host:080", false},
        {"[::1]:", false},
        {"a:b:c", false},
        {"host%41", false},
        {"x234567890123456789012345678901234567890123456789012345678901234.b", false},  // 64
    };
    for (const Case& c : cases) EXPECT_EQ(solmara::isValidHost(c.host), c.valid) << c.host;
}

TEST(Settings, KeyFileOverridesDefaultsAndBadFilesWarn) {
    const testing_support::TestFolder folder("settings");
    const fs::path& dir = folder.path();
    const fs::path file = dir / "consulta-solmara.conf";
    const solmara::Settings defaults;
    struct Case {
        const char* name;
        const char* content;  // nullptr: no file
        std::string internet, molvena;
        bool warns;
        std::size_t limitMb = solmara::kDefaultWindowLimitMb;
        unsigned attempts = solmara::kDefaultAttempts, parallel = 1;
        bool archive = true;
    };
    const Case cases[] = {
        {"no file: nothing configured", nullptr, "", "", false},
        {"empty keys: nothing configured", "[hosts]\ninternet=\nmolvena= \n", "", "", false},
        {"both keys", "[hosts]\ninternet=127.0.0.1:8080\nmolvena = intra.example \n",
         "127.0.0.1:8080", "intra.example", false},
        {"one key", "[hosts]\nmolvena=intra.example\n", defaults.hostInternet, "intra.example",
         false},
        {"not a key file", "this is not = [a key file\n", defaults.hostInternet,
         defaults.hostMolvena, true},
        {"host with a path", "[hosts]\ninternet=evil.example/x?y\nmolvena=ok.example\n",
         defaults.hostInternet, defaults.hostMolvena, true},
        {"window limit", "[hosts]\nmolvena=intra.example\n[rede]\nlimite-janela=64\n",
         defaults.hostInternet, "intra.example", false, 64},
        {"window limit not a number", "[rede]\nlimite-janela=muito\n", defaults.hostInternet,
         defaults.hostMolvena, true},
        {"window limit zero", "[rede]\nlimite-janela=0\n", defaults.hostInternet,
         defaults.hostMolvena, true},
        {"host not UTF-8", "[hosts]\ninternet=caf\xe9.example\nmolvena=ok.example\n",
         defaults.hostInternet, defaults.hostMolvena, true},
        {"attempts and parallel", "[rede]\ntentativas=10\nparalelo=4\n", defaults.hostInternet,
         defaults.hostMolvena, false, solmara::kDefaultWindowLimitMb, 10, 4},
        {"one attempt", "[rede]\ntentativas=1\n", defaults.hostInternet, defaults.hostMolvena,
         false, solmara::kDefaultWindowLimitMb, 1},
        {"attempts zero", "[rede]\ntentativas=0\n", defaults.hostInternet, defaults.hostMolvena,
         true},
        {"parallel above four", "[rede]\nparalelo=5\n", defaults.hostInternet, defaults.hostMolvena,
         true},
        {"archive off", "[arquivo]\nusar=nao\n", defaults.hostInternet, defaults.hostMolvena, false,
         solmara::kDefaultWindowLimitMb, solmara::kDefaultAttempts, 1, false},
        {"archive on", "[arquivo]\nusar = sim\n", defaults.hostInternet, defaults.hostMolvena,
         false},
        {"archive neither", "[arquivo]\nusar=talvez\n", defaults.hostInternet, defaults.hostMolvena,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file);
        if (c.content) std::ofstream(file) << c.content;
        std::string warning;
        const auto s = solmara::loadSettings(file.string(), warning);
        EXPECT_EQ(s.hostInternet, c.internet);
        EXPECT_EQ(s.hostMolvena, c.molvena);
        EXPECT_EQ(s.policy.windowLimitMb, c.limitMb);
        EXPECT_EQ(s.policy.attempts, c.attempts);
        EXPECT_EQ(s.policy.parallel, c.parallel);
        EXPECT_EQ(s.policy.useArchive, c.archive);
        EXPECT_EQ(!warning.empty(), c.warns) << warning;
        if (c.warns) {
            EXPECT_NE(warning.find(file.string()), std::string::npos) << warning;
            EXPECT_EQ(warning.find('\n'), std::string::npos) << warning;
        }
    }
}

TEST(Settings, OnlyARegularFileIsReadAndNothingWaitsOnAFifo) {
    const testing_support::TestFolder folder("settings-kinds");
    const fs::path& dir = folder.path();
    const fs::path file = dir / "consulta-solmara.conf";
    std::ofstream(dir / "real.conf") << "[hosts]\ninternet=127.0.0.1:8080\n";
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string internet;  // empty: the file is ignored, with the warning
    };
    const Case cases[] = {
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, ""},
        {"folder", [&] { fs::create_directory(file); }, ""},
        {"link to a device", [&] { fs::create_symlink("/dev/null", file); }, ""},
        {"link to a regular file", [&] { fs::create_symlink("real.conf", file); },
         "127.0.0.1:8080"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(file);
        c.make();
        std::string warning;
        auto loading = std::async(std::launch::async,
                                  [&] { return solmara::loadSettings(file.string(), warning); });
        // Should the read wait for a FIFO's writer, be that writer, so that
        // the test fails instead of hanging.
        for (int tries = 0; loading.wait_for(tries == 0 ? 10s : 100ms) != std::future_status::ready;
             ++tries) {
            if (tries == 0) ADD_FAILURE() << "reading the key file waited";
            const int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) ::close(writer);
            ASSERT_LT(tries, 100) << "still waiting";
        }
        const solmara::Settings s = loading.get();
        EXPECT_EQ(s.hostInternet, c.internet);
        EXPECT_EQ(s.source, file.string());
        if (c.internet.empty()) {
            EXPECT_EQ(warning,
                      "consulta-solmara: ignorando " + file.string() + ": não é um arquivo comum");
        } else {
            EXPECT_EQ(warning, "");
        }
    }
}

TEST(Settings, AHostSettingMayNameItsSchemeAndNothingElse) {
    struct Case {
        const char* setting;
        bool valid;
        solmara::Scheme scheme = solmara::Scheme::Http;
        const char* authority = "";
        const char* origin = "";
    };
    using solmara::Scheme;
    const Case cases[] = {
        {"solmara.example", true, Scheme::Http, "solmara.example", "http://solmara.example:80"},
        {"http://solmara.example", true, Scheme::Http, "solmara.example",
         "http://solmara.example:80"},
        {"https://solmara.example", true, Scheme::Https, "solmara.example",
         "https://solmara.example:443"},
        {"HTTPS://solmara.example:8443", true, Scheme::Https, "solmara.example:8443",
         "https://solmara.example:8443"},
        {"https://[::1]:8443", true, Scheme::Https, "[::1]:8443", "https://[::1]:8443"},
        {"http://127.0.0.1:80", true, Scheme::Http, "127.0.0.1:80", "http://127.0.0.1:80"},
        {"https://", false},
        {"https://solmara.example/", false},
        {"https://solmara.example/api", false},
        {"https://solmara.example?x=1", false},
        {"https://user@solmara.example", false},
        {"https://user:pw@solmara.example", false},
        {"https://https://solmara.example", false},
        {"ftp://solmara.example", false},
        {"file:///etc/passwd", false},
        {"https:solmara.example", false},
        {"//solmara.example", false},
        {" https://solmara.example", false},
        {"https://solmara.example:0", false},
        {"https://solmara.example#x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(solmara::isValidHost(c.setting), c.valid);
        const auto e = solmara::parseEndpoint(c.setting);
        ASSERT_EQ(e.has_value(), c.valid);
        if (!e) continue;
        EXPECT_EQ(e->scheme, c.scheme);
        EXPECT_EQ(e->authority(), c.authority);
        EXPECT_EQ(e->origin(), c.origin);
    }
}

TEST(Settings, TheKeyFileNamesACaBundleBesideItOrAnywhere) {
    const testing_support::TestFolder folder("settings-cacert");
    const fs::path& dir = folder.path();
    const fs::path file = dir / "consulta-solmara.conf";
    struct Case {
        const char* content;
        std::string caBundle;
        std::string internet;
    };
    const Case cases[] = {
        {"[hosts]\ninternet=https://intra.example\ncacert=/etc/intra/ca.pem\n", "/etc/intra/ca.pem",
         "https://intra.example"},
        {"[hosts]\ncacert=intra-ca.pem\n", (dir / "intra-ca.pem").string(), ""},
        {"[hosts]\ncacert=\n", "", ""},
        {"[hosts]\ninternet=solmara.example\n", "", "solmara.example"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        std::ofstream(file) << c.content;
        std::string warning;
        const auto s = solmara::loadSettings(file.string(), warning);
        EXPECT_EQ(warning, "");
        EXPECT_EQ(s.policy.caBundle, c.caBundle);
        EXPECT_EQ(s.hostInternet, c.internet);
    }

    // Only a regular file that opens counts as readable; a FIFO is not waited on.
    std::ofstream(dir / "ca.pem") << "-----BEGIN CERTIFICATE-----\n";
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_TRUE(solmara::isReadableFile((dir / "ca.pem").string()));
    EXPECT_FALSE(solmara::isReadableFile((dir / "missing.pem").string()));
    EXPECT_FALSE(solmara::isReadableFile(dir.string()));
    EXPECT_FALSE(solmara::isReadableFile((dir / "fifo").string()));
}
