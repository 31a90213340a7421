// One toolkit per test binary: GTK is started once, here, before the tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ui/toolkit.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    tk::Application application;
    // GTK's defaults, as on a user's desktop (animations on); the suite runs
    // a second time with animations off, as some users set it.
    if (const char* a = std::getenv("SOLMARA_UI_ANIMATIONS"); a && std::string(a) == "off")
        Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
    return RUN_ALL_TESTS();
}
