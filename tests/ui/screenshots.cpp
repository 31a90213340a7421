// Renders the main window and the About window under the current display
// and saves each as a PNG: screenshots <main.png> <sobre.png>.
#include <gtkmm.h>

#include <cstdio>

#include "main.h"
#include "sobre.h"
#include "toolkit.h"

namespace {

// Lets GTK map, lay out and paint what is pending; bounded.
void settle() {
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 1000 && Gtk::Main::events_pending(); ++i) Gtk::Main::iteration(false);
        Glib::usleep(20000);
    }
}

bool shoot(Gtk::Window& window, const char* path) {
    auto gdkWindow = window.get_window();
    if (!gdkWindow) return false;
    auto shot =
        Gdk::Pixbuf::create(gdkWindow, 0, 0, gdkWindow->get_width(), gdkWindow->get_height());
    if (!shot) return false;
    shot->save(path, "png");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <main.png> <sobre.png>\n", argv[0]);
        return 2;
    }
    tk::Application application;
    TMainForm MainForm;
    TFormSobre FormSobre;
    MainForm.setFormSobre(FormSobre);

    MainForm.show();
    settle();
    if (!shoot(MainForm, argv[1])) return 1;
    MainForm.hide();

    FormSobre.show();
    settle();
    if (!shoot(FormSobre, argv[2])) return 1;
    return 0;
}
