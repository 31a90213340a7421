// window-bench HOST: a year (350 windows) fetched into the real main window
// from HOST (the local stand-in), under the current display. Reports the
// time from the click to the first status line shown and to the last merge,
// the longest stall of the GTK main loop while windows arrive and while the
// text view then lays the text out (a 5 ms timer measuring its own
// lateness), peak memory (after the run, after saving it, at the end), and,
// for comparison, the time to set the same final text into the results box
// at once and lay it out. With --graficos, "Gráficos" is open during the run,
// and the time it then takes to show a year's text opened afresh is reported.

#include <gtkmm.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "tests/support/charts_window.h"
#include "ui/charts_window.h"
#include "ui/main.h"
#include "ui/toolkit.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Runs the main loop until nothing is pending, the text laid out included.
void drain() {
    for (int quiet = 0; quiet < 3;) {
        if (Gtk::Main::events_pending()) {
            Gtk::Main::iteration(false);
            quiet = 0;
        } else {
            Glib::usleep(2000);
            ++quiet;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool withCharts = false, withArchive = true, known = argc >= 2;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        withCharts = withCharts || a == "--graficos";
        withArchive = withArchive && a != "--sem-arquivo";
        known = known && (a == "--graficos" || a == "--sem-arquivo");
    }
    if (!known) {
        std::fprintf(stderr, "usage: %s HOST:PORT [--graficos] [--sem-arquivo]\n", argv[0]);
        return 2;
    }
    tk::Application application;
    TMainForm form;
    form.settings.hostInternet = argv[1];
    // The user's default is the archive on; the cache folder is the
    // caller's, empty, so the run is a first fetch.
    form.settings.policy.useArchive = withArchive;
    form.checkLocalidade.setChecked(3, true);
    form.memoLocalidades.setText("SBGR");
    form.DataInicial.setDate({2015, 1, 1});
    form.DataFinal.setDate({2015, 12, 30});
    form.HoraFinal.setItemIndex(13);
    form.show();
    drain();
    if (withCharts) {
        form.chartsItem.activate();
        drain();
    }

    // Lateness of a 5 ms timer: how long the main loop could not answer.
    constexpr auto kTick = std::chrono::milliseconds(5);
    Clock::time_point last = Clock::now();
    Clock::duration worstStall{};
    bool measuring = false;
    auto timer = Glib::signal_timeout().connect(
        [&] {
            const auto now = Clock::now();
            if (measuring) worstStall = std::max(worstStall, now - last - kTick);
            last = now;
            return true;
        },
        static_cast<unsigned>(kTick.count()));

    Clock::time_point firstLine{}, lastMerge{};
    auto status = form.MemoStatus.view().get_buffer()->signal_changed().connect([&] {
        if (firstLine == Clock::time_point{} &&
            form.MemoStatus.text().find("Obtendo") != std::string::npos)
            firstLine = Clock::now();
    });
    auto results = form.RetornoConsulta.view().get_buffer()->signal_changed().connect(
        [&] { lastMerge = Clock::now(); });

    const auto click = Clock::now();
    last = click;
    measuring = true;
    form.consultar.clicked();
    while (form.running()) {
        if (Gtk::Main::events_pending()) {
            Gtk::Main::iteration(false);
        } else {
            Glib::usleep(500);
        }
    }
    const auto arrivalStall = worstStall;
    worstStall = {};
    drain();  // the text view lays out the rest in idle time
    measuring = false;
    const auto layoutStall = worstStall;
    const auto laidOut = Clock::now();
    status.disconnect();
    results.disconnect();

    // The year's charts once the run is done, then opened afresh on the
    // whole text (as after "Abrir…"), each timed until it is drawn.
    double chartsDoneMs = 0, chartsOpenMs = 0, chartsStallMs = 0;
    if (withCharts) {
        const auto waitDrawn = [&] {
            const auto from = Clock::now();
            while (!testing_support::chartsWindowOf(form)->current()) {
                if (Gtk::Main::events_pending()) {
                    Gtk::Main::iteration(false);
                } else {
                    Glib::usleep(500);
                }
            }
            drain();
            return ms(Clock::now() - from);
        };
        chartsDoneMs = waitDrawn();
        worstStall = {};
        measuring = true;
        const auto opened = Clock::now();
        testing_support::chartsWindowOf(form)->hide();
        form.chartsItem.activate();
        waitDrawn();
        chartsOpenMs = ms(Clock::now() - opened);
        measuring = false;
        chartsStallMs = ms(worstStall);
    }

    // The peak of the run as the user has it, then with its Save ("Arquivo ›
    // Salvar" writes through this call), before the copies made below.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long runPeakKiB = usage.ru_maxrss;
    const std::string saved = "window-bench-save.txt";
    form.RetornoConsulta.saveToFile(saved);
    std::remove(saved.c_str());
    getrusage(RUSAGE_SELF, &usage);
    const long savePeakKiB = usage.ru_maxrss;

    const std::string text = form.RetornoConsulta.text();
    const std::string log = form.MemoStatus.text();
    const bool complete = log.find("Processo concluído!") != std::string::npos &&
                          log.find("Falha") == std::string::npos;

    // The same final text set at once, then laid out.
    form.RetornoConsulta.setText("");
    drain();
    const auto setStart = Clock::now();
    form.RetornoConsulta.setText(text);
    form.RetornoConsulta.setCaret(text.size());
    drain();
    const auto setDone = Clock::now();
    timer.disconnect();

    getrusage(RUSAGE_SELF, &usage);
    std::printf("windows_complete: %s\n", complete ? "yes" : "NO");
    std::printf("result_bytes: %zu\n", text.size());
    std::printf("first_status_line_ms: %.1f\n", ms(firstLine - click));
    std::printf("last_merge_ms: %.1f\n", ms(lastMerge - click));
    std::printf("run_laid_out_ms: %.1f\n", ms(laidOut - click));
    std::printf("set_once_laid_out_ms: %.1f\n", ms(setDone - setStart));
    std::printf("ratio_run_to_set_once: %.2f\n", ms(laidOut - click) / ms(setDone - setStart));
    std::printf("longest_stall_while_windows_arrive_ms: %.1f\n", ms(arrivalStall));
    std::printf("longest_stall_while_laying_out_ms: %.1f\n", ms(layoutStall));
    std::printf("peak_memory_after_run_mib: %.1f\n", static_cast<double>(runPeakKiB) / 1024.0);
    std::printf("peak_memory_after_save_mib: %.1f\n", static_cast<double>(savePeakKiB) / 1024.0);
    std::printf("peak_memory_mib: %.1f\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    if (withCharts) {
        std::printf("charts_drawn_after_run_ms: %.1f\n", chartsDoneMs);
        std::printf("charts_opened_on_the_year_ms: %.1f\n", chartsOpenMs);
        std::printf("longest_stall_while_charts_open_ms: %.1f\n", chartsStallMs);
    }
    return complete ? 0 : 1;
}
