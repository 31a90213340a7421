#include "ui/sobre.h"

namespace {

void staticText(Gtk::Label& label, const char* text, bool heading, bool wrap = false) {
    label.set_text(text);
    label.set_xalign(0.0f);
    label.set_yalign(0.0f);
    label.set_line_wrap(wrap);
    if (heading) label.get_style_context()->add_class(tk::kStyleHeading);
}

}  // namespace

TFormSobre::TFormSobre() {
    set_title(sobre::kCaption);
    set_default_size(474, 314);
    set_position(Gtk::WIN_POS_CENTER_ALWAYS);
    set_icon(tk::picture("icon.png"));
    get_style_context()->add_class(tk::kStyleWindow);
    add(client);

    // The panel's blue, under the logo's transparent parts.
    Panel1.signal_draw().connect(
        [](const Cairo::RefPtr<Cairo::Context>& cr) {
            cr->set_source_rgb(0x00 / 255.0, 0x8A / 255.0, 0xFF / 255.0);
            cr->paint();
            return false;
        },
        false);
    Image1.set(tk::picture("logo.png"));
    tk::place(client, Panel1, 8, 8, 213, 52);
    Panel1.put(Image1, 1, 1);
    tk::setAccessibleName(Image1, "SOLMARA");

    staticText(StaticText3, "Programa", true);
    staticText(StaticText4, sobre::kDescription, false, true);
    staticText(StaticText1, "Desenvolvedor", true);
    staticText(StaticText2, sobre::kCredit, false);
    staticText(StaticText5, "Versão", true);
    staticText(StaticText6, sobre::kVersion, false);
    StaticText4Area.set_visible_window(false);
    StaticText4Area.add(StaticText4);

    tk::place(client, StaticText3, 8, 80, 105, 25);
    tk::place(client, StaticText4Area, 8, 98, 464, 75);
    StaticText4.set_size_request(464, 75);
    tk::place(client, StaticText1, 8, 181, 153, 25);
    tk::place(client, StaticText2, 8, 199, 441, 33);
    tk::place(client, StaticText5, 8, 234, 105, 22);
    tk::place(client, StaticText6, 8, 253, 265, 33);

    Button1.set_label("Fechar");
    tk::place(client, Button1, 397, 266, 75, 25);
    client.set_focus_chain({&Button1});

    Button1.signal_clicked().connect(sigc::mem_fun(*this, &TFormSobre::Button1Click));
    StaticText4Area.signal_button_release_event().connect([this](GdkEventButton*) {
        StaticText4Click();
        return false;
    });
    // The window's own close button hides it like "Fechar": the window lives
    // until the program ends.
    signal_delete_event().connect([this](GdkEventAny*) {
        Button1Click();
        return true;
    });

    // Escape closes it, as it closes a dialog in every GNOME application.
    signal_key_press_event().connect(
        [this](GdkEventKey* event) {
            if (event->keyval != GDK_KEY_Escape) return false;
            Button1Click();
            return true;
        },
        false);

    client.show_all();
    FormCreate();
}

void TFormSobre::Button1Click() {
    hide();
}

void TFormSobre::FormCreate() {}

void TFormSobre::StaticText4Click() {}
