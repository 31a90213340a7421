// Which save targets are the run's temporary file.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "query/tempfile.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

TEST(TempFile, ASaveTargetIsTheTemporaryFileByIdentityNotByName) {
    const testing_support::TestFolder folder("temp");
    const fs::path& dir = folder.path();
    fs::create_directories(dir / "outra");
    const std::string temp(solmara::kTempFileName);
    fs::create_symlink("../" + temp, dir / "outra" / "atalho.txt");
    fs::create_symlink("atalho.txt", dir / "outra" / "atalho2.txt");
    struct Case {
        std::string target;  // under dir
        bool exists;         // the temporary file is there (a run holds it)
        bool isTemp;
    };
    const Case cases[] = {
        {temp, true, true},
        {temp, false, true},
        {"./" + temp, true, true},
        {"outra/../" + temp, false, true},
        {"outra//.././" + temp, true, true},
        {"outra/atalho.txt", true, true},
        {"outra/atalho2.txt", false, true},  // a chain of links to a name not yet taken
        {"outra/" + temp, true, false},
        {"outra/" + temp, false, false},
        {"outra/atalho.txt/x", false, false},
        {"api_solmara.txt", true, false},
        {"apisolmarafiletmp.txt", true, false},
        {"outra", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target + (c.exists ? " (held)" : " (absent)"));
        fs::remove(dir / temp);
        if (c.exists) std::ofstream(dir / temp) << "A=";
        // A file of the same name elsewhere is another file.
        std::ofstream(dir / "outra" / temp) << "B=";
        EXPECT_EQ(solmara::isTempFileOf(dir / c.target, dir), c.isTemp);
        EXPECT_EQ(solmara::isTempFileOf(dir / c.target, dir / "outra" / ".."), c.isTemp)
            << "the folder spelled another way";
        fs::remove(dir / "outra" / temp);
    }
}
