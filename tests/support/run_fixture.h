#pragma once
// A fresh folder for each run test, named after the test and removed after
// it, and periods prepared in it.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "query/run.h"

namespace testing_support {

// An hour that exists.
inline solmara::Instant at(int y, int m, int d, int h) {
    return *solmara::Instant::fromCivil(y, m, d, h);
}

class RunFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("solmara-run-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::filesystem::path temp() const { return dir / solmara::kTempFileName; }

    solmara::PreparedPeriod prepare(solmara::Instant a, solmara::Instant b) {
        auto p = solmara::preparePeriod(a, b, dir);
        if (auto* r = std::get_if<solmara::Refusal>(&p)) throw std::runtime_error(r->message);
        return std::move(std::get<solmara::PreparedPeriod>(p));
    }

    std::filesystem::path dir;
};

}  // namespace testing_support
