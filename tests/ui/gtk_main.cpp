// One toolkit per test binary: GTK is started once, here, before the tests.
#include <gtest/gtest.h>

#include "toolkit.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    tk::Application application;
    // Scrolls land at once instead of gliding there.
    Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
    return RUN_ALL_TESTS();
}
