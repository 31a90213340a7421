// "Arquivo › Gráficos…": the window of charts on the results box, after
// "Abrir…"-like text and while a run merges its windows; its selector, its
// two views, its export and what it tells a screen reader.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

#include "chart/scene.h"
#include "chart/time.h"
#include "tests/support/charts_window.h"
#include "tests/support/files.h"
#include "tests/support/scripted_server.h"
#include "tests/support/worked_example.h"
#include "tests/ui/ui_support.h"
#include "ui/chart_feed.h"
#include "ui/charts_window.h"
#include "ui/main.h"
#include "ui/toolkit.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ScriptedServer;

namespace {

using testing_support::readFile;

class Charts : public testing::Test {
  protected:
    void SetUp() override {
        fs::current_path(folder());
        tk::setDialogAnswerer(&answers);
        form.show();
        form.DataInicial.setDate({2015, 3, 1});
        form.HoraInicial.setItemIndex(0);
        form.DataFinal.setDate({2015, 3, 3});
        form.HoraFinal.setItemIndex(23);
        ui_support::settle();
    }
    void TearDown() override {
        ui_support::pumpUntil([&] { return !form.running(); }, 5s);
        tk::setDialogAnswerer(nullptr);
        fs::current_path(home);
    }
    const fs::path& folder() const { return folder_.path(); }

    // Opens "Gráficos" from the menu and waits until it shows the box's text.
    ChartsWindow& open() {
        form.chartsItem.activate();
        ChartsWindow* charts = testing_support::chartsWindowOf(form);
        EXPECT_NE(charts, nullptr);
        EXPECT_TRUE(ui_support::pumpUntil([&] { return charts->current(); }));
        ui_support::settle(2);
        return *charts;
    }
    static std::vector<std::string> listed(ChartsWindow& w) {
        std::vector<std::string> names;
        for (const auto& row : w.localidade.get_model()->children()) {
            Glib::ustring name;
            row.get_value(0, name);
            names.emplace_back(name);
        }
        return names;
    }
    static std::string description(ChartsWindow& w) {
        return w.area.get_accessible()->get_description();
    }

    fs::path home = fs::current_path();
    const testing_support::TestFolder folder_{"ui-charts"};
    ui_support::ScriptedAnswerer answers;
    TMainForm form;
};

// SBGR every hour of 2015-03-01 but 05, IFR at 10; SBSP twice; a TAF and a
// NIL report that count for nothing. Messages part on CRs, as in the box.
std::string dayText() {
    std::string text;
    for (int h = 0; h < 24; ++h) {
        char line[96];
        if (h != 5) {
            std::snprintf(line, sizeof line, "METAR SBGR 01%02d00Z 33005KT %s 2%d/18 Q1015=\r", h,
                          h == 10 ? "3000 BR BKN007" : "CAVOK", h % 10);
            text += line;
        }
    }
    text += "TAF SBGR 010000Z 0100/0124 18010KT CAVOK=\rMETAR SBRJ 010100Z NIL=\r";
    text +=
        "METAR SBSP 010000Z 18008KT CAVOK 30/21 Q1013=\rMETAR SBSP 010100Z 18008KT CAVOK "
        "31/21 Q1012=";
    return text;
}

TEST_F(Charts, OpenedOnTheResultsTheySwitchViewAndLocalityAndTellTheirGist) {
    form.RetornoConsulta.setText(dayText());
    ChartsWindow& w = open();
    EXPECT_EQ(w.get_title(), "Gráficos");
    EXPECT_EQ(listed(w), (std::vector<std::string>{"SBGR", "SBSP"}));
    EXPECT_EQ(w.localidade.get_active_text(), "SBGR");
    EXPECT_EQ(w.area.get_accessible()->get_name(), "Gráfico: série de SBGR");
    // Without a run the charts cover the messages' own span.
    EXPECT_EQ(description(w),
              "Série de SBGR, de 01/03/2015 00h a 01/03/2015 23h UTC: 23 informes; temperatura "
              "de 20 a 29 °C; 1 de 24 horas sem METAR (4,2 %); 4,3 % dos informes com "
              "categoria abaixo de VFR. TAF: 24 horas com previsão, 0 delas com uma alternativa "
              "de categoria pior.");

    w.climatologiaButton.set_active(true);
    ui_support::settle(1);
    EXPECT_EQ(w.area.get_accessible()->get_name(), "Gráfico: climatologia de SBGR");
    EXPECT_NE(description(w).find("Climatologia de SBGR"), std::string::npos);
    EXPECT_NE(description(w).find("23 de 288 células com informe; a maior em mar, 10h UTC: "
                                  "100 % abaixo de VFR (1 informe, menos de 5: estimativa fraca)."),
              std::string::npos)
        << description(w);

    w.localidade.set_active(1);
    ui_support::settle(1);
    EXPECT_EQ(w.scene().locality, "SBSP");
    EXPECT_NE(description(w).find("Climatologia de SBSP"), std::string::npos) << description(w);
    w.serieButton.set_active(true);
    ui_support::settle(1);
    EXPECT_NE(description(w).find("Série de SBSP"), std::string::npos);
    EXPECT_NE(description(w).find("temperatura de 30 a 31 °C"), std::string::npos);
}

// After an "Ops!" the dialog did not come back, and every view proposed
// "grafico.png".
TEST_F(Charts, SaveImageWritesPngOrSvgAtTheWindowsSizeAndRefusesAnyOther) {
    form.RetornoConsulta.setText(dayText());
    ChartsWindow& w = open();
    answers.saveAnswers = {"grafico.jpg", "serie.png", "serie.svg"};
    // A refused name: "Ops!", then the dialog again, where the name is put right.
    w.salvarImagem.clicked();
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_EQ(answers.messages[0],
              "Ops!: A imagem só pode ser gravada como PNG (.png) ou SVG (.svg): \"grafico.jpg\".");
    EXPECT_FALSE(fs::exists("grafico.jpg"));
    ASSERT_EQ(answers.saveRequests.size(), 2u);
    EXPECT_EQ(answers.saveRequests[0].fileName, "grafico-serie.png");
    EXPECT_EQ(answers.saveRequests[1].fileName, "grafico.jpg");

    const std::string png = readFile("serie.png");
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    const auto number = [&](std::size_t at) {
        return (static_cast<unsigned char>(png[at + 2]) << 8) |
               static_cast<unsigned char>(png[at + 3]);
    };
    EXPECT_EQ(number(16), w.area.get_allocated_width());
    EXPECT_EQ(number(20), w.area.get_allocated_height());

    w.salvarImagem.clicked();
    EXPECT_EQ(readFile("serie.svg").substr(0, 5), "<?xml");
    EXPECT_EQ(answers.messages.size(), 1u);
    EXPECT_EQ(answers.saveRequests[2].fileName, "grafico-serie.png");

    // Each view proposes its own name, in the folder saved into last.
    w.climatologiaButton.set_active(true);
    ui_support::settle(1);
    const std::string chosen = (folder() / "clima.png").string();
    answers.saveAnswers = {chosen, std::nullopt};
    w.salvarImagem.clicked();
    EXPECT_EQ(answers.saveRequests[3].fileName, "grafico-climatologia.png");
    EXPECT_EQ(readFile(chosen).substr(1, 3), "PNG");
    w.serieButton.set_active(true);
    ui_support::settle(1);
    w.salvarImagem.clicked();
    EXPECT_EQ(answers.saveRequests[4].fileName, (folder() / "grafico-serie.png").string());
    EXPECT_EQ(answers.messages.size(), 1u);
}

// SBGR every hour of 2015-03-01 from 00 to 11 against a TAF valid from 01
// of VFR with a TEMPO of IFR from 08 to 12: the IFR at 10 is a hit through
// the TEMPO, the fog (LIFR) at 04 a bust. SBSP has METARs and no TAF; SBRJ a
// TAF and no METAR.
std::string verifiedText() {
    std::string text =
        "TAF SBGR 010000Z 0101/0124 18010KT 9999 SCT030 TEMPO 0108/0112 3000 BR BKN008=\r"
        "TAF SBRJ 010000Z 0101/0124 18010KT CAVOK=\r";
    for (int h = 0; h < 12; ++h) {
        char line[96];
        std::snprintf(line, sizeof line, "METAR SBGR 01%02d00Z 33005KT %s 22/18 Q1015=\r", h,
                      h == 10  ? "3000 BR BKN007"
                      : h == 4 ? "0300 FG OVC001"
                               : "CAVOK");
        text += line;
    }
    return text +
           "METAR SBSP 010000Z 18008KT CAVOK 30/21 Q1013=\rMETAR SBSP 010100Z 18008KT "
           "CAVOK 31/21 Q1012=";
}

TEST_F(Charts, VerificationHoldsTheTafsAgainstTheReportsAndSavesItsImage) {
    form.RetornoConsulta.setText(verifiedText());
    ChartsWindow& w = open();
    w.verificacaoButton.set_active(true);
    ASSERT_TRUE(ui_support::pumpUntil([&] { return w.current(); }));
    // The TAF-only locality is offered too, after those with reports.
    EXPECT_EQ(listed(w), (std::vector<std::string>{"SBGR", "SBSP", "SBRJ"}));
    EXPECT_EQ(w.area.get_accessible()->get_name(), "Gráfico: verificação de SBGR");
    const std::string gist = description(w);
    // Hour 00 precedes the TAF's validity, so only the 11 hours forecast
    // count as observed; the fog at 04 is the only bust (the IFR at 10 is
    // within the TEMPO), though both miss the IFR event of the prevailing.
    EXPECT_EQ(gist.find("Verificação de TAF de SBGR, 01/03/2015 00h a 01/03/2015 11h UTC: 11 de "
                        "12 horas com TAF, 11 com informe, 1 pior que o previsto."),
              0u)
        << gist;
    ASSERT_EQ(w.verification().caption.size(), 2u);
    for (const std::string& line : w.verification().caption)
        EXPECT_NE(gist.find(line), std::string::npos) << line;
    EXPECT_NE(gist.find("SBGR categoria_voo todas (11 horas): acerto 90.9 %, pior que o previsto "
                        "9.1 %"),
              std::string::npos)
        << gist;
    EXPECT_NE(gist.find("(acertos 0, falhas 2, alarmes falsos 0, negativos corretos 9)"),
              std::string::npos)
        << gist;
    EXPECT_NE(gist.find("SBGR condicao_visual todas (11 horas)"), std::string::npos) << gist;
    ASSERT_EQ(w.verification().hours.size(), 12u);
    EXPECT_TRUE(w.verification().hours[4].bust);
    EXPECT_FALSE(w.verification().hours[10].bust);
    EXPECT_EQ(w.verification().hours[10].worstAllowed, "IFR");

    const struct {
        int row;
        std::string sentence;
    } sentences[] = {{1, "SBSP não tem TAF no período."},
                     {2, "SBRJ não tem METAR nem SPECI no período."}};
    for (const auto& c : sentences) {
        w.localidade.set_active(c.row);
        ASSERT_TRUE(ui_support::pumpUntil([&] { return w.current(); }));
        EXPECT_EQ(description(w), c.sentence);
        EXPECT_EQ(w.verification().sentence, c.sentence);
        EXPECT_EQ(w.area.get_accessible()->get_name(),
                  "Gráfico: verificação de " + w.localidade.get_active_text());
    }

    // The image is the view shown, under the view's own name.
    w.localidade.set_active(0);
    ASSERT_TRUE(ui_support::pumpUntil([&] { return w.current(); }));
    answers.saveAnswers = {"verificacao.svg"};
    w.salvarImagem.clicked();
    ASSERT_EQ(answers.saveRequests.size(), 1u);
    EXPECT_EQ(answers.saveRequests[0].fileName, "grafico-verificacao.png");
    const std::string svg = readFile("verificacao.svg");
    EXPECT_EQ(svg.substr(0, 5), "<?xml");
    EXPECT_EQ(answers.messages.size(), 0u);

    // Back on the series, the list is that of the reports again.
    w.serieButton.set_active(true);
    ui_support::settle(1);
    EXPECT_EQ(listed(w), (std::vector<std::string>{"SBGR", "SBSP"}));
    EXPECT_EQ(w.area.get_accessible()->get_name(), "Gráfico: série de SBGR");
}

// The verification is made on the feed's thread: the first call for a
// locality only asks for it, the call after it is made has it, and text read
// since makes it stale again.
TEST(ChartFeedVerification, IsMadeOnTheFeedsThreadAndAskedAgainWhenTheReportsChange) {
    ChartFeed feed;
    feed.reset({2015, 3, 1, 0, 0});
    feed.feed(verifiedText());
    feed.finish();
    ASSERT_TRUE(ui_support::pumpUntil([&] { return feed.idle(); }));
    const ChartFeed::Verification asked = feed.verification("SBGR", std::nullopt);
    EXPECT_FALSE(asked.ready);
    EXPECT_TRUE(asked.chart.hours.empty());
    EXPECT_EQ(asked.names, (std::vector<std::string>{"SBGR", "SBSP", "SBRJ"}));
    ASSERT_TRUE(ui_support::pumpUntil([&] { return feed.idle(); }));
    EXPECT_NE(feed.version(), asked.version);
    const ChartFeed::Verification made = feed.verification("SBGR", std::nullopt);
    ASSERT_TRUE(made.ready);
    EXPECT_EQ(made.chart.locality, "SBGR");
    ASSERT_EQ(made.chart.hours.size(), 12u);
    EXPECT_TRUE(made.chart.hours[4].bust);
    EXPECT_EQ(made.version, feed.version());

    // Another locality is asked for; this one's chart is kept meanwhile.
    const ChartFeed::Verification other = feed.verification("SBRJ", std::nullopt);
    EXPECT_FALSE(other.ready);
    ASSERT_TRUE(ui_support::pumpUntil([&] { return feed.idle(); }));
    EXPECT_EQ(feed.verification("SBRJ", std::nullopt).chart.sentence,
              "SBRJ não tem METAR nem SPECI no período.");

    feed.feed("METAR SBRJ 011200Z 18010KT CAVOK 30/20 Q1012=\n");
    ASSERT_TRUE(ui_support::pumpUntil([&] { return feed.idle(); }));
    EXPECT_FALSE(feed.verification("SBRJ", std::nullopt).ready);
    ASSERT_TRUE(ui_support::pumpUntil([&] { return feed.idle(); }));
    const ChartFeed::Verification again = feed.verification("SBRJ", std::nullopt);
    ASSERT_TRUE(again.ready);
    EXPECT_TRUE(again.chart.sentence.empty()) << again.chart.sentence;
}

TEST_F(Charts, VerificationOfAResultWithoutTafSaysSo) {
    form.RetornoConsulta.setText(
        "METAR SBGR 010000Z 33005KT CAVOK 27/18 Q1015=\r"
        "METAR SBGR 010100Z 33005KT CAVOK 28/18 Q1015=");
    ChartsWindow& w = open();
    w.verificacaoButton.set_active(true);
    ASSERT_TRUE(ui_support::pumpUntil([&] { return w.current(); }));
    EXPECT_EQ(description(w), "O resultado não tem TAF para verificar.");
}

// Without a window manager the window opened at (0, 0), over the main
// window's menu, and neither Escape nor Ctrl+W closed it.
TEST(ChartsPlace, BesideTheMainWindowOrElseClearOfItsMenu) {
    const Gdk::Rectangle work(0, 0, 1920, 1080);
    const struct {
        const char* what;
        Gdk::Rectangle main, work;
        int width, height;
        Gdk::Rectangle placed;
    } cases[] = {
        {"room at the right", {100, 50, 691, 743}, work, 1000, 700, {799, 50, 1000, 700}},
        {"room at the left only", {1200, 50, 691, 743}, work, 1000, 700, {192, 50, 1000, 700}},
        // 1280 × 1024, the main window centred: no room either side.
        {"no room: as far right as fits, under the menu",
         {294, 140, 691, 743},
         {0, 0, 1280, 1024},
         1000,
         700,
         {280, 140 + 21 + 8, 1000, 700}},
        {"cut to the work area",
         {294, 140, 691, 743},
         {0, 0, 1024, 768},
         1000,
         700,
         {24, 169, 1000, 599}},
        {"never under the minimum",
         {0, 0, 691, 743},
         {0, 0, 800, 500},
         1000,
         700,
         {0, 29, 800, 500}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int menuBottom = c.main.get_y() + 21;
        const Gdk::Rectangle r =
            besideMainWindow(c.main, menuBottom, c.work, c.width, c.height, 800, 500);
        EXPECT_EQ(r.get_x(), c.placed.get_x());
        EXPECT_EQ(r.get_y(), c.placed.get_y());
        EXPECT_EQ(r.get_width(), c.placed.get_width());
        EXPECT_EQ(r.get_height(), c.placed.get_height());
        // Never over the main window's menu bar.
        const bool besideIt = r.get_x() >= c.main.get_x() + c.main.get_width() ||
                              r.get_x() + r.get_width() <= c.main.get_x();
        EXPECT_TRUE(besideIt || r.get_y() > menuBottom);
    }
}

TEST_F(Charts, EscapeAndCtrlWCloseTheWindowWhichOpensBesideTheMainOne) {
    form.RetornoConsulta.setText(dayText());
    // The window's minimum keeps the titles and the legend whole.
    ChartsWindow& w = open();
    int minWidth = 0, minHeight = 0, natural = 0;
    w.get_preferred_width(minWidth, natural);
    w.get_preferred_height(minHeight, natural);
    EXPECT_GE(minWidth, charts::kMinDrawingWidth);
    EXPECT_GT(minHeight, charts::kMinDrawingHeight);
    // Not over the main window's menu bar.
    int mx = 0, my = 0, cx = 0, cy = 0;
    form.get_window()->get_origin(mx, my);
    w.get_window()->get_origin(cx, cy);
    const int menuBottom = my + form.MenuPrincipal.get_allocated_height();
    EXPECT_TRUE(cx >= mx + form.get_width() || cx + w.get_width() <= mx || cy > menuBottom)
        << "charts at " << cx << "," << cy << ", main at " << mx << "," << my;

    const struct {
        guint keyval;
        GdkModifierType state;
    } keys[] = {{GDK_KEY_Escape, GdkModifierType(0)}, {GDK_KEY_w, GDK_CONTROL_MASK}};
    for (const auto& k : keys) {
        SCOPED_TRACE(gdk_keyval_name(k.keyval));
        ChartsWindow& shown = open();
        ASSERT_TRUE(ui_support::pumpUntil([&] { return shown.get_mapped(); }, 5s));
        GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
        event->key.window = GDK_WINDOW(g_object_ref(shown.get_window()->gobj()));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = k.keyval;
        event->key.state = k.state;
        gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(
                                        gdk_window_get_display(event->key.window))));
        gtk_main_do_event(event);
        gdk_event_free(event);
        EXPECT_TRUE(ui_support::pumpUntil([&] { return !shown.get_visible(); }, 3s));
    }
}

TEST_F(Charts, EmptyNilOnlyAndOneReportResultsShowASentence) {
    const struct {
        std::string text;
        std::string sentence;
    } cases[] = {
        {"", std::string(solmara::chart::kNoReports)},
        {"TAF SBGR 010000Z 0100/0124 18010KT CAVOK=\rMETAR SBGR 010100Z NIL=",
         std::string(solmara::chart::kNoReports)},
        {"METAR SBGR 010100Z 33005KT CAVOK 27/18 Q1015=",
         "SBGR tem um só informe no período: é pouco para um gráfico."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        form.RetornoConsulta.setText(c.text);
        ChartsWindow& w = open();
        EXPECT_EQ(description(w), c.sentence);
        EXPECT_EQ(w.scene().sentence, c.sentence);
        w.climatologiaButton.set_active(true);
        ui_support::settle(1);
        EXPECT_EQ(description(w), c.sentence);
        w.serieButton.set_active(true);
    }
}

TEST_F(Charts, OpenDuringARunTheyFollowTheWindowsAsTheyMerge) {
    ScriptedServer server([](std::size_t n, const std::string&) {
        return testing_support::ok(testing_support::kExampleBodies[n % 3]);
    });
    form.settings.hostInternet = server.host();
    form.checkLocalidade.setChecked(3, true);
    form.memoLocalidades.setText("SBGR,SBGL");
    ChartsWindow& w = open();
    EXPECT_EQ(description(w), solmara::chart::kNoReports);

    form.consultar.clicked();
    ASSERT_TRUE(ui_support::pumpUntil([&] { return !form.running() && w.current(); }));
    ui_support::settle(2);
    EXPECT_EQ(listed(w), (std::vector<std::string>{"SBGR", "SBGL"}));
    EXPECT_EQ(description(w),
              "Série de SBGR, de 01/03/2015 00h a 03/03/2015 23h UTC: 2 informes; temperatura "
              "de 27 a 28 °C; 70 de 72 horas sem METAR (97,2 %); 0 % dos informes com "
              "categoria abaixo de VFR.");
    w.localidade.set_active(1);
    ui_support::settle(1);
    EXPECT_EQ(w.scene().sentence, "SBGL tem um só informe no período: é pouco para um gráfico.");
}

// Window n of a run held until the test releases it: the run then waits
// for the answer, and the test decides what has arrived when the charts
// open. A window not released in 30 s is answered anyway, so that a
// failing test still ends.
class WindowGate {
  public:
    void release(std::size_t n) {
        std::lock_guard lock(mutex_);
        released_ = std::max(released_, n + 1);
        wake_.notify_all();
    }
    void wait(std::size_t n) {
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, 30s, [&] { return released_ > n; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::size_t released_ = 0;
};

// Window n of 2015-03-01 00h to 03-08 23h (8 windows 25 hours apart, the
// last of 17): a TAF of SBGR of CAVOK for 30 hours from the window's start,
// then a METAR of SBGR each hour but the window's fourth, IFR at its tenth
// (a bust), each with a remark that makes the answer about 20 KB, so that
// it is merged in a few pieces.
std::string windowBody(std::size_t n) {
    const std::int64_t start =
        solmara::chart::hourNumber({2015, 3, 1, 0, 0}) + static_cast<std::int64_t>(n) * 25;
    const solmara::decode::DateTime from = solmara::chart::civilHour(start);
    const solmara::decode::DateTime to = solmara::chart::civilHour(start + 30);
    char taf[96];
    std::snprintf(taf, sizeof taf, "TAF SBGR %02d%02d00Z %02d%02d/%02d%02d 33005KT CAVOK=\n",
                  from.day, from.hour, from.day, from.hour, to.day, to.hour);
    std::string body = taf;
    const std::string remark(800, 'X');
    for (int h = 0; h < 25 && n * 25 + static_cast<std::size_t>(h) < 192; ++h) {
        if (h == 3) continue;
        const solmara::decode::DateTime t = solmara::chart::civilHour(
            solmara::chart::hourNumber({2015, 3, 1, 0, 0}) + static_cast<std::int64_t>(n) * 25 + h);
        char line[160];
        std::snprintf(line, sizeof line, "METAR SBGR %02d%02d00Z 33005KT %s %02d/18 Q1015 RMK ",
                      t.day, t.hour, h == 9 ? "3000 BR BKN007" : "CAVOK",
                      20 + static_cast<int>(n) + h % 5);
        body += line + remark + "=\n";
    }
    return body;
}

// The model a drawing is made from, written out: every hour's category
// and every report's time and values.
std::string modelOf(const solmara::chart::Scene& scene) {
    std::ostringstream out;
    const auto& s = scene.series;
    out << scene.locality << " " << s.period.first << "+" << s.period.hours << " " << s.reports
        << " reports, " << s.missingHours << " missing, " << s.pendingHours << " pending\n";
    for (const auto c : s.category) out << static_cast<int>(c);
    out << "\n";
    for (const auto& r : s.points)
        out << r.minute << " " << r.temperature << " " << r.dewPoint << " " << r.qnh << " "
            << r.wind << " " << r.direction << " " << static_cast<int>(r.category) << "\n";
    return out.str() + solmara::chart::description(scene);
}

TEST_F(Charts, OpenedAtAnyPointOfARunTheyEndAsAFreshlyOpenedWindowAndTellHoursNotFetched) {
    const solmara::chart::Period period{solmara::chart::hourNumber({2015, 3, 1, 0, 0}), 192};
    constexpr std::size_t kWindows = 8;
    // Opened before window k is released (k = kWindows: after the last),
    // or while window k's merge is being laid out.
#if defined(__SANITIZE_ADDRESS__)
    // Each run costs some twenty times as much under the sanitizers, where
    // this test took over nine minutes: the first, a middle and the last
    // point there.
    const auto tried = [](std::size_t k) { return k == 0 || k == 3 || k == kWindows; };
    // And each wait is given far longer: a run there is some fifty seconds
    // of CPU, and a loaded machine gives it a fraction of a core.
    constexpr auto kWait = 180s;
#else
    const auto tried = [](std::size_t) { return true; };
    constexpr auto kWait = 20s;
#endif
    for (std::size_t k = 0; k <= kWindows; ++k) {
        if (!tried(k)) continue;
        for (const bool midMerge : {false, true}) {
            if (midMerge && k == kWindows) continue;
            SCOPED_TRACE(testing::Message()
                         << "opened at window " << k << (midMerge ? ", during its merge" : ""));
            WindowGate gate;
            ScriptedServer server([&](std::size_t n, const std::string&) {
                gate.wait(n);
                return testing_support::ok(windowBody(n));
            });
            TMainForm run;
            run.settings.hostInternet = server.host();
            run.settings.policy.useArchive = false;
            run.checkLocalidade.setChecked(3, true);
            run.memoLocalidades.setText("SBGR");
            run.DataInicial.setDate({2015, 3, 1});
            run.HoraInicial.setItemIndex(0);
            run.DataFinal.setDate({2015, 3, 8});
            run.HoraFinal.setItemIndex(23);
            run.show();
            run.consultar.clicked();
            ASSERT_TRUE(run.running());
            for (std::size_t n = 0; n < kWindows; ++n) {
                if (n == k && !midMerge) run.chartsItem.activate();
                const std::size_t before = run.RetornoConsulta.charCount();
                gate.release(n);
                if (n == k && midMerge) {
                    ASSERT_TRUE(ui_support::pumpUntil(
                        [&] { return run.RetornoConsulta.charCount() > before; }, kWait));
                    run.chartsItem.activate();
                }
                // The window merged, and the run waiting for the next.
                const std::size_t size = windowBody(n).size();
                ASSERT_TRUE(ui_support::pumpUntil(
                    [&] {
                        return run.RetornoConsulta.charCount() >= before + size - 100 ||
                               !run.running();
                    },
                    kWait));
                if (testing_support::chartsWindowOf(run) && n == 2 && run.running()) {
                    // Windows 1 to 3 are in: 75 hours fetched, 117 not yet
                    // (the last message waits for its line end, which comes
                    // with the next window).
                    ChartsWindow& w = *testing_support::chartsWindowOf(run);
                    EXPECT_TRUE(ui_support::pumpUntil(
                        [&] { return w.current() && w.scene().series.pendingHours == 117; }, kWait))
                        << description(w);
                    EXPECT_NE(description(w).find("4 de 75 horas sem METAR (5,3 %); 117 horas "
                                                  "ainda não obtidas"),
                              std::string::npos)
                        << description(w);
                }
            }
            ASSERT_TRUE(ui_support::pumpUntil([&] { return !run.running(); }, kWait));
            if (k == kWindows) run.chartsItem.activate();
            ChartsWindow& w = *testing_support::chartsWindowOf(run);
            ASSERT_TRUE(ui_support::pumpUntil([&] { return w.current(); }, kWait));

            ChartsWindow fresh;
            fresh.restart(period, {2015, 3, 1, 0, 0});
            fresh.load(run.RetornoConsulta, true);
            ASSERT_TRUE(ui_support::pumpUntil([&] { return fresh.current(); }, kWait));
            ui_support::settle(2);
            EXPECT_EQ(w.scene().series.reports, 7u * 24 + 16) << description(w);
            EXPECT_EQ(modelOf(w.scene()), modelOf(fresh.scene()));
            EXPECT_EQ(w.scene().series.pendingHours, 0u);
            // The TAFs too: every hour forecast, the IFR hour of each
            // window a bust.
            w.verificacaoButton.set_active(true);
            fresh.verificacaoButton.set_active(true);
            ASSERT_TRUE(
                ui_support::pumpUntil([&] { return w.current() && fresh.current(); }, kWait));
            EXPECT_NE(description(w).find(
                          "192 de 192 horas com TAF, 184 com informe, 8 pior que o previsto."),
                      std::string::npos)
                << description(w);
            EXPECT_EQ(description(w), description(fresh));
        }
    }
}

}  // namespace
