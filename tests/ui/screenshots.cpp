// Renders the main window and the About window under the current display
// and saves each as a PNG: screenshots <main.png> <sobre.png>. Given a
// third path and a host, also a finished run: three days of METAR and TAF
// for SBGR and SBSP fetched from that host. Given four more paths, the window
// "Gráficos" too: "Série" after a day of METAR for SBGR, then "Série",
// "Climatologia" and "Rosa dos ventos" (below VFR only) after a year of them.
// Given a ninth, "Verificação" after a month of METAR and TAF for SBGR.
#include <gtkmm.h>

#include <cstdio>

#include "tests/support/charts_window.h"
#include "tests/ui/ui_support.h"
#include "ui/charts_window.h"
#include "ui/main.h"
#include "ui/sobre.h"
#include "ui/toolkit.h"

namespace {

// Painting under Xvfb takes a few rounds more than the tests need.
void settle() {
    ui_support::settle(20, 20000);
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
    if (argc != 3 && argc != 5 && argc != 9 && argc != 10) {
        std::fprintf(stderr,
                     "usage: %s <main.png> <sobre.png> [<run.png> <host:port> [<serie.png> "
                     "<serie-ano.png> <climatologia.png> <rosa.png> [<verificacao.png>]]]\n",
                     argv[0]);
        return 2;
    }
    // On GTK's defaults, animations on, as users see the window.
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
    FormSobre.hide();

    if (argc >= 5) {
        MainForm.settings.hostInternet = argv[4];
        MainForm.checkLocalidade.setChecked(3, true);
        MainForm.checkLocalidade.setChecked(4, true);
        MainForm.memoLocalidades.setText("SBGR,SBSP");
        MainForm.DataInicial.setDate({2015, 3, 1});
        MainForm.DataFinal.setDate({2015, 3, 3});
        MainForm.HoraFinal.setItemIndex(23);
        MainForm.show();
        settle();
        MainForm.consultar.clicked();
        ui_support::pumpUntil([&] { return !MainForm.running(); }, std::chrono::seconds(30));
        settle();
        if (MainForm.running() || !shoot(MainForm, argv[3])) return 1;
    }
    if (argc >= 9) {
        MainForm.checkLocalidade.setChecked(4, false);
        MainForm.memoLocalidades.setText("SBGR");
        const auto run = [&](tk::Date from, tk::Date to) {
            MainForm.DataInicial.setDate(from);
            MainForm.DataFinal.setDate(to);
            MainForm.consultar.clicked();
            ui_support::pumpUntil([&] { return !MainForm.running(); }, std::chrono::seconds(120));
            return !MainForm.running();
        };
        const auto chartsShot = [&](Gtk::RadioButton ChartsWindow::*view, int filter,
                                    const char* path) {
            MainForm.chartsItem.activate();
            ChartsWindow& charts = *testing_support::chartsWindowOf(MainForm);
            // Xvfb's pointer rests mid-screen, over the drawing: no tooltip.
            charts.area.set_has_tooltip(false);
            (charts.*view).set_active(true);
            charts.filtro.set_active(filter);
            ui_support::pumpUntil([&] { return charts.current(); }, std::chrono::seconds(60));
            settle();
            const bool shot = shoot(charts, path);
            charts.hide();
            return shot;
        };
        if (!run({2015, 3, 1}, {2015, 3, 1}) || !chartsShot(&ChartsWindow::serieButton, 0, argv[5]))
            return 1;
        if (!run({2015, 1, 1}, {2015, 12, 31}) ||
            !chartsShot(&ChartsWindow::serieButton, 0, argv[6]) ||
            !chartsShot(&ChartsWindow::climatologiaButton, 0, argv[7]) ||
            !chartsShot(&ChartsWindow::rosaButton, 1, argv[8]))
            return 1;
        if (argc == 10) {
            MainForm.checkLocalidade.setChecked(4, true);
            if (!run({2015, 3, 1}, {2015, 3, 31}) ||
                !chartsShot(&ChartsWindow::verificacaoButton, 0, argv[9]))
                return 1;
        }
    }
    return 0;
}
