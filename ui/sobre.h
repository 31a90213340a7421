#pragma once
// The About window: what the program is for, who maintains it, its version.

#include <gtkmm.h>

#include "query/version.h"
#include "ui/toolkit.h"

class TFormSobre : public Gtk::Window {
  public:
    TFormSobre();

    // Handlers.
    void Button1Click();      // "Fechar": hides the window
    void FormCreate();        // the window was made: nothing more to do
    void StaticText4Click();  // a click on the description: it does nothing

    // Controls, under their names in the layout.
    Gtk::Layout client;
    Gtk::Layout Panel1;
    Gtk::Image Image1;
    Gtk::Label StaticText3;
    Gtk::EventBox StaticText4Area;  // gives the description its clicks
    Gtk::Label StaticText4;
    Gtk::Label StaticText1;
    Gtk::Label StaticText2;
    Gtk::Label StaticText5;
    Gtk::Label StaticText6;
    Gtk::Button Button1;
};

// Texts of the About window.
namespace sobre {
inline constexpr const char* kCaption = "Sobre";
inline constexpr const char* kDescription =
    "O programa de Consulta Mensagens Meteorológica para a API da SOLMARA foi desenvolvido para "
    "ober mensagens meteorológicas em períodos maiores que 24 horas. \r\n"
    "Porém pode-se utilizá-lo para períodos menores que 24 horas.";
inline constexpr const char* kCredit = "Equipe de manutenção do Consulta SOLMARA";
inline constexpr const char* kVersion = solmara::kVersion;
}  // namespace sobre
