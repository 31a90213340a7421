#pragma once
// The command line run as a child in a fresh folder of the test's own, with
// its own key file folder and cache folder (and so its own archive of
// answers), against a scripted server.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/scripted_server.h"

namespace fs = std::filesystem;

class CliRun : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir / "config");
        // Keep the user's own key file out of the tests, and each test's
        // answers out of the others' (a port may come again).
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    }

    // The archive of answers the test's runs share.
    fs::path archive() const { return cache / "consulta-solmara" / "respostas.sqlite3"; }

    std::vector<std::string> argv(const testing_support::ScriptedServer& s,
                                  std::vector<std::string> extra) {
        std::vector<std::string> a = {CLI_BINARY,      "--mensagens", "metar",
                                      "--localidades", "SBGR,SBGL",   "--inicio",
                                      "2015-03-01T00", "--fim",       "2015-03-03T23",
                                      "--host",        s.host()};
        // Runs within one test meet each other's answers unless the test
        // asks for the archive. Before --host, which tests take away from
        // the end.
        if (!useArchive) a.insert(a.end() - 2, "--sem-arquivo");
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }

    // The folder's entries, sorted.
    std::vector<std::string> folderEntries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    const testing_support::TestFolder folder{"cli"};
    const fs::path dir = folder.path() / "work";
    // Beside the working folder, whose entries some tests check; made by
    // the first run that keeps an answer.
    const fs::path cache = folder.path() / "cache";
    bool useArchive = false;  // runs read and write the test's archive
};
