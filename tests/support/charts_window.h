#pragma once
// The window "Gráficos" of a main window, found as a person would: among the
// windows on screen, the one that stands over it.

#include <gtkmm.h>

#include "ui/charts_window.h"

namespace testing_support {

// The charts window that `owner`'s "Gráficos…" opened; nullptr before it
// first did.
inline ChartsWindow* chartsWindowOf(const Gtk::Window& owner) {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
        auto* charts = dynamic_cast<ChartsWindow*>(w);
        if (charts != nullptr && charts->get_transient_for() == &owner) return charts;
    }
    return nullptr;
}

}  // namespace testing_support
