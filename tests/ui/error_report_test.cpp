// The report of an unhandled error as it is on the screen: the real dialog,
// answered through GTK's event queue while its run() waits, the way the
// keyboard and the window's close button answer it.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <functional>
#include <string>

#include "tests/ui/ui_support.h"
#include "ui/toolkit.h"

namespace {

using namespace std::chrono_literals;

// Queues a press and a release of `keyval` on `window`, as the keyboard
// would: GTK hands them to the window's focus widget and on up its parents.
void queueKey(Gtk::Window& window, guint keyval) {
    GdkWindow* target = window.get_window()->gobj();
    GdkDisplay* display = gdk_window_get_display(target);
    GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
    guint16 keycode = 0;
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n) &&
        n > 0) {
        keycode = static_cast<guint16>(keys[0].keycode);
    }
    g_free(keys);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->key.window = GDK_WINDOW(g_object_ref(target));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = keyval;
        event->key.hardware_keycode = keycode;
        gdk_event_set_device(event, keyboard);
        gdk_event_put(event);
        gdk_event_free(event);
    }
}

// What the window manager sends when the window's close button is pressed.
void queueClose(Gtk::Window& window) {
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    event->any.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
    event->any.send_event = TRUE;
    gdk_event_put(event);
    gdk_event_free(event);
}

std::string name(tk::ReportAnswer answer) {
    return answer == tk::ReportAnswer::Ok ? "OK" : "Cancel";
}

Gtk::MessageDialog* shownReport() {
    for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
        auto* dialog = dynamic_cast<Gtk::MessageDialog*>(window);
        if (dialog && dialog->get_visible() && dialog->get_title().raw() == tk::kProgramName)
            return dialog;
    }
    return nullptr;
}

class ErrorReport : public testing::Test {
  protected:
    struct Seen {
        bool opened = false;
        bool okHasFocus = false;
        bool okIsDefault = false;
        // Still open at the deadline: then it was closed by force.
        bool stuck = false;
    };

    // Shows the real report and, once it is mapped, does `act` to it. Returns
    // the report's answer.
    static tk::ReportAnswer answer(const std::function<void(Gtk::MessageDialog&)>& act,
                                   Seen& seen) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        sigc::connection driver = Glib::signal_timeout().connect(
            [&] {
                Gtk::MessageDialog* dialog = shownReport();
                if (std::chrono::steady_clock::now() > deadline) {
                    seen.stuck = true;
                    if (dialog) dialog->response(Gtk::RESPONSE_NONE);
                    return false;
                }
                if (!dialog || !dialog->get_mapped() || seen.opened) return true;
                seen.opened = true;
                Gtk::Widget* ok = dialog->get_widget_for_response(Gtk::RESPONSE_OK);
                seen.okHasFocus = ok && dialog->get_focus() == ok;
                seen.okIsDefault = ok && dialog->get_default_widget() == ok;
                act(*dialog);
                return true;
            },
            10);
        const tk::ReportAnswer result = tk::screenDialogs().errorReport(
            std::string(tk::kProgramName), tk::errorReportText("Stream write error"));
        driver.disconnect();
        // What the answer left queued goes before the next report.
        ui_support::settle(2);
        return result;
    }
};

TEST_F(ErrorReport, OpensWithOkFocusedAndDefault) {
    Seen seen;
    answer([](Gtk::MessageDialog& d) { d.response(Gtk::RESPONSE_OK); }, seen);
    ASSERT_TRUE(seen.opened);
    EXPECT_TRUE(seen.okHasFocus);
    EXPECT_TRUE(seen.okIsDefault);
}

// Enter used to answer Cancel, ending the program with the results unsaved.
TEST_F(ErrorReport, EnterGoesOnOnlyCancelEndsTheProgram) {
    using Act = std::function<void(Gtk::MessageDialog&)>;
    const struct {
        const char* what;
        Act act;
        tk::ReportAnswer expected;
    } cases[] = {
        {"Enter", [](Gtk::MessageDialog& d) { queueKey(d, GDK_KEY_Return); }, tk::ReportAnswer::Ok},
        {"keypad Enter", [](Gtk::MessageDialog& d) { queueKey(d, GDK_KEY_KP_Enter); },
         tk::ReportAnswer::Ok},
        {"Escape", [](Gtk::MessageDialog& d) { queueKey(d, GDK_KEY_Escape); },
         tk::ReportAnswer::Ok},
        {"close button", [](Gtk::MessageDialog& d) { queueClose(d); }, tk::ReportAnswer::Ok},
        {"Cancel clicked",
         [](Gtk::MessageDialog& d) {
             dynamic_cast<Gtk::Button&>(*d.get_widget_for_response(Gtk::RESPONSE_CANCEL)).clicked();
         },
         tk::ReportAnswer::Cancel},
        {"Enter on Cancel after moving to it",
         [](Gtk::MessageDialog& d) {
             d.get_widget_for_response(Gtk::RESPONSE_CANCEL)->grab_focus();
             queueKey(d, GDK_KEY_Return);
         },
         tk::ReportAnswer::Cancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Seen seen;
        const tk::ReportAnswer got = answer(c.act, seen);
        ASSERT_TRUE(seen.opened);
        EXPECT_FALSE(seen.stuck) << "the report stayed open";
        EXPECT_EQ(name(got), name(c.expected));
        EXPECT_EQ(shownReport(), nullptr) << "the report is gone once answered";
    }
}

}  // namespace
