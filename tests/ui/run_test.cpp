// "Realizar Consulta" in the window: the run on its worker against a
// scripted loopback server, watched from the GTK thread as a user would see
// it. Dialogs are answered by a scripted answerer.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <regex>
#include <thread>

#include "query/tempfile.h"
#include "tests/support/files.h"
#include "tests/support/scripted_server.h"
#include "tests/support/small_disk.h"
#include "tests/support/tls_server.h"
#include "tests/support/worked_example.h"
#include "tests/ui/ui_support.h"
#include "ui/main.h"
#include "ui/toolkit.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Script;
using testing_support::ScriptedServer;
using testing_support::Step;
using testing_support::TlsServer;

namespace {

using testing_support::readFile;

class WindowRun : public testing::Test {
  protected:
    void SetUp() override {
        // The run's temporary file lies in the working folder.
        fs::create_directories(dir);
        fs::current_path(dir);
        // Each test's answers apart, beside its working folder.
        form.archivePath = folder.path() / "cache" / "respostas.sqlite3";
    }
    void TearDown() override {
        ui_support::pumpUntil([&] { return !form.running(); }, 5s);
        tk::setDialogAnswerer(nullptr);
        fs::current_path(home);
    }

    // The three-day METAR query of the worked example, against `server`.
    void chooseThreeDays(const ScriptedServer& server) {
        tk::setDialogAnswerer(&answers);
        form.settings.hostInternet = server.host();
        form.show();
        ui_support::settle();
        form.checkLocalidade.setChecked(3, true);
        form.memoLocalidades.setText("SBGR,SBGL");
        form.DataInicial.setDate({2015, 3, 1});
        form.HoraInicial.setItemIndex(0);
        form.DataFinal.setDate({2015, 3, 3});
        form.HoraFinal.setItemIndex(23);
    }

    bool statusHas(const std::string& text) {
        return form.MemoStatus.text().find(text) != std::string::npos;
    }

    fs::path home = fs::current_path();
    const testing_support::TestFolder folder{"ui-run"};
    const fs::path dir = folder.path() / "work";
    ui_support::ScriptedAnswerer answers;
    TMainForm form;
};

}  // namespace

TEST_F(WindowRun, ThreeDaysGiveTheExactResultsAndStatusAndSaveWritesThem) {
    ScriptedServer server([](std::size_t n, const std::string&) {
        return testing_support::ok(testing_support::kExampleBodies[n % 3]);
    });
    chooseThreeDays(server);

    form.consultar.clicked();
    ASSERT_TRUE(ui_support::pumpUntil([&] { return !form.running(); }));

    EXPECT_EQ(form.RetornoConsulta.text(), testing_support::kExampleResults);
    EXPECT_EQ(form.MemoStatus.text(), testing_support::kExampleStatus);
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_TRUE(answers.messages.empty());
    EXPECT_FALSE(fs::exists(solmara::kTempFileName));
    EXPECT_EQ(form.consultar.get_label(), "Realizar Consulta");
    EXPECT_FALSE(form.progresso.get_visible());

    // Save writes the bytes `consulta-solmara-cli --separador cr` writes.
    answers.saveAnswers.push_back((fs::current_path() / "api_solmara.txt").string());
    form.MenuItem1Click();
    EXPECT_EQ(readFile("api_solmara.txt"), testing_support::kExampleResults);
}

TEST_F(WindowRun, AWindowFromTheArchiveShowsItsLinesAndTheSameResultsWithoutARequest) {
    ScriptedServer server([](std::size_t n, const std::string&) {
        return testing_support::ok(testing_support::kExampleBodies[n % 3]);
    });
    chooseThreeDays(server);
    form.consultar.clicked();
    ASSERT_TRUE(ui_support::pumpUntil([&] { return !form.running(); }));
    ASSERT_EQ(form.MemoStatus.text(), testing_support::kExampleStatus);

    form.consultar.clicked();
    ASSERT_TRUE(ui_support::pumpUntil([&] { return !form.running(); }));
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(form.RetornoConsulta.text(), testing_support::kExampleResults);
    // The example's log, each "Aguarde..." in place of the line of the
    // answer kept.
    std::string status = form.MemoStatus.text();
    const std::regex kept(
        "Usando a resposta guardada em [0-9]{4}-[0-9]{2}-[0-9]{2} "
        "[0-9]{2}:[0-9]{2} UTC\\.");
    EXPECT_EQ(std::regex_replace(status, kept, "Aguarde..."), testing_support::kExampleStatus)
        << status;
    EXPECT_NE(status, testing_support::kExampleStatus);

    // With [arquivo] usar=nao, the window asks again.
    form.settings.policy.useArchive = false;
    form.consultar.clicked();
    ASSERT_TRUE(ui_support::pumpUntil([&] { return !form.running(); }));
    EXPECT_EQ(server.requests().size(), 6u);
    EXPECT_EQ(form.MemoStatus.text(), testing_support::kExampleStatus);
}

TEST_F(WindowRun, RefusalsShowOpsLeaveTheBoxesEmptyAndSendNothing) {
    ScriptedServer server(
        [](std::size_t, const std::string&) { return testing_support::ok("A="); });
    struct Case {
        const char* name;
        std::function<void(TMainForm&)> change;
        std::string message;
        std::string status;  // what the log holds after the refusal
    };
    const std::string endpoint = "Realizando consulta pela INTERNET!\n";
    const Case cases[] = {
        {"no type", [](TMainForm& f) { f.checkLocalidade.setChecked(3, false); },
         "Não foi selecionado um tipo de mensagem para se realizar a consulta.", ""},
        {"three bytes", [](TMainForm& f) { f.memoLocalidades.setText("SBG"); },
         "Não foi informado ao menos uma localidade para se realizar a consulta.", ""},
        {"start after end",
         [](TMainForm& f) {
             f.DataInicial.setDate({2015, 3, 4});
         },
         "Início do período é maior que o final do período para se realizar a consulta.", endpoint},
        {"typed start hour",
         [](TMainForm& f) { f.HoraInicial.widget().get_entry()->set_text("5"); },
         "A hora do início do período não é válida: escolha uma hora de 00 a 23.", endpoint},
        {"typed end hour", [](TMainForm& f) { f.HoraFinal.widget().get_entry()->set_text("24"); },
         "A hora do fim do período não é válida: escolha uma hora de 00 a 23.", endpoint},
        {"no internet host", [](TMainForm& f) { f.settings.hostInternet = ""; },
         "Nenhum servidor configurado para a solicitação Internet: defina internet= em " +
             solmara::userSettingsPath() + ".",
         ""},
        {"no molvena host",
         [](TMainForm& f) {
             f.settings.hostMolvena = "";
             f.solicitacaoMolvena.set_active(true);
         },
         "Nenhum servidor configurado para a solicitação Molvena: defina molvena= em " +
             solmara::userSettingsPath() + ".",
         ""},
    };
    chooseThreeDays(server);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMainForm fresh;
        fresh.settings.hostInternet = server.host();
        fresh.checkLocalidade.setChecked(3, true);
        fresh.memoLocalidades.setText("SBGR");
        fresh.DataInicial.setDate({2015, 3, 1});
        fresh.DataFinal.setDate({2015, 3, 3});
        fresh.RetornoConsulta.setText("results of an earlier run");
        c.change(fresh);
        answers.messages.clear();

        fresh.consultar.clicked();

        ASSERT_EQ(answers.messages.size(), 1u);
        EXPECT_EQ(answers.messages[0], "Ops!: " + c.message);
        EXPECT_EQ(fresh.RetornoConsulta.text(), "");
        EXPECT_EQ(fresh.MemoStatus.text(), c.status);
        EXPECT_FALSE(fresh.running());
        EXPECT_FALSE(fs::exists(solmara::kTempFileName));
    }
    EXPECT_TRUE(server.requests().empty());

    // Another run holding this folder: refused too, its file untouched.
    auto held = solmara::TempFile::acquire(".");
    ASSERT_TRUE(std::holds_alternative<solmara::TempFile>(held));
    answers.messages.clear();
    form.consultar.clicked();
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_EQ(answers.messages[0], "Ops!: Outra consulta em andamento nesta pasta.");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(WindowRun, TypedHourThatIsAnEntryCounts) {
    ScriptedServer server(
        [](std::size_t, const std::string&) { return testing_support::ok("A="); });
    chooseThreeDays(server);
    form.DataFinal.setDate({2015, 3, 1});
    form.HoraInicial.widget().get_entry()->set_text("05");
    form.HoraFinal.widget().get_entry()->set_text("07");
    form.consultar.clicked();
    ASSERT_TRUE(ui_support::pumpUntil([&] { return !form.running(); }));
    EXPECT_TRUE(answers.messages.empty());
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_NE(server.requests()[0].find("&data_ini=2015030105&data_fim=2015030107 "),
              std::string::npos);
}

TEST_F(WindowRun, WindowStaysLiveDuringASlowDownloadAndCancelStopsIt) {
    ScriptedServer server([](std::size_t n, const std::string&) {
        if (n == 0) return testing_support::ok(testing_support::kExampleBodies[0]);
        return Script{Step{"HTTP/1.0 200 OK\r\n\r\npartial"},
                      testing_support::silenceUntilHangUp()};
    });
    chooseThreeDays(server);
    int ticks = 0;
    auto timer = Glib::signal_timeout().connect(
        [&] {
            ++ticks;
            return true;
        },
        20);

    form.consultar.clicked();
    // The handler has returned while the network works: the window shows the
    // run going on and keeps answering its main loop.
    EXPECT_TRUE(form.running());
    EXPECT_EQ(form.consultar.get_label(), "Cancelar");
    ASSERT_TRUE(ui_support::pumpUntil([&] { return statusHas("2015030201 até"); }));
    ASSERT_TRUE(
        ui_support::pumpUntil([&] { return form.progresso.get_text() == "Janela 2 de 3"; }));
    const int before = ticks;
    ASSERT_TRUE(ui_support::pumpUntil([&] { return ticks >= before + 5; }))
        << "the main loop stalled during the download";
    EXPECT_TRUE(form.progresso.get_visible());
    EXPECT_FALSE(form.checkFIR.widget().is_sensitive());
    EXPECT_FALSE(form.memoLocalidades.view().is_sensitive());
    EXPECT_FALSE(form.RetornoConsulta.view().get_editable());
    EXPECT_TRUE(form.consultar.get_sensitive());
    EXPECT_FALSE(form.openItem.is_sensitive()) << "Abrir would replace what the run writes";
    EXPECT_TRUE(form.MenuItem1.is_sensitive()) << "Salvar takes the results as they stand";
    EXPECT_TRUE(form.exportCsvItem.is_sensitive());
    EXPECT_TRUE(fs::exists(solmara::kTempFileName));

    form.consultar.clicked();  // "Cancelar"
    ASSERT_TRUE(ui_support::pumpUntil([&] { return !form.running(); }, 5s));
    timer.disconnect();

    const std::string status = form.MemoStatus.text();
    EXPECT_TRUE(status.ends_with("Aguarde...\nConsulta cancelada.\n")) << status;
    EXPECT_FALSE(statusHas("Processo concluído!"));
    EXPECT_FALSE(fs::exists(solmara::kTempFileName));
    EXPECT_EQ(form.RetornoConsulta.text(),
              "\rMETAR SBGR 011200Z 33005KT CAVOK 27/18 Q1015=\rMETAR SBGL 011200Z 18008KT "
              "CAVOK  30/21 Q1013=");
    EXPECT_EQ(form.consultar.get_label(), "Realizar Consulta");
    EXPECT_TRUE(form.memoLocalidades.view().is_sensitive());
    EXPECT_TRUE(form.RetornoConsulta.view().get_editable());
    EXPECT_TRUE(form.openItem.is_sensitive());
}

TEST_F(WindowRun, ErrorsThatEndARunReachTheReportAndKeepWhatWasAppended) {
    ScriptedServer server([](std::size_t n, const std::string&) {
        return testing_support::ok(n == 0 ? std::string("A=") : std::string(64 * 1024, 'M'));
    });

    // The temporary file cannot be opened: a folder holds its name.
    chooseThreeDays(server);
    fs::create_directory(solmara::kTempFileName);
    form.consultar.clicked();
    ASSERT_EQ(answers.reports.size(), 1u);
    EXPECT_NE(answers.reports[0].find("Unable to create file \"apiSolmaraFileTMP.txt\"."),
              std::string::npos)
        << answers.reports[0];
    EXPECT_FALSE(form.running());
    EXPECT_TRUE(server.requests().empty());
    fs::remove(solmara::kTempFileName);

    // A full disk part way: the report, and the first window's answer kept.
    testing_support::SmallDisk disk("ui", "16k");
    if (!disk.available()) GTEST_SKIP() << "mounting a small tmpfs needs root";
    fs::current_path(disk.path());
    form.consultar.clicked();
    ASSERT_TRUE(ui_support::pumpUntil([&] { return !form.running(); }));
    ASSERT_EQ(answers.reports.size(), 2u);
    EXPECT_NE(answers.reports[1].find("Stream write error."), std::string::npos);
    EXPECT_EQ(form.RetornoConsulta.text(), "\rA=");
    EXPECT_FALSE(statusHas("Processo concluído!"));
    fs::current_path(home);
}

TEST_F(WindowRun, ResultsBoxShowsItsEndAfterARun) {
    std::string body;
    for (int i = 0; i < 1500; ++i)
        body += "201503010400 - METAR SBGR 0112" + std::to_string(i) +
                "Z 33005KT 6000 -RA BKN015 23/21 Q1013=\r\n";
    ScriptedServer server(
        [&](std::size_t, const std::string&) { return testing_support::ok(body); });
    chooseThreeDays(server);
    form.consultar.clicked();
    // Under `make sanitize` laying out these 4,500 lines takes some 18 s of
    // CPU alone, more on a busy machine: the bound only ends a stuck run.
    ASSERT_TRUE(ui_support::pumpUntil([&] { return !form.running(); }, 90s));
    // The last line stands at the bottom edge once GTK has laid the text
    // out, over frames of the frame clock: waited for, not slept on.
    auto adj = form.RetornoConsulta.view().get_vadjustment();
    EXPECT_TRUE(ui_support::pumpUntil([&] {
        return adj->get_upper() > 10 * adj->get_page_size() &&
               std::abs(adj->get_value() + adj->get_page_size() - adj->get_upper()) <= 1.0;
    })) << "value "
        << adj->get_value() << ", page " << adj->get_page_size() << ", upper " << adj->get_upper();
}

// A slow service: each window's text arrives while the box is at rest, and
// the box must show the new end after every merge, not only after the run.
// From the second window on, the merge also takes the first line (a lone CR)
// away, and the range GTK shrinks for it moved the position: that was taken
// for the user's scroll, and the box stayed on window 1's last line. GTK lays
// the new text out after the merge, in idle time and frame by frame, so the
// check waits, within a bound shorter than the next answer's 2.5 s, for the
// layout to reach the new end with the end in view, the text still that of
// the merge.
TEST_F(WindowRun, ResultsBoxShowsItsEndAfterEveryMergeOfASlowRun) {
    auto body = [](std::size_t window) {
        std::string text;
        for (int i = 0; i < 60; ++i)
            text +=
                "201503010400 - METAR SBGR 011200Z 33005KT 6000 -RA BKN015 23/21 Q1013 "
                "RMK janela " +
                std::to_string(window + 1) + " linha " + std::to_string(i + 1) + "=\r\n";
        return text;
    };
    ScriptedServer server([&](std::size_t n, const std::string&) {
        Script script = testing_support::ok(body(n));
        script.insert(script.begin(), Step{"", 2500ms});
        return script;
    });
    chooseThreeDays(server);
    Gtk::TextView& view = form.RetornoConsulta.view();
    const auto adj = view.get_vadjustment();
    int endTop = 0, endHeight = 0;
    Gdk::Rectangle visible;
    // Until GTK lays them out, the new lines take no height: the end's line
    // then sits where the previous end was, seemingly in view. Laid out, the
    // end is 59 lines or more below the previous end, within the range.
    int merged = 0, previousEndTop = 0;
    auto endLaidOutAndInView = [&] {
        if (view.get_buffer()->get_char_count() != merged) return false;
        view.get_line_yrange(view.get_buffer()->end(), endTop, endHeight);
        view.get_visible_rect(visible);
        return endHeight > 0 && endTop >= previousEndTop + 59 * endHeight &&
               endTop + endHeight <= adj->get_upper() && endTop >= visible.get_y() &&
               endTop + endHeight <= visible.get_y() + visible.get_height();
    };

    form.consultar.clicked();
    for (int window = 1; window <= 3; ++window) {
        SCOPED_TRACE("window " + std::to_string(window));
        const std::string last = "janela " + std::to_string(window) + " linha 60=";
        ASSERT_TRUE(ui_support::pumpUntil(
            [&] { return form.RetornoConsulta.text().ends_with(last); }, 10s));
        merged = view.get_buffer()->get_char_count();
        EXPECT_TRUE(ui_support::pumpUntil(endLaidOutAndInView, 2s))
            << "end's line at " << endTop << " (" << endHeight << " high), view from "
            << visible.get_y() << " (" << visible.get_height() << " high), range "
            << adj->get_upper();
        previousEndTop = endTop;
    }
    ASSERT_TRUE(ui_support::pumpUntil([&] { return !form.running(); }, 10s));
}

// The box jumped to its end at every window, so one could not scroll up to
// read during a run. Scrolled up (the wheel), it stays where the reader is
// while windows merge; back at the end (the scroll bar), it follows again.
// Each answer waits until the test has looked at the box.
TEST_F(WindowRun, ResultsBoxStaysWhereTheReaderScrolledUntilTheyComeBackToTheEnd) {
    auto body = [](std::size_t window) {
        std::string text;
        for (int i = 0; i < 80; ++i)
            text +=
                "201503010400 - METAR SBGR 011200Z 33005KT 6000 -RA BKN015 23/21 Q1013 "
                "RMK janela " +
                std::to_string(window + 1) + " linha " + std::to_string(i + 1) + "=\r\n";
        return text;
    };
    std::promise<void> secondGate, thirdGate;
    const std::shared_future<void> second = secondGate.get_future().share(),
                                   third = thirdGate.get_future().share();
    ScriptedServer server([&](std::size_t n, const std::string&) {
        if (n == 1) second.wait_for(20s);
        if (n == 2) third.wait_for(20s);
        return testing_support::ok(body(n));
    });
    // After the server: a test that stops early breaks the promises, which
    // frees the server's thread.
    std::promise<void> releaseSecond = std::move(secondGate), releaseThird = std::move(thirdGate);
    form.settings.policy.useArchive = false;
    chooseThreeDays(server);
    Gtk::TextView& view = form.RetornoConsulta.view();
    const auto adj = view.get_vadjustment();
    const auto atEnd = [&] {
        return adj->get_upper() > 2 * adj->get_page_size() &&
               adj->get_value() >= adj->get_upper() - adj->get_page_size() - 1;
    };
    const auto merged = [&](int window) {
        return ui_support::pumpUntil(
            [&] {
                return form.RetornoConsulta.text().ends_with("janela " + std::to_string(window) +
                                                             " linha 80=");
            },
            10s);
    };

    // Where the text's last line lies once GTK has laid it out; until then
    // new lines take no height and the end seems to be where it was.
    const auto endLine = [&] {
        int top = 0, height = 0;
        view.get_line_yrange(view.get_buffer()->end(), top, height);
        return std::pair{top, height};
    };
    const auto laidOutPast = [&](int previousTop) {
        return ui_support::pumpUntil(
            [&] {
                const auto [top, height] = endLine();
                return height > 0 && top >= previousTop + 79 * height &&
                       top + height <= adj->get_upper();
            },
            5s);
    };
    const auto endInView = [&] {
        const auto [top, height] = endLine();
        Gdk::Rectangle visible;
        view.get_visible_rect(visible);
        return top >= visible.get_y() && top + height <= visible.get_y() + visible.get_height();
    };

    form.consultar.clicked();
    ASSERT_TRUE(merged(1));
    ASSERT_TRUE(laidOutPast(0));
    ASSERT_TRUE(ui_support::pumpUntil([&] { return atEnd() && endInView(); }, 5s))
        << "window 1 is followed";
    const int firstEnd = endLine().first;

    // The wheel, upwards, over the box, as GTK hands it to the scroller.
    Gtk::Widget& scroller = form.RetornoConsulta.widget();
    GdkDevice* pointer = gdk_seat_get_pointer(
        gdk_display_get_default_seat(gdk_window_get_display(scroller.get_window()->gobj())));
    for (int i = 0; i < 3; ++i) {
        GdkEvent* wheel = gdk_event_new(GDK_SCROLL);
        wheel->scroll.window =
            GDK_WINDOW(g_object_ref(view.get_window(Gtk::TEXT_WINDOW_TEXT)->gobj()));
        wheel->scroll.send_event = TRUE;
        wheel->scroll.time = GDK_CURRENT_TIME;
        wheel->scroll.direction = GDK_SCROLL_UP;
        gdk_event_set_device(wheel, pointer);
        gdk_event_set_source_device(wheel, pointer);
        gtk_main_do_event(wheel);
        gdk_event_free(wheel);
    }
    // With GTK's animations the scroll takes some frames.
    ASSERT_TRUE(ui_support::pumpUntil([&] { return !atEnd(); }, 5s));
    ui_support::settle(20);
    EXPECT_FALSE(form.RetornoConsulta.followsEnd());
    // What the reader sees at the top of the box. The merge takes a line
    // away at the text's start (a lone CR), so the text, not the position,
    // is what must stay.
    const auto topLine = [&] {
        Gdk::Rectangle visible;
        view.get_visible_rect(visible);
        Gtk::TextIter at;
        int lineTop = 0;
        view.get_line_at_y(at, visible.get_y() + 2, lineTop);
        Gtk::TextIter end = at;
        end.forward_to_line_end();
        return at.get_text(end).raw();
    };
    const std::string reading = topLine();
    ASSERT_NE(reading.find("janela 1 linha"), std::string::npos) << reading;

    releaseSecond.set_value();
    ASSERT_TRUE(merged(2));
    ASSERT_TRUE(laidOutPast(firstEnd));
    ui_support::settle(20);
    EXPECT_EQ(topLine(), reading) << "the reader stays where they scrolled";
    EXPECT_FALSE(endInView());
    const int secondEnd = endLine().first;

    // Back at the end by the scroll bar: followed again.
    Gtk::Scrollbar* bar = static_cast<Gtk::ScrolledWindow&>(scroller).get_vscrollbar();
    gboolean handled = FALSE;
    g_signal_emit_by_name(bar->gobj(), "change-value", GTK_SCROLL_JUMP,
                          adj->get_upper() - adj->get_page_size(), &handled);
    ASSERT_TRUE(ui_support::pumpUntil(atEnd, 5s));
    EXPECT_TRUE(form.RetornoConsulta.followsEnd());
    releaseThird.set_value();
    ASSERT_TRUE(merged(3));
    ASSERT_TRUE(laidOutPast(secondEnd));
    EXPECT_TRUE(ui_support::pumpUntil([&] { return atEnd() && endInView(); }, 5s))
        << "value " << adj->get_value() << ", page " << adj->get_page_size() << ", upper "
        << adj->get_upper();
    ASSERT_TRUE(ui_support::pumpUntil([&] { return !form.running(); }, 10s));
}

TEST_F(WindowRun, HttpsWithTheKeyFilesAuthorityAndARedirectShowTheLinesOfTheCommandLine) {
    // The same request asked again here must reach the server.
    form.settings.policy.useArchive = false;
    std::string target;
    ScriptedServer moved([&](std::size_t, const std::string&) {
        return testing_support::answer("HTTP/1.0 301 Moved Permanently", "",
                                       "Location: " + target + "\r\n");
    });
    target = "https://" + moved.host() + "/api/consulta_automatica/index.php";
    chooseThreeDays(moved);
    form.DataFinal.setDate({2015, 3, 1});  // one window
    const std::string window = "Falha ao obter dados de 2015030100 até 2015030123: ";
    form.consultar.clicked();
    ASSERT_TRUE(ui_support::pumpUntil([&] { return !form.running(); }));
    // The window has no --host to suggest.
    EXPECT_TRUE(statusHas(window + "HTTP 301, redireciona para " + target +
                          "; use https:// no host (internet= ou molvena= em " +
                          form.settings.source + ").\n"))
        << form.MemoStatus.text();

    const fs::path certs = fs::current_path() / "certs";
    fs::create_directories(certs);
    TlsServer server(certs.string(), TlsServer::Certificate::ForAddress);
    form.settings.hostInternet = "https://" + server.host();
    form.settings.policy.caBundle = server.caBundle();
    form.consultar.clicked();
    ASSERT_TRUE(ui_support::pumpUntil([&] { return !form.running(); }));
    EXPECT_EQ(form.RetornoConsulta.text(), "\r" + std::string(TlsServer::kBody));
    EXPECT_TRUE(statusHas("Adicionando 1 linhas ao resultado.")) << form.MemoStatus.text();

    form.settings.policy.caBundle.clear();
    form.consultar.clicked();
    ASSERT_TRUE(ui_support::pumpUntil([&] { return !form.running(); }));
    EXPECT_TRUE(statusHas(window + "certificado do servidor não confiável (" + server.host() +
                          ": autoridade desconhecida).\n"))
        << form.MemoStatus.text();
    EXPECT_EQ(server.log().requests.size(), 1u);

    // A bundle that cannot be read: reported, nothing asked.
    form.settings.policy.caBundle = (certs / "falta.pem").string();
    form.consultar.clicked();
    EXPECT_FALSE(form.running());
    EXPECT_EQ(server.log().connections, 2u);
    ASSERT_EQ(answers.reports.size(), 1u);
    EXPECT_TRUE(answers.reports[0].find("Unable to open file \"" + form.settings.policy.caBundle +
                                        "\"") != std::string::npos)
        << answers.reports[0];
}
