// The main window's layout: every control at its fixed place in pixels,
// with its caption, its tab order and its name for screen readers. The
// handlers are in main.cpp.
#include "ui/main.h"

namespace {
// A menu entry showing a 16 × 16 picture before its caption; "_" in the
// caption marks the mnemonic letter.
void menuEntry(Gtk::MenuItem& item, const char* caption, const char* pictureName) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    auto* image = Gtk::make_managed<Gtk::Image>(tk::picture(pictureName));
    auto* label = Gtk::make_managed<Gtk::Label>(caption, true);
    label->set_mnemonic_widget(item);
    box->pack_start(*image, Gtk::PACK_SHRINK);
    box->pack_start(*label, Gtk::PACK_SHRINK);
    item.add(*box);
    tk::setAccessibleName(item, label->get_text());
}

void label(Gtk::Label& l, const char* text) {
    l.set_text(text);
    l.set_xalign(0.0f);
}

void panel(Gtk::Frame& frame, Gtk::Layout& inside) {
    frame.set_shadow_type(Gtk::SHADOW_OUT);
    frame.add(inside);
}

}  // namespace

void TMainForm::layOut() {
    set_title(mainform::kCaption);
    set_default_size(691, 743);
    set_position(Gtk::WIN_POS_CENTER);
    set_icon(tk::picture("icon.png"));
    get_style_context()->add_class(tk::kStyleWindow);

    layOutMenu();
    layOutClient();
    layOutPanels();
    setTabOrder();
    nameForScreenReaders();
}

// The menu bar and its Arquivo menu.
void TMainForm::layOutMenu() {
    menuEntry(Arquivo, "_Arquivo", "house.png");
    menuEntry(openItem, "_Abrir…", "folder.png");
    menuEntry(MenuItem1, "_Salvar", "floppy.png");
    menuEntry(exportCsvItem, "E_xportar CSV…", "table.png");
    menuEntry(chartsItem, "_Gráficos…", "chart.png");
    menuEntry(MenuItem3, "S_obre", "info.png");
    menuEntry(MenuItem2, "_Sair", "power.png");
    ArquivoMenu.append(openItem);
    ArquivoMenu.append(MenuItem1);
    ArquivoMenu.append(exportCsvItem);
    ArquivoMenu.append(chartsItem);
    ArquivoMenu.append(MenuItem3);
    Arquivo.set_submenu(ArquivoMenu);
    MenuPrincipal.append(Arquivo);
    MenuPrincipal.append(MenuItem2);
}

// The client area and the controls placed on it, outside the panels.
void TMainForm::layOutClient() {
    // The client area under the menu bar: controls at fixed pixels, cut off
    // at the right and bottom when the window is made smaller. Its size
    // request is the window's minimum, 647 × 559 with the menu bar's 21.
    client.set_size(691, 722);
    client.set_size_request(647, 559 - 21);
    frame.pack_start(MenuPrincipal, Gtk::PACK_SHRINK);
    frame.pack_start(client, Gtk::PACK_EXPAND_WIDGET);
    add(frame);

    tk::place(client, MemoStatus.widget(), 2, 584, 686, 136);
    tk::place(client, RetornoConsulta.widget(), 1, 328, 687, 234);
    panel(Panel1, Panel1Client);
    tk::place(client, Panel1, 406, 5, 282, 75);
    panel(Panel2, Panel2Client);
    tk::place(client, Panel2, 1, 5, 402, 230);
    consultar.set_label(mainform::kConsultar);
    tk::place(client, consultar, 554, 299, 131, 25);
    panel(Panel3, Panel3Client);
    tk::place(client, Panel3, 406, 81, 282, 154);

    solicitacaoMolvena.set_label("Solicitação Molvena");
    solicitacaoInternet.set_label("Solicitação Internet");
    Gtk::RadioButton::Group network = solicitacaoInternet.get_group();
    solicitacaoMolvena.set_group(network);
    solicitacaoInternet.set_active(true);
    tk::place(client, solicitacaoMolvena, 400, 274);
    tk::place(client, solicitacaoInternet, 400, 240);

    HoraInicial.setItemIndex(0);
    HoraFinal.setItemIndex(0);
    tk::place(client, HoraInicial.widget(), 130, 277, 66, 23);
    // The date pickers are 20 pixels wider than the design's 96, which does
    // not hold "dd-mm-yyyy" in this font; they still end before the hour boxes.
    tk::place(client, DataInicial.widget(), 8, 277, 116, 23);
    tk::place(client, HoraFinal.widget(), 320, 277, 66, 23);
    tk::place(client, DataFinal.widget(), 200, 277, 116, 23);

    progresso.set_show_text(true);
    tk::place(client, progresso, 200, 303, 348, 20);
    progresso.set_no_show_all(true);

    memoTMP.setText("memoTMP");
    tk::place(client, memoTMP.widget(), 416, 544, 150, 90);
    memoTMP.widget().set_no_show_all(true);

    label(Label6, "Início do Período");
    Label6.get_style_context()->add_class(tk::kStyleSans13);
    label(Label10, "Fim do Período");
    label(Label1, "Data ");
    label(Label7, "Hora");
    label(Label8, "Data ");
    label(Label9, "Hora");
    label(Label5, "Resultado da solicitação");
    label(Label11, "Status da solicitação");
    tk::place(client, Label6, 40, 240);
    tk::place(client, Label10, 232, 240);
    tk::place(client, Label1, 8, 259);
    tk::place(client, Label7, 138, 259);
    tk::place(client, Label8, 200, 259);
    tk::place(client, Label9, 328, 259);
    tk::place(client, Label5, 8, 312);
    tk::place(client, Label11, 8, 568);
}

// What each panel holds.
void TMainForm::layOutPanels() {
    // Panel1: output options.
    label(Label2, "Opções de Saída");
    CheckDataHora.set_label("Exibir Data/Hora no início da mensagem");
    CheckDataHora.set_active(true);
    // Kept with the option, but hints are off in this window.
    CheckDataHora.set_tooltip_text("201501031400 - Mensagem");
    CheckDataHora.set_has_tooltip(false);
    CheckCabecalho.set_label("Incluir o cabeçalho das mensagens");
    tk::place(Panel1Client, Label2, 11, 4);
    tk::place(Panel1Client, CheckDataHora, 6, 17);
    tk::place(Panel1Client, CheckCabecalho, 6, 41);

    // Panel2: message types.
    label(Label3, "Selecione os tipo de Mensagens ");
    tk::place(Panel2Client, Label3, 8, 8);
    tk::place(Panel2Client, checkLocalidade.widget(), 2, 31, 155, 193);
    tk::place(Panel2Client, checkFIR.widget(), 159, 31, 121, 193);
    tk::place(Panel2Client, checkSinotico.widget(), 282, 31, 118, 193);

    // Panel3: localities.
    label(Label4, "Localidade / FIR / Num Sinótico");
    tk::place(Panel3Client, Label4, 6, 6);
    tk::place(Panel3Client, memoLocalidades.widget(), 3, 22, 277, 126);
}

// The tab order within each container.
void TMainForm::setTabOrder() {
    client.set_focus_chain({&MemoStatus.widget(), &RetornoConsulta.widget(), &Panel1, &Panel2,
                            &consultar, &Panel3, &solicitacaoMolvena, &solicitacaoInternet,
                            &HoraInicial.widget(), &DataInicial.widget(), &HoraFinal.widget(),
                            &DataFinal.widget()});
    Panel1Client.set_focus_chain({&CheckCabecalho, &CheckDataHora});
    Panel2Client.set_focus_chain(
        {&checkFIR.widget(), &checkLocalidade.widget(), &checkSinotico.widget()});
}

// Names for screen readers: captions, or the heading of a text box.
void TMainForm::nameForScreenReaders() {
    tk::setAccessibleName(RetornoConsulta.view(), "Resultado da solicitação");
    tk::setAccessibleName(MemoStatus.view(), "Status da solicitação");
    tk::setAccessibleName(memoLocalidades.view(), "Localidade / FIR / Num Sinótico");
    tk::setAccessibleName(DataInicial.field(), "Início do Período: Data");
    tk::setAccessibleName(HoraInicial.widget(), "Início do Período: Hora");
    tk::setAccessibleName(DataFinal.field(), "Fim do Período: Data");
    tk::setAccessibleName(HoraFinal.widget(), "Fim do Período: Hora");
    tk::setAccessibleName(DataInicial.button(), "Calendário: Início do Período");
    tk::setAccessibleName(DataFinal.button(), "Calendário: Fim do Período");
    tk::setAccessibleName(Panel1, "Opções de Saída");
    tk::setAccessibleName(Panel2, "Selecione os tipo de Mensagens");
    tk::setAccessibleName(Panel3, "Localidade / FIR / Num Sinótico");
    Label5.set_mnemonic_widget(RetornoConsulta.view());
    Label11.set_mnemonic_widget(MemoStatus.view());
    Label4.set_mnemonic_widget(memoLocalidades.view());
    Label1.set_mnemonic_widget(DataInicial.field());
    Label8.set_mnemonic_widget(DataFinal.field());
}
