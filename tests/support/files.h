#pragma once
// Files for tests: a file's bytes, and a folder of the running test's own.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

namespace testing_support {

// The bytes of the file at `path`, unchanged (no line-end translation);
// empty when it cannot be opened.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// An empty folder under the system's temporary folder, named
// "solmara-<tag>-<pid>-<test>" after the running test (so tests run in
// parallel, and the same test run again, never meet), and removed with all
// it holds when this goes. Build it in a fixture's members or a test's body,
// where gtest already knows the running test.
class TestFolder {
  public:
    explicit TestFolder(std::string_view tag) : path_(pathFor(tag)) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TestFolder() {
        std::error_code ignored;  // a test that failed may have left it half removed
        std::filesystem::remove_all(path_, ignored);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    static std::filesystem::path pathFor(std::string_view tag) {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = test ? test->name() : "outside-a-test";
        std::replace(name.begin(), name.end(), '/', '-');  // parameterised tests' "Name/0"
        return std::filesystem::temp_directory_path() /
               ("solmara-" + std::string(tag) + "-" + std::to_string(::getpid()) + "-" + name);
    }

    std::filesystem::path path_;
};

}  // namespace testing_support
