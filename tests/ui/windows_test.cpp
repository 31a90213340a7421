// The two windows, driven in-process through their classes. Dialogs are
// answered by a scripted answerer; nothing waits for a person.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "query/tempfile.h"
#include "tests/support/files.h"
#include "tests/support/line_count.h"
#include "tests/support/temp_content.h"
#include "tests/ui/ui_support.h"
#include "ui/main.h"
#include "ui/sobre.h"
#include "ui/toolkit.h"

namespace fs = std::filesystem;

namespace {

using ui_support::ScriptedAnswerer;
using ui_support::settle;

template <typename W>
W* findByLabel(Gtk::Widget& root, const std::string& label) {
    if (auto* w = dynamic_cast<W*>(&root); w && w->get_label() == label) return w;
    if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
        for (Gtk::Widget* child : container->get_children()) {
            if (W* found = findByLabel<W>(*child, label)) return found;
        }
    }
    return nullptr;
}

using testing_support::readFile;

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class Windows : public testing::Test {
  protected:
    Windows() {
        tk::setDialogAnswerer(&answers);
        form.setFormSobre(sobre);
    }
    ~Windows() override { tk::setDialogAnswerer(nullptr); }

    void showForm() {
        form.show();
        settle();
    }

    // What a user's click on item `item` of `group` does.
    static void click(tk::CheckGroup& group, const std::string& item) {
        auto* box = findByLabel<Gtk::CheckButton>(group.widget(), item);
        ASSERT_NE(box, nullptr) << item;
        box->clicked();
    }

    static std::vector<bool> states(const tk::CheckGroup& group) {
        std::vector<bool> on;
        for (int i = 0; i < group.count(); ++i) on.push_back(group.checked(i));
        return on;
    }

    // One key pressed on the keyboard while `window` has the input: GTK
    // hands it to the window's focus widget and on up its parents.
    static void press(Gtk::Window& window, guint keyval, guint state = 0) {
        GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
        event->key.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = keyval;
        event->key.state = state;
        GdkDisplay* display = gdk_window_get_display(event->key.window);
        gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
        GdkKeymapKey* keys = nullptr;
        gint n = 0;
        if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys,
                                              &n) &&
            n > 0) {
            event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        }
        g_free(keys);
        gtk_main_do_event(event);
        gdk_event_free(event);
    }

    const testing_support::TestFolder folder{"ui"};
    const fs::path dir = folder.path();
    ScriptedAnswerer answers;
    TMainForm form;
    TFormSobre sobre;
};

TEST_F(Windows, MainWindowOpensInItsInitialState) {
    showForm();
    EXPECT_EQ(form.get_title(), "Consulta Mensagens Meteorológica (API da SOLMARA)");

    const tk::Date today = tk::today();
    char shown[16];
    std::snprintf(shown, sizeof shown, "%02d-%02d-%04d", today.day, today.month, today.year);
    for (tk::DatePicker* picker : {&form.DataInicial, &form.DataFinal}) {
        EXPECT_EQ(picker->field().get_text(), shown);
        EXPECT_EQ(picker->date(), today);
        EXPECT_TRUE(picker->field().get_editable());
        picker->field().set_text("");
        EXPECT_EQ(picker->date(), today) << "an empty picker stands for today";
        picker->field().set_text("31-02-2015");
        EXPECT_EQ(picker->date(), today) << "an unreadable date stands for today";
        picker->field().set_text("05-01-2015");
        EXPECT_EQ(picker->date(), (tk::Date{2015, 1, 5}));
    }
    for (tk::HourBox* hours : {&form.HoraInicial, &form.HoraFinal}) {
        EXPECT_EQ(hours->itemIndex(), 0);
        EXPECT_EQ(hours->widget().get_entry_text(), "00");
        ASSERT_EQ(hours->count(), 24);
        for (int h = 0; h < 24; ++h) {
            EXPECT_EQ(hours->item(h), (h < 10 ? "0" : "") + std::to_string(h));
        }
        EXPECT_THROW(hours->item(24), std::out_of_range);
        EXPECT_THROW(hours->item(-1), std::out_of_range);
    }
    EXPECT_TRUE(form.CheckDataHora.get_active());
    EXPECT_FALSE(form.CheckDataHora.get_has_tooltip()) << "hints are off";
    EXPECT_FALSE(form.CheckCabecalho.get_active());
    EXPECT_TRUE(form.solicitacaoInternet.get_active());
    EXPECT_FALSE(form.solicitacaoMolvena.get_active());
    EXPECT_EQ(states(form.checkLocalidade), std::vector<bool>(5, false));
    EXPECT_EQ(states(form.checkFIR), std::vector<bool>(7, false));
    EXPECT_EQ(states(form.checkSinotico), std::vector<bool>(3, false));
    EXPECT_EQ(form.RetornoConsulta.text(), "");
    EXPECT_EQ(form.MemoStatus.text(), "");
    EXPECT_EQ(form.memoLocalidades.text(), "");
    EXPECT_FALSE(form.memoTMP.widget().get_mapped());
    EXPECT_EQ(form.get_focus(), &form.CheckCabecalho) << "the options panel is active";

    form.solicitacaoMolvena.clicked();
    EXPECT_TRUE(form.solicitacaoMolvena.get_active());
    EXPECT_FALSE(form.solicitacaoInternet.get_active()) << "the radio pair is exclusive";
}

// What a person sees of the fixed layout: the window's size, and every
// control whole inside it, none over another.
TEST_F(Windows, MainWindowShowsEveryControlWholeAndApart) {
    showForm();
    EXPECT_EQ(form.get_width(), 691);
    EXPECT_EQ(form.get_height(), 743);
    int minWidth = 0, natural = 0, minHeight = 0;
    form.get_preferred_width(minWidth, natural);
    form.get_preferred_height(minHeight, natural);
    EXPECT_EQ(minWidth, 647) << "no narrower";
    EXPECT_EQ(minHeight, 559) << "no shorter";

    struct Box {
        const char* name;
        Gtk::Widget* widget;
        int left = 0, top = 0, right = 0, bottom = 0;  // in the client area
    };
    Box controls[] = {
        {"MemoStatus", &form.MemoStatus.widget()},
        {"RetornoConsulta", &form.RetornoConsulta.widget()},
        {"Panel1", &form.Panel1},
        {"Panel2", &form.Panel2},
        {"Panel3", &form.Panel3},
        {"consultar", &form.consultar},
        {"DataInicial", &form.DataInicial.widget()},
        {"HoraInicial", &form.HoraInicial.widget()},
        {"DataFinal", &form.DataFinal.widget()},
        {"HoraFinal", &form.HoraFinal.widget()},
    };
    const int clientWidth = form.client.get_allocated_width();
    const int clientHeight = form.client.get_allocated_height();
    for (Box& c : controls) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.widget->translate_coordinates(form.client, 0, 0, c.left, c.top));
        c.right = c.left + c.widget->get_allocated_width();
        c.bottom = c.top + c.widget->get_allocated_height();
        EXPECT_GT(c.right - c.left, 1);
        EXPECT_GT(c.bottom - c.top, 1);
        EXPECT_GE(c.left, 0);
        EXPECT_GE(c.top, 0);
        EXPECT_LE(c.right, clientWidth);
        EXPECT_LE(c.bottom, clientHeight);
    }
    for (const Box& a : controls) {
        for (const Box& b : controls) {
            if (&a >= &b) continue;
            const bool apart =
                a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
            EXPECT_TRUE(apart) << a.name << " overlaps " << b.name;
        }
    }
    // Inside the panels, each control whole and after the one to its left.
    const struct {
        Gtk::Widget* widget;
        Gtk::Layout* panel;
        Gtk::Widget* leftOf;  // the control to its left, or none
    } inner[] = {
        {&form.checkLocalidade.widget(), &form.Panel2Client, nullptr},
        {&form.checkFIR.widget(), &form.Panel2Client, &form.checkLocalidade.widget()},
        {&form.checkSinotico.widget(), &form.Panel2Client, &form.checkFIR.widget()},
        {&form.memoLocalidades.widget(), &form.Panel3Client, nullptr},
    };
    for (const auto& c : inner) {
        SCOPED_TRACE(c.widget->get_name());
        int x = -1, y = -1;
        ASSERT_TRUE(c.widget->translate_coordinates(*c.panel, 0, 0, x, y));
        EXPECT_GE(x, 0);
        EXPECT_GE(y, 0);
        EXPECT_LE(x + c.widget->get_allocated_width(), c.panel->get_allocated_width());
        EXPECT_LE(y + c.widget->get_allocated_height(), c.panel->get_allocated_height());
        if (c.leftOf != nullptr) {
            int leftX = -1, leftY = -1;
            ASSERT_TRUE(c.leftOf->translate_coordinates(*c.panel, 0, 0, leftX, leftY));
            EXPECT_GE(x, leftX + c.leftOf->get_allocated_width());
        }
    }

    // A smaller window cuts the controls off instead of moving or shrinking them.
    const int statusWidth = form.MemoStatus.widget().get_allocated_width();
    form.resize(647, 559);
    // The new size is the X server's answer: wait for it, not for a time.
    EXPECT_TRUE(ui_support::pumpUntil([&] { return form.get_width() == 647; })) << form.get_width();
    EXPECT_EQ(form.MemoStatus.widget().get_allocated_width(), statusWidth);
    int x = -1, y = -1;
    form.MemoStatus.widget().translate_coordinates(form.client, 0, 0, x, y);
    EXPECT_EQ(y, controls[0].top);
}

TEST_F(Windows, DatePickersTakeTheirDateFromTheCalendarOrTyped) {
    showForm();
    tk::DatePicker& picker = form.DataInicial;
    picker.setDate({2015, 1, 5});
    const auto opened = [&] {
        picker.button().clicked();
        settle();
        return picker.calendar().get_mapped();
    };
    // With GTK's animations the calendar fades out before it is unmapped.
    const auto closes = [&] {
        return ui_support::pumpUntil([&] { return !picker.calendar().get_mapped(); },
                                     std::chrono::seconds(3));
    };
    const auto calendarDate = [&] {
        guint y = 0, m = 0, d = 0;
        picker.calendar().get_date(y, m, d);
        return tk::Date{static_cast<int>(y), static_cast<int>(m) + 1, static_cast<int>(d)};
    };

    ASSERT_TRUE(opened());
    EXPECT_EQ(calendarDate(), (tk::Date{2015, 1, 5})) << "opens at the picker's day";
    picker.calendar().select_day(20);
    press(form, GDK_KEY_Return);
    EXPECT_TRUE(closes());
    EXPECT_EQ(picker.field().get_text(), "20-01-2015");

    ASSERT_TRUE(opened());
    picker.calendar().select_month(1, 2016);
    picker.calendar().select_day(29);
    press(form, GDK_KEY_space);
    settle();
    EXPECT_EQ(picker.date(), (tk::Date{2016, 2, 29}));

    ASSERT_TRUE(opened());
    picker.calendar().select_day(3);
    press(form, GDK_KEY_Escape);
    EXPECT_TRUE(closes());
    EXPECT_EQ(picker.date(), (tk::Date{2016, 2, 29})) << "Escape changes nothing";

    ASSERT_TRUE(opened());
    picker.calendar().select_day(7);
    g_signal_emit_by_name(picker.calendar().gobj(), "day-selected-double-click");
    EXPECT_TRUE(closes());
    EXPECT_EQ(picker.date(), (tk::Date{2016, 2, 7}));

    // From the keyboard: the calendar opens on the picker's day, the arrows
    // move the selected day a day or a week, across months and years, and
    // Enter or Space puts it in the picker; Escape keeps the picker's day.
    const struct {
        tk::Date from;
        std::vector<guint> keys;
        const char* shown;
    } walks[] = {
        {{2026, 12, 16}, {GDK_KEY_Left, GDK_KEY_Left, GDK_KEY_Return}, "14-12-2026"},
        {{2026, 12, 16}, {GDK_KEY_Left, GDK_KEY_Left, GDK_KEY_space}, "14-12-2026"},
        {{2026, 12, 30}, {GDK_KEY_Down, GDK_KEY_Right, GDK_KEY_KP_Enter}, "07-01-2027"},
        {{2016, 3, 1},
         {GDK_KEY_Up, GDK_KEY_Left, GDK_KEY_Up, GDK_KEY_Down, GDK_KEY_Return},
         "22-02-2016"},
        {{2015, 1, 5}, {GDK_KEY_Right, GDK_KEY_Escape}, "05-01-2015"},
    };
    for (const auto& w : walks) {
        SCOPED_TRACE(testing::Message() << w.from.day << "-" << w.from.month << "-" << w.from.year
                                        << ", " << w.keys.size() << " keys");
        picker.setDate(w.from);
        ASSERT_TRUE(opened());
        for (guint key : w.keys) press(form, key);
        EXPECT_TRUE(closes());
        EXPECT_EQ(picker.field().get_text(), w.shown);
    }
    picker.setDate({2016, 2, 7});

    // The keyboard alone: Alt+Down in the field opens the calendar (on the
    // field's day); Tab goes from the field to its button, where Enter and
    // Space open it too. The field was read-only and the button took no focus.
    picker.field().grab_focus();
    press(form, GDK_KEY_Down, GDK_MOD1_MASK);
    settle();
    ASSERT_TRUE(picker.calendar().get_mapped()) << "Alt+Down opens the calendar";
    EXPECT_EQ(calendarDate(), (tk::Date{2016, 2, 7}));
    press(form, GDK_KEY_Escape);
    EXPECT_TRUE(closes());
    picker.field().grab_focus();
    press(form, GDK_KEY_Tab);
    EXPECT_EQ(form.get_focus(), &picker.button()) << "the button comes after its field";
    for (const guint key : {GDK_KEY_Return, GDK_KEY_space}) {
        SCOPED_TRACE(gdk_keyval_name(key));
        picker.button().grab_focus();
        press(form, key);
        // GTK clicks a button activated from the keyboard once the key is
        // released, or a quarter of a second later.
        EXPECT_TRUE(ui_support::pumpUntil([&] { return picker.calendar().get_mapped(); },
                                          std::chrono::seconds(3)));
        press(form, GDK_KEY_Escape);
        EXPECT_TRUE(closes());
    }

    // Typed: the date counts when it is "DD-MM-AAAA" of a day the calendar has.
    picker.field().grab_focus();
    picker.field().select_region(0, -1);
    for (const guint key : {GDK_KEY_0, GDK_KEY_3, GDK_KEY_minus, GDK_KEY_0, GDK_KEY_4,
                            GDK_KEY_minus, GDK_KEY_2, GDK_KEY_0, GDK_KEY_2, GDK_KEY_5})
        press(form, key);
    EXPECT_EQ(picker.field().get_text(), "03-04-2025");
    EXPECT_EQ(picker.typedDate(), (tk::Date{2025, 4, 3}));
    const struct {
        const char* text;
        std::optional<tk::Date> day;
    } typed[] = {
        {"29-02-2016", tk::Date{2016, 2, 29}},
        {"31-12-1999", tk::Date{1999, 12, 31}},
        {"29-02-2015", std::nullopt},
        {"31-04-2025", std::nullopt},
        {"00-01-2025", std::nullopt},
        {"01-13-2025", std::nullopt},
        {"1-1-2025", std::nullopt},
        {"01/01/2025", std::nullopt},
        {"2025-01-01", std::nullopt},
        {"01-01-0000", std::nullopt},
        {"", std::nullopt},
        {"+1-01-2025", std::nullopt},
    };
    for (const auto& t : typed) {
        SCOPED_TRACE(t.text);
        picker.field().set_text(t.text);
        EXPECT_EQ(picker.typedDate(), t.day);
    }
    picker.setDate({2016, 2, 7});

    // Typing into an hour box leaves no entry selected.
    form.HoraInicial.widget().get_entry()->set_text("7");
    EXPECT_EQ(form.HoraInicial.itemIndex(), -1);
}

// A typed date that is no day refuses the run, as an hour that is no entry
// does, instead of standing for today.
TEST_F(Windows, ARunRefusesATypedDateThatIsNoDay) {
    showForm();
    form.checkLocalidade.setChecked(3, true);
    form.memoLocalidades.setText("SBGR");
    form.settings.hostInternet = "127.0.0.1:9";  // never asked: the run is refused first
    form.DataFinal.field().set_text("31-02-2015");
    form.consultar.clicked();
    EXPECT_FALSE(form.running());
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_NE(answers.messages[0].find("A data do fim do período não é válida: digite "
                                       "DD-MM-AAAA, um dia que exista."),
              std::string::npos)
        << answers.messages[0];
}

TEST_F(Windows, OnlyTheClickedGroupKeepsCheckedItems) {
    struct Click {
        tk::CheckGroup* group;
        const char* item;
    };
    auto& loc = form.checkLocalidade;
    auto& fir = form.checkFIR;
    auto& sin = form.checkSinotico;
    const struct {
        const char* name;
        std::vector<Click> clicks;
        std::vector<bool> loc, fir, sin;
    } cases[] = {
        {"AIREP, SIGMET, then METAR",
         {{&fir, "AIREP"}, {&fir, "SIGMET"}, {&loc, "METAR"}},
         {false, false, false, true, false},
         std::vector<bool>(7, false),
         {false, false, false}},
        {"METAR and TAF together",
         {{&fir, "AIREP"}, {&loc, "METAR"}, {&loc, "TAF"}},
         {false, false, false, true, true},
         std::vector<bool>(7, false),
         {false, false, false}},
        {"METAR, then AIREP",
         {{&loc, "METAR"}, {&fir, "AIREP"}},
         std::vector<bool>(5, false),
         {true, false, false, false, false, false, false},
         {false, false, false}},
        {"unchecking the only item",
         {{&sin, "SYNOP"}, {&sin, "SYNOP"}},
         std::vector<bool>(5, false),
         std::vector<bool>(7, false),
         {false, false, false}},
        {"three groups in turn",
         {{&loc, "Cinzas"}, {&fir, "FURAÇÃO"}, {&sin, "TEMP"}, {&sin, "PILOT"}},
         std::vector<bool>(5, false),
         std::vector<bool>(7, false),
         {true, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (tk::CheckGroup* g : {&loc, &fir, &sin}) form.desmarcarTodos(*g);
        for (const Click& k : c.clicks) click(*k.group, k.item);
        EXPECT_EQ(states(loc), c.loc);
        EXPECT_EQ(states(fir), c.fir);
        EXPECT_EQ(states(sin), c.sin);
    }
    EXPECT_THROW(fir.checked(7), std::out_of_range);
}

TEST_F(Windows, EnterNeverReachesTheLocalitiesBox) {
    showForm();
    form.memoLocalidades.view().grab_focus();
    for (guint key : {GDK_KEY_S, GDK_KEY_B, GDK_KEY_Return, GDK_KEY_G, GDK_KEY_comma, GDK_KEY_space,
                      GDK_KEY_KP_Enter, GDK_KEY_R}) {
        press(form, key);
    }
    EXPECT_EQ(form.memoLocalidades.text(), "SBG, R");

    // Enter is only filtered here: the results box takes it.
    form.RetornoConsulta.view().grab_focus();
    press(form, GDK_KEY_A);
    press(form, GDK_KEY_Return);
    EXPECT_EQ(form.RetornoConsulta.text(), "A\n");

    // A pasted text keeps its line break.
    form.memoLocalidades.view().get_buffer()->insert_at_cursor("\nSBSP");
    EXPECT_EQ(form.memoLocalidades.text(), "SBG, R\nSBSP");
}

TEST_F(Windows, AdicionarStatusAppendsOneLineAndShowsTheEnd) {
    const struct {
        std::string before;
        std::vector<std::string> lines;
        std::string after;
    } cases[] = {
        {"", {"a", "b", "c"}, "a\nb\nc\n"},
        {"x", {"a"}, "x\na\n"},
        {"x\n", {"a"}, "x\na\n"},
        {"x\r", {"a"}, "x\ra\n"},
        {"", {"Processo concluído!"}, "Processo concluído!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        form.MemoStatus.setText(c.before);
        for (const auto& line : c.lines) form.adicionarStatus(form.MemoStatus, line);
        EXPECT_EQ(form.MemoStatus.text(), c.after);
        auto buffer = form.MemoStatus.view().get_buffer();
        EXPECT_EQ(buffer->get_insert()->get_iter().get_offset(), buffer->get_char_count());
    }
    form.MemoStatus.setText("");
    for (int i = 0; i < 3; ++i) form.adicionarStatus(form.MemoStatus, "linha");
    EXPECT_EQ(testing_support::lineCount(form.MemoStatus.text()), 3u);

    showForm();
    for (int i = 0; i < 200; ++i) {
        form.adicionarStatus(form.MemoStatus, "Obtendo dados " + std::to_string(i));
    }
    // GTK lays the lines out over a few frames, each on the frame clock's
    // time: wait for the end to come into view rather than for a time.
    auto v = form.MemoStatus.view().get_vadjustment();
    EXPECT_TRUE(ui_support::pumpUntil([&] {
        return v->get_upper() > v->get_page_size() &&
               std::abs(v->get_value() + v->get_page_size() - v->get_upper()) < 0.5;
    })) << "end not in view: value "
        << v->get_value() << ", page " << v->get_page_size() << ", upper " << v->get_upper();
}

TEST_F(Windows, ResultsBoxShowsALoneCarriageReturnAsALineBreak) {
    const std::string merged = "METAR SBGR 051200Z=\rTAF SBSP=\rSIGMET";
    form.RetornoConsulta.setText(merged);
    EXPECT_EQ(form.RetornoConsulta.view().get_buffer()->get_line_count(), 3);
    EXPECT_EQ(form.RetornoConsulta.text(), merged) << "shown as breaks, kept as carriage returns";
}

TEST_F(Windows, ResultsTallerThanTheBoxCanPaintAreNamedInTheStatusLog) {
    showForm();
    // 650 000 short lines, taller than 2^23 pixels in this font; short, so
    // that GTK lays them out quickly.
    const std::string line = "METAR=\r";
    std::string text;
    text.reserve(line.size() * 650000);
    for (int i = 0; i < 650000; ++i) text += line;
    form.RetornoConsulta.setText(text);
    form.RetornoConsulta.setCaret(std::numeric_limits<std::size_t>::max());
    const std::string named =
        "O resultado tem 4,3 MB, mais do que a caixa consegue mostrar: ela mostra o início, e o "
        "resto fica em preto. Arquivo › Salvar grava o resultado inteiro.\n";
    // Laying out the lines takes minutes on a loaded machine (over 300 s
    // beside twice as many busy processes as cores): the limit is only a net.
    ASSERT_TRUE(ui_support::pumpUntil([&] { return form.MemoStatus.text() == named; },
                                      std::chrono::seconds(1200)))
        << form.MemoStatus.text();
    auto v = form.RetornoConsulta.view().get_vadjustment();
    EXPECT_GT(v->get_upper(), tk::Memo::kDrawableHeight);
    EXPECT_LE(v->get_value() + v->get_page_size(), tk::Memo::kDrawableHeight)
        << "the box shows the lowest part it can paint, not black";
    EXPECT_EQ(form.RetornoConsulta.text().size(), text.size()) << "Save still has it all";
}

TEST_F(Windows, SaveWritesExactlyTheResultsBytes) {
    std::string longText;
    while (longText.size() < 3 * tk::Memo::kSavePieceChars) longText += "Aeródromo SBGR=\r";
    const struct {
        const char* name;
        std::string boxed;
        std::string saved;
    } cases[] = {
        {"empty box", "", ""},
        {"carriage returns kept, none added",
         "METAR SBGR 051200Z=\rTAF SBSP=", "METAR SBGR 051200Z=\rTAF SBSP="},
        {"accents in UTF-8", "Aviso de Aeródromo SBGR\r", "Aviso de Aeródromo SBGR\r"},
        {"ISO-8859-1 bytes saved as UTF-8", "A\xE9rodromo", "Aérodromo"},
        {"line feeds and blanks", "a\n\nb  \r\n", "a\n\nb  \r\n"},
        {"longer than Save's pieces, two bytes and one a character", longText, longText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = dir / "saida.txt";
        writeFile(target, "an older and longer content than any case");
        form.RetornoConsulta.setText(c.boxed);
        answers.saveAnswers.push_back(target.string());
        form.MenuItem1.activate();
        EXPECT_EQ(readFile(target), c.saved);
    }
    EXPECT_TRUE(answers.reports.empty()) << answers.reports.front();
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
        << "no temporary file left behind";
}

TEST_F(Windows, SaveProposesItsNameThenTheLastFileChosen) {
    const fs::path first = dir / "janeiro.txt";
    const fs::path second = dir / "fevereiro";
    form.RetornoConsulta.setText("TAF SBGR=");
    answers.saveAnswers = {first.string(), std::nullopt, second.string()};
    const mode_t oldMask = ::umask(022);
    for (int i = 0; i < 3; ++i) form.MenuItem1.activate();
    ::umask(oldMask);

    ASSERT_EQ(answers.saveRequests.size(), 3u);
    const auto filters =
        std::vector<std::pair<std::string, std::string>>{{"Arquivos TXT (*.txt)", "*.txt"}};
    EXPECT_EQ(answers.saveRequests[0].fileName, "api_solmara.txt");
    EXPECT_EQ(answers.saveRequests[1].fileName, first.string());
    EXPECT_EQ(answers.saveRequests[2].fileName, first.string()) << "a cancel keeps the choice";
    for (const auto& request : answers.saveRequests) EXPECT_EQ(request.filters, filters);
    EXPECT_EQ(readFile(first), "TAF SBGR=");
    EXPECT_EQ(readFile(second), "TAF SBGR=") << "a name without extension is used as typed";
    EXPECT_EQ(fs::status(second).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

TEST_F(Windows, SaveFailuresReachTheReportAndKeepTheOldFile) {
    const std::string tail =
        "\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program.";

    const fs::path nowhere = dir / "missing-folder" / "api_solmara.txt";
    answers.saveAnswers.push_back(nowhere.string());
    form.MenuItem1.activate();
    ASSERT_EQ(answers.reports.size(), 1u);
    EXPECT_EQ(answers.reports[0],
              "consulta-solmara|Unable to create file \"" + nowhere.string() + "\"." + tail);

    // A file-size limit stands in for a full disk.
    const fs::path target = dir / "api_solmara.txt";
    writeFile(target, "old content");
    form.RetornoConsulta.setText(std::string(256 * 1024, 'x'));
    answers.saveAnswers.push_back(target.string());
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    form.MenuItem1.activate();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_EQ(answers.reports.size(), 2u);
    EXPECT_EQ(answers.reports[1], "consulta-solmara|Stream write error." + tail);
    EXPECT_EQ(readFile(target), "old content");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
        << "no temporary file left behind";
}

TEST_F(Windows, SaveTargetsFollowTheCommandLinesRule) {
    const std::string tail =
        "\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program.";
    form.RetornoConsulta.setText("METAR SBGR=\rTAF SBGR=");
    const auto save = [&](const fs::path& target) {
        answers.saveAnswers.push_back(target.string());
        form.MenuItem1.activate();
    };

    save("/dev/null");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    const fs::path fifo = dir / "fila";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    save(fifo);
    char got[64] = {};
    const ssize_t n = ::read(reader, got, sizeof got);
    ::close(reader);
    EXPECT_EQ(std::string(got, n > 0 ? static_cast<std::size_t>(n) : 0), "METAR SBGR=\rTAF SBGR=");
    EXPECT_TRUE(fs::is_fifo(fifo));

    writeFile(dir / "real.txt", "old");
    fs::create_symlink("real.txt", dir / "link.txt");
    save(dir / "link.txt");
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_EQ(readFile(dir / "real.txt"), "METAR SBGR=\rTAF SBGR=");
    EXPECT_TRUE(answers.reports.empty()) << answers.reports.front();

    writeFile(dir / "locked.txt", "keep");
    fs::permissions(dir / "locked.txt", fs::perms::owner_read);
    save(dir / "locked.txt");  // refused also when run as root
    ASSERT_EQ(answers.reports.size(), 1u);
    EXPECT_EQ(answers.reports[0], "consulta-solmara|Unable to create file \"" +
                                      (dir / "locked.txt").string() + "\"." + tail);
    EXPECT_EQ(readFile(dir / "locked.txt"), "keep");

    // A FIFO nobody reads is refused at once: the window never waits for it.
    save(fifo);
    ASSERT_EQ(answers.reports.size(), 2u);
    EXPECT_EQ(answers.reports[1],
              "consulta-solmara|Unable to create file \"" + fifo.string() + "\"." + tail);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 4)
        << "no temporary file left behind";
}

namespace {

// The test's folder as the working folder, where a run keeps its temporary
// file, for as long as it lives.
struct InFolder {
    fs::path home = fs::current_path();
    explicit InFolder(const fs::path& to) { fs::current_path(to); }
    ~InFolder() { fs::current_path(home); }
};

const std::string kTempFileRefusal =
    "Ops!: Este é o arquivo temporário das consultas; escolha outro nome.";

}  // namespace

TEST_F(Windows, SaveAndExportRefuseTheRunsTemporaryFileByAnyName) {
    // The run keeps its temporary file in the working folder.
    const InFolder enter(dir);
    const std::string temp(solmara::kTempFileName);
    fs::create_directory(dir / "outra");
    form.RetornoConsulta.setText("METAR SBGR 011200Z=");
    const struct {
        const char* name;
        Gtk::MenuItem& item;
        const char* link;  // in "outra", to the temporary file
    } commands[] = {
        {"Salvar", form.MenuItem1, "atalho.txt"},
        {"Exportar CSV", form.exportCsvItem, "atalho.csv"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.name);
        const auto write = [&](const std::string& target) {
            answers.messages.clear();
            answers.reports.clear();
            answers.saveAnswers.push_back(target);
            command.item.activate();
        };
        fs::create_symlink("../" + temp, dir / "outra" / command.link);
        auto held = solmara::TempFile::acquire(".");
        ASSERT_TRUE(std::holds_alternative<solmara::TempFile>(held));
        auto& file = std::get<solmara::TempFile>(held);
        testing_support::storeWhole(file, "an answer being stored");
        const std::string names[] = {temp, "./" + temp, (dir / temp).string(),
                                     (dir / "outra" / ".." / temp).string(),
                                     std::string("outra/") + command.link};
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            write(name);
            EXPECT_EQ(answers.messages, std::vector<std::string>{kTempFileRefusal});
            EXPECT_EQ(readFile(temp), "an answer being stored");
        }
        file.remove();
        write("./" + temp);  // between runs too: the next run would empty it
        EXPECT_EQ(answers.messages, std::vector<std::string>{kTempFileRefusal});
        EXPECT_FALSE(fs::exists(dir / temp));

        // The same name in another folder is a file like any other.
        write("outra/" + temp);
        EXPECT_TRUE(answers.messages.empty()) << answers.messages.front();
        EXPECT_TRUE(answers.reports.empty()) << answers.reports.front();
        EXPECT_NE(readFile(dir / "outra" / temp).find("SBGR"), std::string::npos);
        fs::remove(dir / "outra" / temp);
    }
}

TEST_F(Windows, OpenLoadsAFileByteForByteWithTheBoxsEndInView) {
    const struct {
        const char* name;
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"carriage returns", "METAR SBGR 051200Z=\rTAF SBSP=\r",
         "METAR SBGR 051200Z=\rTAF SBSP=\r"},
        {"empty file", "", ""},
        {"what Save writes of ISO-8859-1 bytes", "A\xC3\xA9rodromo=\r", "Aérodromo=\r"},
        {"ISO-8859-1 bytes shown as an answer's are", "A\xE9rodromo=", "Aérodromo="},
        {"line feeds and blanks", "a\n\nb  \r\n", "a\n\nb  \r\n"},
    };
    const fs::path file = dir / "salvo.txt";
    fs::create_symlink("salvo.txt", dir / "atalho.txt");
    for (const auto& c : cases) {
        for (const char* name : {"salvo.txt", "atalho.txt"}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << name);
            writeFile(file, c.bytes);
            form.RetornoConsulta.setText("results held before");
            answers.openAnswers.push_back((dir / name).string());
            form.openItem.activate();
            EXPECT_EQ(form.RetornoConsulta.text(), c.shown);
        }
    }
    ASSERT_EQ(answers.openRequests.size(), 10u);
    const auto filters =
        std::vector<std::pair<std::string, std::string>>{{"Arquivos TXT (*.txt)", "*.txt"}};
    EXPECT_EQ(answers.openRequests[0].filters, filters);
    EXPECT_EQ(answers.openRequests[0].fileName, "") << "first on the working folder";
    EXPECT_EQ(answers.openRequests[1].fileName, file.string()) << "then the file opened last";
    form.RetornoConsulta.setText("results held before");
    form.openItem.activate();  // cancelled
    EXPECT_EQ(answers.openRequests.size(), 11u);
    EXPECT_EQ(form.RetornoConsulta.text(), "results held before");

    // A file of several pieces, cut inside a CR LF pair and inside a
    // character of two, three and four bytes; the box was scrolled to its
    // start. A read fills a piece after the end kept back from the last.
    const std::string message = "METAR SBGR 051200Z 33005KT CAVOK 27/18 Q1015=\r";
    std::string bytes;
    std::size_t cut = tk::Memo::kReadPiece;
    const auto across = [&](const std::string& text, std::size_t before) {
        while (bytes.size() + message.size() <= cut - before) bytes += message;
        bytes.append(cut - before - bytes.size(), ' ');
        bytes += text;
        cut += tk::Memo::kReadPiece - before;
    };
    across("\r\n", 1);
    across("é", 1);
    across("€", 2);
    across("\xF0\x9D\x84\x9E", 3);
    bytes += "Aeródromo=\r";
    writeFile(file, bytes);
    showForm();
    form.RetornoConsulta.setText(std::string(2000, 'x') + "\r" + std::string(2000, 'y'));
    form.RetornoConsulta.setCaret(0);
    answers.openAnswers.push_back(file.string());
    form.openItem.activate();
    const std::string shown = form.RetornoConsulta.text();
    EXPECT_EQ(shown.size(), bytes.size());
    EXPECT_TRUE(shown == bytes)
        << "the box differs from the file first at byte "
        << std::mismatch(shown.begin(), shown.end(), bytes.begin(), bytes.end()).first -
               shown.begin();
    auto whole = Gtk::TextBuffer::create();
    whole->set_text(bytes);
    EXPECT_EQ(form.RetornoConsulta.view().get_buffer()->get_line_count(), whole->get_line_count())
        << "the lines shown are those of the text set whole";
    auto v = form.RetornoConsulta.view().get_vadjustment();
    EXPECT_TRUE(ui_support::pumpUntil([&] {
        return v->get_upper() > 10 * v->get_page_size() &&
               std::abs(v->get_value() + v->get_page_size() - v->get_upper()) <= 1.0;
    })) << "value "
        << v->get_value() << ", page " << v->get_page_size() << ", upper " << v->get_upper();
    EXPECT_TRUE(answers.reports.empty()) << answers.reports.front();
}

TEST_F(Windows, OpenReportsAFileItCannotReadAndKeepsTheBox) {
    const std::string tail =
        "\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program.";
    const fs::path fifo = dir / "fila.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir / "pasta.txt");
    // A window that waited for the FIFO's writer would freeze: this one
    // comes and goes at once, so such a window reads an empty file instead
    // of hanging the test.
    std::jthread writer([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
            std::this_thread::yield();
        }
    });
    // /proc/self/mem is a regular file whose first read fails.
    const fs::path targets[] = {dir / "nenhum.txt", dir / "pasta.txt", fifo, "/dev/null",
                                "/proc/self/mem"};
    for (const fs::path& target : targets) {
        SCOPED_TRACE(target);
        form.RetornoConsulta.setText("METAR SBGR=\rTAF SBGR=");
        answers.reports.clear();
        answers.openAnswers.push_back(target.string());
        form.openItem.activate();
        EXPECT_EQ(answers.reports,
                  std::vector<std::string>{"consulta-solmara|Unable to open file \"" +
                                           target.string() + "\"." + tail});
        EXPECT_EQ(form.RetornoConsulta.text(), "METAR SBGR=\rTAF SBGR=");
    }
}

// The fields of each row of a CSV text whose fields hold no comma, quote or
// line end, the header first.
std::vector<std::vector<std::string>> csvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream cells(line + ",");
        for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
        rows.push_back(fields);
    }
    return rows;
}

TEST_F(Windows, ExportWritesARowPerMessagePlacedAgainstTheLatestTime) {
    const std::string header =
        "prefixo,tipo,localidade,emissao,validade_inicio,validade_fim,mensagem,"
        "vento_direcao_graus,vento_velocidade_kt,rajada_kt,visibilidade_m,tempo_presente,nuvens,"
        "teto_pes,temperatura_c,ponto_orvalho_c,umidade_relativa_pct,qnh_hpa,categoria_voo,"
        "vento_variavel,vento_setor_de_graus,vento_setor_ate_graus,vento_mais_de,"
        "visibilidade_minima_m,visibilidade_minima_direcao,cavok,rvr,rvr_min_m,tempo_recente,"
        "cortante_vento,camada1_cobertura,camada1_base_pes,camada1_tipo,camada2_cobertura,"
        "camada2_base_pes,camada2_tipo,camada3_cobertura,camada3_base_pes,camada3_tipo,"
        "camada4_cobertura,camada4_base_pes,camada4_tipo,vv_pes,tendencia,observacoes,"
        "automatica,correcao,nil,condicao_visual,nao_decodificado";
    using Row = std::pair<std::string, std::string>;  // emissao, mensagem
    const struct {
        const char* name;
        tk::Date start;
        std::string box;
        std::vector<Row> rows;
    } cases[] = {
        {"across the year's end",
         {2015, 12, 31},
         "\rMETAR SBGR 312300Z 33005KT CAVOK 27/18 Q1015=\rMETAR SBGR 010000Z 33005KT CAVOK 27/18 "
         "Q1015=",
         {{"2015-12-31T23:00Z", "METAR SBGR 312300Z 33005KT CAVOK 27/18 Q1015="},
          {"2016-01-01T00:00Z", "METAR SBGR 010000Z 33005KT CAVOK 27/18 Q1015="}}},
        // Against the start 06 is 2015-12-06; against the latest time placed,
        // 2016-01-06.
        {"the latest time placed, not the start",
         {2015, 12, 20},
         "METAR SBGR 312300Z=\rMETAR SBGR 010000Z=\rMETAR SBGR 060000Z=",
         {{"2015-12-31T23:00Z", "METAR SBGR 312300Z="},
          {"2016-01-01T00:00Z", "METAR SBGR 010000Z="},
          {"2016-01-06T00:00Z", "METAR SBGR 060000Z="}}},
        // A message placed earlier leaves the latest time as it was: against
        // 2016-01-01, 17 would be 2015-12-17.
        {"an earlier time keeps the latest",
         {2016, 1, 16},
         "METAR SBGR 160000Z=\rsem forma alguma\rMETAR SBGR 010000Z=\rMETAR SBGR 170000Z=",
         {{"2016-01-16T00:00Z", "METAR SBGR 160000Z="},
          {"", "sem forma alguma"},
          {"2016-01-01T00:00Z", "METAR SBGR 010000Z="},
          {"2016-01-17T00:00Z", "METAR SBGR 170000Z="}}},
        {"empty messages and line feeds",
         {2015, 3, 1},
         "\r\rTAF SBGR 010900Z=\r\nTAF SBSP 011000Z=\n\r",
         {{"2015-03-01T09:00Z", "TAF SBGR 010900Z="}, {"2015-03-01T10:00Z", "TAF SBSP 011000Z="}}},
        {"ISO-8859-1 bytes as the box shows them",
         {2015, 3, 1},
         "METAR SBGR 011200Z A\xE9rodromo=",
         {{"2015-03-01T12:00Z", "METAR SBGR 011200Z Aérodromo="}}},
        {"an empty box", {2015, 3, 1}, "", {}},
    };
    const fs::path target = dir / "mensagens.csv";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form.DataInicial.setDate(c.start);
        form.HoraInicial.setItemIndex(0);
        form.RetornoConsulta.setText(c.box);
        answers.saveAnswers.push_back(target.string());
        form.exportCsvItem.activate();

        const auto rows = csvRows(readFile(target));
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(readFile(target).substr(0, header.size() + 1), header + "\n");
        std::vector<Row> got;
        for (std::size_t i = 1; i < rows.size(); ++i) {
            ASSERT_EQ(rows[i].size(), 50u) << "row " << i;
            got.push_back({rows[i][3], rows[i][6]});
        }
        EXPECT_EQ(got, c.rows);
    }

    // More rows than one piece of the file holds.
    std::string box;
    for (int i = 0; i < 40000; ++i) box += "\rMETAR SBGR 161200Z 33005KT CAVOK 27/18 Q1015=";
    box += "\rTAF SBGR 161000Z=";
    form.DataInicial.setDate({2016, 1, 16});
    form.RetornoConsulta.setText(box);
    answers.saveAnswers.push_back(target.string());
    form.exportCsvItem.activate();
    const auto rows = csvRows(readFile(target));
    ASSERT_EQ(rows.size(), 40002u);
    EXPECT_EQ(rows[40000][3], "2016-01-16T12:00Z");
    EXPECT_EQ(rows[40001][6], "TAF SBGR 161000Z=");
    EXPECT_TRUE(answers.reports.empty()) << answers.reports.front();
    EXPECT_TRUE(answers.messages.empty()) << answers.messages.front();
}

TEST_F(Windows, ExportWritesTheTableOfTheFileTypeChosenAndProposesItAgain) {
    // REDEMET's TAF for São Carlos, as a public pilots' guide quotes it, and
    // a METAR the TAF tables leave out.
    form.DataInicial.setDate({2015, 3, 9});
    form.HoraInicial.setItemIndex(0);
    form.RetornoConsulta.setText(
        "METAR SBSC 092100Z VRB03KT 9999 SCT020 28/20 Q1012=\rTAF SBSC 092100Z 1000/1012 VRB03KT "
        "9999 SCT020 TN24/1007Z TX30/1012Z BECMG 1009/1011 CAVOK RMK PFP=");
    const fs::path target = dir / "taf.csv";
    const auto exportAs = [&](std::optional<std::size_t> type) {
        answers.saveAnswers.push_back(target.string());
        if (type) answers.saveFilters.push_back(*type);
        form.exportCsvItem.activate();
        return csvRows(readFile(target));
    };
    const auto hours = exportAs(2);  // "TAF por hora"
    ASSERT_EQ(hours.size(), 13u);    // the header and the twelve hours
    EXPECT_EQ(hours[0][4], "hora");
    EXPECT_EQ(hours[1][4], "2015-03-10T00:00Z");
    EXPECT_EQ(hours[11][22], "BECMG 1009/1011 CAVOK");  // 10:00, in the transition
    // The type chosen last is proposed, and kept when the user leaves it.
    EXPECT_EQ(exportAs(std::nullopt).size(), 13u);
    const auto periods = exportAs(1);  // "TAF por período"
    ASSERT_EQ(periods.size(), 3u);     // the header, BASE and BECMG
    EXPECT_EQ(periods[0][6], "grupo");
    EXPECT_EQ(periods[2][6], "BECMG");
    ASSERT_EQ(answers.saveRequests.size(), 3u);
    EXPECT_EQ(answers.saveRequests[0].filter, 0u);
    EXPECT_EQ(answers.saveRequests[1].filter, 2u);
    EXPECT_EQ(answers.saveRequests[2].filter, 2u);
    const auto messages = exportAs(0);
    EXPECT_EQ(messages.size(), 3u);  // the header and both messages
    EXPECT_EQ(messages[0][1], "tipo");
    EXPECT_TRUE(answers.reports.empty()) << answers.reports.front();
}

TEST_F(Windows, ExportOffersSynopAndTheFirWarningsAlsoAsGeoJson) {
    // synopR's report for 87736 and REDEMET's SBAZ AIRMET 8 of 2020-10-20.
    form.DataInicial.setDate({2020, 10, 20});
    form.HoraInicial.setItemIndex(0);
    form.RetornoConsulta.setText(
        "AAXX 20123 87736 32965 13205 10214 20143 30022 40113 5//// 80005=\r2020102011 - SBAZ "
        "AIRMET 8 VALID 201030/201425 SBAZ - SBAZ AMAZONICA FIR SFC VIS 0500M BR FCST WI S0835 "
        "W07044 - S0740 W07206 - S0645 W07033 - S0814 W06856 - S0835 W07044 STNR NC=");
    const fs::path target = dir / "exportado";
    const auto exportAs = [&](std::size_t type) {
        answers.saveAnswers.push_back(target.string());
        answers.saveFilters.push_back(type);
        form.exportCsvItem.activate();
        return readFile(target);
    };
    exportAs(0);
    ASSERT_FALSE(answers.saveRequests.empty());
    const auto& filters = answers.saveRequests.back().filters;
    ASSERT_EQ(filters.size(), 6u);
    EXPECT_EQ(filters[3], std::make_pair(std::string("SYNOP"), std::string("*.csv")));
    EXPECT_EQ(filters[4], std::make_pair(std::string("SIGMET e AIRMET"), std::string("*.csv")));
    EXPECT_EQ(filters[5],
              std::make_pair(std::string("SIGMET e AIRMET (GeoJSON)"), std::string("*.geojson")));

    const auto synop = csvRows(exportAs(3));
    ASSERT_EQ(synop.size(), 2u);  // the header and the station; the AIRMET left out
    EXPECT_EQ(synop[0][1], "estacao");
    EXPECT_EQ(synop[1][1], "87736");
    EXPECT_EQ(synop[1][2], "2020-10-20T12:00Z");
    const auto warnings = csvRows(exportAs(4));
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0][7], "fenomeno");
    EXPECT_EQ(warnings[1][7], "SFC VIS 0500M BR");
    const std::string geoJson = exportAs(5);
    EXPECT_TRUE(
        geoJson.starts_with("{\"type\":\"FeatureCollection\",\"features\":[\n"
                            "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Polygon\","))
        << geoJson;
    EXPECT_TRUE(geoJson.ends_with("}}\n]}\n")) << geoJson;
    EXPECT_TRUE(answers.reports.empty()) << answers.reports.front();
}

TEST_F(Windows, ExportProposesItsNameThenTheLastFileChosen) {
    const InFolder enter(dir);
    fs::create_directory(dir / "outra");
    form.RetornoConsulta.setText("METAR SBGR 011200Z=");
    const auto exportTo = [&](const std::string& target) {
        answers.saveAnswers.push_back(target);
        form.exportCsvItem.activate();
    };

    const std::string tail =
        "\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program.";
    exportTo("falta/api_solmara.csv");
    EXPECT_EQ(answers.reports, std::vector<std::string>{"consulta-solmara|Unable to create file "
                                                        "\"falta/api_solmara.csv\"." +
                                                        tail});
    exportTo("outra/mensagens.csv");
    EXPECT_EQ(csvRows(readFile(dir / "outra" / "mensagens.csv")).size(), 2u);

    ASSERT_EQ(answers.saveRequests.size(), 2u);
    // A file type for each table, the messages' first.
    const auto filters = std::vector<std::pair<std::string, std::string>>{
        {"Mensagens", "*.csv"}, {"TAF por período", "*.csv"}, {"TAF por hora", "*.csv"}};
    EXPECT_EQ(answers.saveRequests[0].fileName, "api_solmara.csv");
    EXPECT_EQ(answers.saveRequests[1].fileName, "falta/api_solmara.csv") << "the file chosen last";
    for (const auto& request : answers.saveRequests) {
        ASSERT_GE(request.filters.size(), filters.size());
        EXPECT_EQ(std::vector(request.filters.begin(), request.filters.begin() + 3), filters);
        EXPECT_EQ(request.filter, 0u);
    }

    // A typed start hour that is no entry is refused before any file is asked for.
    answers.messages.clear();
    form.HoraInicial.widget().get_entry()->set_text("5");
    form.exportCsvItem.activate();
    EXPECT_EQ(answers.messages,
              std::vector<std::string>{
                  "Ops!: A hora do início do período não é válida: escolha uma hora de 00 a 23."});
    EXPECT_EQ(answers.saveRequests.size(), 2u);
}

TEST_F(Windows, ErrorsLeavingAHandlerAreReported) {
    const std::string tail =
        "\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program.";
    const struct {
        std::string message;
        std::string report;
    } cases[] = {
        {"List index (24) out of bounds", "List index (24) out of bounds." + tail},
        {"Stream write error.", "Stream write error." + tail},
        {"", "." + tail},
    };
    for (const auto& c : cases) EXPECT_EQ(tk::errorReportText(c.message), c.report) << c.message;

    Gtk::Button button;
    button.signal_clicked().connect([] { throw std::runtime_error("boom"); });
    button.clicked();
    button.clicked();
    ASSERT_EQ(answers.reports.size(), 2u) << "OK goes on: the second click is reported too";
    EXPECT_EQ(answers.reports[0], "consulta-solmara|boom." + tail);

    answers.reportAnswer = tk::ReportAnswer::Cancel;
    EXPECT_EXIT(button.clicked(), testing::ExitedWithCode(0), "");
}

TEST_F(Windows, AboutIsModalAndTheSameEachTime) {
    showForm();
    struct Seen {
        bool visible = false, modal = false;
        int width = 0, height = 0;
        Gtk::Window* over = nullptr;
        std::string description, version, credit;
    };
    std::vector<Seen> seen;
    bool escapeClosed = false;
    // While the About window is shown the modal show does not return: look at
    // it from the loop, then close it, with "Fechar" the first time, Escape
    // the second and the window's close button the third.
    sigc::connection onShow = sobre.signal_show().connect([&] {
        Glib::signal_idle().connect_once([&] {
            seen.push_back({sobre.get_visible(), sobre.get_modal(), sobre.get_width(),
                            sobre.get_height(), sobre.get_transient_for(),
                            sobre.StaticText4.get_text(), sobre.StaticText6.get_text(),
                            sobre.StaticText2.get_text()});
            if (seen.size() == 1) {
                sobre.Button1.clicked();
            } else if (seen.size() == 2) {
                press(sobre, GDK_KEY_Escape);
                escapeClosed = !sobre.get_visible();
                if (!escapeClosed) sobre.Button1.clicked();
            } else {
                GdkEvent* event = gdk_event_new(GDK_DELETE);
                event->any.window = GDK_WINDOW(g_object_ref(sobre.get_window()->gobj()));
                gtk_main_do_event(event);
                gdk_event_free(event);
            }
        });
    });
    for (int show = 0; show < 3; ++show) {
        form.MenuItem3.activate();
        EXPECT_FALSE(sobre.get_visible());
    }
    onShow.disconnect();

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(escapeClosed) << "Escape closes the About window";
    for (const Seen& s : seen) {
        EXPECT_TRUE(s.visible);
        EXPECT_TRUE(s.modal);
        EXPECT_EQ(s.over, &form);
        EXPECT_EQ(s.description,
                  "O programa de Consulta Mensagens Meteorológica para a API da SOLMARA foi "
                  "desenvolvido para ober mensagens meteorológicas em períodos maiores que 24 "
                  "horas. \r\nPorém pode-se utilizá-lo para períodos menores que 24 horas.");
        EXPECT_EQ(s.version, std::string(solmara::kVersion));
        EXPECT_FALSE(s.credit.empty());
        EXPECT_EQ(s.width, 474);
        EXPECT_EQ(s.height, 314);
    }
    EXPECT_EQ(sobre.get_title(), "Sobre");
    EXPECT_EQ(sobre.Image1.get_pixbuf()->get_width(), 210);
    EXPECT_EQ(sobre.Image1.get_pixbuf()->get_height(), 50);
    int x = -1, y = -1;
    sobre.Button1.translate_coordinates(sobre.client, 0, 0, x, y);
    EXPECT_EQ(x, 397);
    EXPECT_EQ(y, 266);
}

// The logo is drawn from its SVG at build time into 210 × 50: a name wider
// than that loses its last letter at the right edge. Its columns are read
// from the right for the first one with anything painted in it.
TEST(Logo, TheServicesNameFitsWithinThePicture) {
    const auto logo = tk::picture("logo.png");
    ASSERT_EQ(logo->get_n_channels(), 4);
    const int width = logo->get_width(), height = logo->get_height();
    const guint8* pixels = logo->get_pixels();
    auto painted = [&](int x) {
        for (int y = 0; y < height; ++y)
            if (pixels[y * logo->get_rowstride() + x * 4 + 3] > 0) return true;
        return false;
    };
    int rightmost = width - 1;
    while (rightmost >= 0 && !painted(rightmost)) --rightmost;
    EXPECT_GT(rightmost, width / 2) << "the name is drawn";
    EXPECT_LT(rightmost, width - 4) << "the name reaches the right edge: cut";
    for (int y : {0, height - 1}) {
        for (int x = 0; x < width; ++x) {
            ASSERT_EQ(pixels[y * logo->get_rowstride() + x * 4 + 3], 0)
                << "painted on the picture's edge at " << x << "," << y;
        }
    }
}

TEST_F(Windows, MenuEntriesAndSairEndsTheWindow) {
    const struct {
        Gtk::MenuItem* item;
        const char* caption;
        const char* name;  // for screen readers
    } entries[] = {{&form.Arquivo, "_Arquivo", "Arquivo"},
                   {&form.openItem, "_Abrir…", "Abrir…"},
                   {&form.MenuItem1, "_Salvar", "Salvar"},
                   {&form.exportCsvItem, "E_xportar CSV…", "Exportar CSV…"},
                   {&form.chartsItem, "_Gráficos…", "Gráficos…"},
                   {&form.MenuItem3, "S_obre", "Sobre"},
                   {&form.MenuItem2, "_Sair", "Sair"}};
    for (const auto& e : entries) {
        SCOPED_TRACE(e.caption);
        auto* label = findByLabel<Gtk::Label>(*e.item, e.caption);
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->get_use_underline());
        EXPECT_EQ(e.item->get_accessible()->get_name(), e.name);
        auto* box = dynamic_cast<Gtk::Box*>(e.item->get_child());
        ASSERT_NE(box, nullptr);
        auto* image = dynamic_cast<Gtk::Image*>(box->get_children().front());
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->get_pixbuf()->get_width(), 16);
        EXPECT_EQ(image->get_pixbuf()->get_height(), 16);
        EXPECT_TRUE(image->get_pixbuf()->get_has_alpha());
    }
    EXPECT_EQ(form.ArquivoMenu.get_children(),
              (std::vector<Gtk::Widget*>{&form.openItem, &form.MenuItem1, &form.exportCsvItem,
                                         &form.chartsItem, &form.MenuItem3}));
    EXPECT_EQ(form.MenuItem2.get_parent(), &form.MenuPrincipal) << "Sair sits on the menu bar";
    EXPECT_EQ(form.get_icon()->get_width(), 41);
    EXPECT_EQ(form.get_icon()->get_height(), 41);
    EXPECT_EQ(sobre.get_icon()->get_width(), 41);

    showForm();
    form.RetornoConsulta.setText("unsaved text");
    form.MenuItem2.activate();
    settle();
    EXPECT_FALSE(form.get_visible());
    EXPECT_TRUE(answers.messages.empty() && answers.saveRequests.empty()) << "nothing asked";
}

}  // namespace
