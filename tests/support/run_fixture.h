#pragma once
// A fresh folder for each run test, named after the test and removed after
// it, and periods prepared in it.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "query/run.h"
#include "tests/support/files.h"

namespace testing_support {

// An hour that exists.
inline solmara::Instant at(int y, int m, int d, int h) {
    return *solmara::Instant::fromCivil(y, m, d, h);
}

class RunFixture : public ::testing::Test {
  protected:
    std::filesystem::path temp() const { return dir / solmara::kTempFileName; }

    solmara::PreparedPeriod prepare(solmara::Instant a, solmara::Instant b) {
        auto p = solmara::preparePeriod(a, b, dir);
        if (auto* r = std::get_if<solmara::Refusal>(&p)) throw std::runtime_error(r->message);
        return std::move(std::get<solmara::PreparedPeriod>(p));
    }

    const TestFolder folder{"run"};
    const std::filesystem::path dir = folder.path();
};

}  // namespace testing_support
