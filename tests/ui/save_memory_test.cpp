// Save's memory with a large result, read from a child's peak (wait4): a box
// of the same text filled alone and filled then saved.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "tests/support/child_process.h"

namespace fs = std::filesystem;

namespace {

struct Peak {
    long kib = 0;
    std::string out;
};

Peak runChild(const std::string& mode, long mib, const fs::path& file) {
    testing_support::ChildProcess child(
        {SAVE_MEMORY_CHILD, mode, std::to_string(mib), file.string()},
        fs::temp_directory_path().string());
    const int status = child.wait(testing_support::kHeavyChildLimit);
    EXPECT_EQ(status, 0) << mode << ": " << child.err();
    return {child.maxRssKiB(), child.out()};
}

}  // namespace

// Save used to take the whole text out of the box, and Glib::ustring copied it
// again: a 300 MB result cost 600 MB more to save. Written a piece at a time,
// it costs a piece.
TEST(SaveMemory, SavingALargeResultAddsAPieceNotACopyOfTheText) {
    const long mib = 64;
    const fs::path file =
        fs::temp_directory_path() / ("solmara-save-memory-" + std::to_string(::getpid()) + ".txt");
    const Peak filled = runChild("fill", mib, file);
    const Peak saved = runChild("save", mib, file);
    std::error_code error;
    const auto size = fs::file_size(file, error);
    fs::remove(file, error);

    ASSERT_FALSE(saved.out.empty());
    EXPECT_EQ(std::to_string(size) + "\n", saved.out) << "the whole text is saved";
    if (testing_support::underSanitizer()) {
        GTEST_SKIP() << "AddressSanitizer's shadow memory and quarantine make a bound on the "
                        "peak meaningless";
    }
    const long addedKiB = saved.kib - filled.kib;
    std::cout << "box of " << mib << " MiB: peak " << filled.kib / 1024 << " MiB filled, "
              << saved.kib / 1024 << " MiB filled and saved\n";
    EXPECT_LT(addedKiB, 16 * 1024)
        << "Save added " << addedKiB / 1024 << " MiB to a peak of " << filled.kib / 1024 << " MiB";
}
