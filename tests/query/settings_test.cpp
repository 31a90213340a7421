// The endpoint hosts and their key file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "settings.h"

namespace fs = std::filesystem;

TEST(Settings, HostForm) {
    struct Case {
        const char* host;
        bool valid;
    };
    const Case cases[] = {
        {"solmara.example", true}, {"127.0.0.1:8080", true}, {"[::1]:8080", true},
        {"[::1]", true},           {"a-b.c", true},          {"", false},
        {"host:0", false},         {"host:65536", false},    {"host:", false},
        {"host/x", false},         {"host?x=1", false},      {"user@host", false},
        {"ho st", false},          {"host\r\nX: y", false},  {"[zz]", false},
        {"host:80x", false},       {"[::1]x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(solmara::isValidHost(c.host), c.valid) << c.host;
}

TEST(Settings, KeyFileOverridesDefaultsAndBadFilesWarn) {
    const fs::path dir =
        fs::temp_directory_path() / ("solmara-settings-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "consulta-solmara.conf";
    const solmara::Settings defaults;
    struct Case {
        const char* name;
        const char* content;  // nullptr: no file
        std::string internet, molvena;
        bool warns;
        std::size_t limitMb = solmara::kDefaultWindowLimitMb;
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file);
        if (c.content) std::ofstream(file) << c.content;
        std::string warning;
        const auto s = solmara::loadSettings(file.string(), warning);
        EXPECT_EQ(s.hostInternet, c.internet);
        EXPECT_EQ(s.hostMolvena, c.molvena);
        EXPECT_EQ(s.windowLimitMb, c.limitMb);
        EXPECT_EQ(!warning.empty(), c.warns) << warning;
        if (c.warns) {
            EXPECT_NE(warning.find(file.string()), std::string::npos) << warning;
            EXPECT_EQ(warning.find('\n'), std::string::npos) << warning;
        }
    }
    fs::remove_all(dir);
}
