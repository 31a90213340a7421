#pragma once
// The application, its windows' modal show, embedded pictures, styles and
// layout helpers.

#include <gtkmm.h>

#include <string>

#include "ui/dialogs.h"

namespace tk {

// Windows and the application.

// Shows `window` modally over `parent`, centred on the screen, and returns
// when it has been closed (hidden). Closing it only ends the modal show.
void showModal(Gtk::Window& window, Gtk::Window& parent);

// The toolkit of one process: starts GTK, registers the embedded pictures,
// installs the program's styles and the report of an unhandled error as the
// last net for exceptions that leave a signal handler.
class Application {
  public:
    Application();
    // Shows `mainWindow` and runs the event loop until it is closed. Always 0.
    int run(Gtk::Window& mainWindow);

  private:
    Glib::RefPtr<Gtk::Application> app_;
};

// A picture embedded in the program, by its resource name ("icon.png").
Glib::RefPtr<Gdk::Pixbuf> picture(const std::string& name);

// Style classes that the program's stylesheet defines.
inline constexpr const char* kStyleWindow = "solmara";   // every window of the program
inline constexpr const char* kStyleHeading = "heading";  // bold Sans, 13 px
inline constexpr const char* kStyleSans13 = "sans13";    // Sans, 13 px

// Puts `child` at (left, top) of `container`, at `width` × `height` pixels;
// -1 leaves that dimension to the widget.
void place(Gtk::Layout& container, Gtk::Widget& child, int left, int top, int width = -1,
           int height = -1);

// The name that screen readers and AT-SPI tools give the widget.
void setAccessibleName(Gtk::Widget& widget, const std::string& name);

}  // namespace tk
