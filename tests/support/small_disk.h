#pragma once
// A tiny file system for tests of a full disk: a tmpfs of a few KiB mounted
// on a fresh folder. Needs the right to mount (root, as in CI); otherwise
// available() is false and the test skips itself, saying why.

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace testing_support {

class SmallDisk {
  public:
    explicit SmallDisk(const std::string& name, const char* size = "16k") {
        path_ = std::filesystem::temp_directory_path() /
                ("solmara-disk-" + std::to_string(getpid()) + "-" + name);
        std::filesystem::create_directories(path_);
        const std::string options = std::string("size=") + size;
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    bool available() const { return mounted_; }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
    bool mounted_ = false;
};

}  // namespace testing_support
