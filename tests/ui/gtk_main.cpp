// One toolkit per test binary: GTK is started once, here, before the tests.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ui/toolkit.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    // The window tests never join an accessibility bus: one announced on the
    // display (another test's, or the user's session) would have them answer
    // its registry and its clients while a test holds the main loop.
    ::setenv("NO_AT_BRIDGE", "1", 1);
    // An archive of answers of this process's own, never the user's: set
    // before GLib first reads the cache folder, and removed at the end. GLib
    // puts the runtime folder (where AT-SPI keeps its bus, shared by every
    // program on the display) in the cache folder when XDG_RUNTIME_DIR is
    // unset: it stays where it was.
    // (Asking GLib would fix its cache folder for the process.)
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        const char* cacheHome = std::getenv("XDG_CACHE_HOME");
        const char* home = std::getenv("HOME");
        const std::string runtime = cacheHome && *cacheHome
                                        ? std::string(cacheHome)
                                        : std::string(home ? home : "/") + "/.cache";
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    std::string cache =
        (std::filesystem::temp_directory_path() / "solmara-ui-cache-XXXXXX").string();
    if (!::mkdtemp(cache.data())) return 1;
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    struct Remove {
        std::string path;
        ~Remove() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } remove{cache};
    tk::Application application;
    // GTK's defaults, as on a user's desktop (animations on); the suite runs
    // a second time with animations off, as some users set it.
    if (const char* a = std::getenv("SOLMARA_UI_ANIMATIONS"); a && std::string(a) == "off")
        Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
    return RUN_ALL_TESTS();
}
