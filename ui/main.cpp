#include "ui/main.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "query/compose.h"
#include "query/curl_client.h"
#include "ui/sobre.h"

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

std::vector<std::string> hours() {
    std::vector<std::string> items;
    for (int h = 0; h < 24; ++h) {
        char text[3];
        std::snprintf(text, sizeof text, "%02d", h);
        items.emplace_back(text);
    }
    return items;
}

}  // namespace

TMainForm::TMainForm()
    : frame(Gtk::ORIENTATION_VERTICAL),
      MemoStatus(tk::Memo::ScrollBars::Vertical),
      RetornoConsulta(tk::Memo::ScrollBars::Both),
      HoraInicial(hours()),
      HoraFinal(hours()),
      memoTMP(tk::Memo::ScrollBars::Vertical),
      checkLocalidade("Localidade", {"Aviso de Aeródromo", "Ciclone", "Cinzas", "METAR", "TAF"}),
      checkFIR("FIR", {"AIREP", "AIRMET", "FURAÇÃO", "GAMET", "TEMPESTADE", "TORNADO", "SIGMET"}),
      checkSinotico("Num Sinótico", {"PILOT", "SYNOP", "TEMP"}),
      memoLocalidades(tk::Memo::ScrollBars::Vertical),
      Salvar(mainform::kSaveFileName),
      queryRun(BackgroundRun::Events{
          .status = [this](const std::string& line) { adicionarStatus(MemoStatus, line); },
          .merged =
              [this](std::size_t front, std::size_t back, const std::string& bytes) {
                  RetornoConsulta.replaceEnds(front, back, bytes);
                  RetornoConsulta.setCaret(std::numeric_limits<std::size_t>::max());
              },
          .windowStarted =
              [this](std::size_t index, std::size_t total) {
                  progresso.set_fraction(static_cast<double>(index - 1) /
                                         static_cast<double>(total));
                  progresso.set_text("Janela " + std::to_string(index) + " de " +
                                     std::to_string(total));
              },
          .finished = [this](const std::optional<solmara::RunSummary>& summary,
                             const std::string& error) { runFinished(summary, error); },
      }) {
    std::string warning;
    hosts = solmara::loadSettings(solmara::userSettingsPath(), warning);
    if (!warning.empty()) std::cerr << warning << '\n';

    set_title(mainform::kCaption);
    set_default_size(691, 743);
    set_position(Gtk::WIN_POS_CENTER);
    set_icon(tk::picture("icon.png"));
    get_style_context()->add_class(tk::kStyleWindow);

    // Menu bar.
    menuEntry(Arquivo, "_Arquivo", "house.png");
    menuEntry(MenuItem1, "_Salvar", "floppy.png");
    menuEntry(MenuItem3, "S_obre", "info.png");
    menuEntry(MenuItem2, "_Sair", "power.png");
    ArquivoMenu.append(MenuItem1);
    ArquivoMenu.append(MenuItem3);
    Arquivo.set_submenu(ArquivoMenu);
    MenuPrincipal.append(Arquivo);
    MenuPrincipal.append(MenuItem2);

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

    // Tab order within each container.
    client.set_focus_chain({&MemoStatus.widget(), &RetornoConsulta.widget(), &Panel1, &Panel2,
                            &consultar, &Panel3, &solicitacaoMolvena, &solicitacaoInternet,
                            &HoraInicial.widget(), &DataInicial.widget(), &HoraFinal.widget(),
                            &DataFinal.widget()});
    Panel1Client.set_focus_chain({&CheckCabecalho, &CheckDataHora});
    Panel2Client.set_focus_chain(
        {&checkFIR.widget(), &checkLocalidade.widget(), &checkSinotico.widget()});

    // Names for screen readers: captions, or the heading of a text box.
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

    consultar.signal_clicked().connect(sigc::mem_fun(*this, &TMainForm::consultarClick));
    checkFIR.signalItemClick().connect(sigc::mem_fun(*this, &TMainForm::checkFIRItemClick));
    checkLocalidade.signalItemClick().connect(
        sigc::mem_fun(*this, &TMainForm::checkLocalidadeItemClick));
    checkSinotico.signalItemClick().connect(
        sigc::mem_fun(*this, &TMainForm::checkSinoticoItemClick));
    memoLocalidades.signalKeyPress().connect(
        sigc::mem_fun(*this, &TMainForm::memoLocalidadesKeyPress));
    MenuItem1.signal_activate().connect(sigc::mem_fun(*this, &TMainForm::MenuItem1Click));
    MenuItem2.signal_activate().connect(sigc::mem_fun(*this, &TMainForm::MenuItem2Click));
    MenuItem3.signal_activate().connect(sigc::mem_fun(*this, &TMainForm::MenuItem3Click));
    // "Sair" has no submenu, yet GTK takes a release within half a second of
    // the press that opened the menu bar as the start of a press-and-drag and
    // only highlights the entry: a normal click must end the program.
    MenuItem2.signal_button_release_event().connect(
        [this](GdkEventButton*) {
            MenuPrincipal.activate_item(MenuItem2, true);
            return true;
        },
        false);
    signal_delete_event().connect(sigc::mem_fun(*this, &TMainForm::onDelete), false);
    RetornoConsulta.signalTooTall().connect([this] {
        if (running()) {
            tooTallAfterRun_ = true;
        } else {
            resultsTooTall();
        }
    });

    frame.show_all();
    // The options panel is the active control: the keyboard starts at its
    // first control in tab order.
    set_focus(CheckCabecalho);
    updateSensitivity();
}

// The window keeps a pointer to its focus widget; drop it before the member
// widgets go.
TMainForm::~TMainForm() {
    unset_focus();
}

void TMainForm::consultarClick() {
    // During a run the button reads "Cancelar".
    if (running()) {
        queryRun.cancel();
        return;
    }
    startQueryRun();
}

void TMainForm::startQueryRun() {
    RetornoConsulta.setText("");
    MemoStatus.setText("");

    solmara::Selections s;
    for (auto [group, checked] :
         {std::pair{&checkLocalidade, &s.localidade}, std::pair{&checkFIR, &s.fir},
          std::pair{&checkSinotico, &s.sinotico}}) {
        for (int i = 0; i < group->count(); ++i) checked->push_back(group->checked(i));
    }
    s.localidades = memoLocalidades.text();
    s.dataHora = CheckDataHora.get_active();
    s.cabecalho = CheckCabecalho.get_active();
    s.molvena = solicitacaoMolvena.get_active();

    auto composed = solmara::compose(s, hosts);
    if (const auto* refusal = std::get_if<solmara::Refusal>(&composed)) {
        showRefusal(refusal->message);
        return;
    }
    const solmara::Query& query = std::get<solmara::Query>(composed);
    adicionarStatus(MemoStatus, query.statusLine);

    const auto start = periodInstant(DataInicial, HoraInicial, "início");
    if (!start) return;
    const auto end = periodInstant(DataFinal, HoraFinal, "fim");
    if (!end) return;

    // A temporary file that cannot be opened is an error that ends the run
    // here; it reaches the report of an unhandled error.
    auto prepared = solmara::preparePeriod(*start, *end, ".");
    if (const auto* refusal = std::get_if<solmara::Refusal>(&prepared)) {
        showRefusal(refusal->message);
        return;
    }
    progresso.set_fraction(0.0);
    progresso.set_text("");
    queryRun.start(std::make_unique<solmara::CurlHttpClient>(waitLimit), query.url,
                   std::move(std::get<solmara::PreparedPeriod>(prepared)),
                   solmara::RunPolicy{.windowLimitMb = hosts.windowLimitMb,
                                      .attempts = hosts.attempts,
                                      .parallel = hosts.parallel});
    updateSensitivity();
}

std::optional<solmara::Instant> TMainForm::periodInstant(tk::DatePicker& date, tk::HourBox& hour,
                                                         const char* which) {
    // An hour typed into the box counts when it is one of its entries.
    int index = hour.itemIndex();
    if (index < 0) {
        const std::string typed = hour.text();
        for (int i = 0; i < hour.count() && index < 0; ++i)
            if (hour.item(i) == typed) index = i;
    }
    if (index < 0) {
        showRefusal(std::string("A hora do ") + which +
                    " do período não é válida: escolha uma hora de 00 a 23.");
        return std::nullopt;
    }
    const tk::Date d = date.date();
    return solmara::Instant::fromCivil(d.year, d.month, d.day, std::stoi(hour.item(index)));
}

void TMainForm::showRefusal(const std::string& message) {
    tk::messageDialog(this, mainform::kRefusalCaption, message, tk::MessageKind::Error);
}

void TMainForm::runFinished(const std::optional<solmara::RunSummary>&, const std::string& error) {
    updateSensitivity();
    if (tooTallAfterRun_) resultsTooTall();
    // An error that ended the run (the temporary file could not be written)
    // goes to the report; what was appended stays.
    if (!error.empty()) tk::reportError(error);
}

bool TMainForm::onDelete(GdkEventAny*) {
    // Closing the window during a run cancels it; the download lets go at
    // once, so the program ends without waiting for the network.
    queryRun.cancel();
    return false;
}

void TMainForm::resultsTooTall() {
    tooTallAfterRun_ = false;
    char size[32];
    std::snprintf(size, sizeof size, "%.1f",
                  static_cast<double>(RetornoConsulta.text().size()) / (1024.0 * 1024.0));
    std::string mb = size;
    std::replace(mb.begin(), mb.end(), '.', ',');
    adicionarStatus(MemoStatus, "O resultado tem " + mb +
                                    " MB, mais do que a caixa consegue mostrar: ela mostra o "
                                    "início, e o resto fica em preto. Arquivo › Salvar grava o "
                                    "resultado inteiro.");
}

void TMainForm::updateSensitivity() {
    const bool busy = running();
    consultar.set_label(busy ? mainform::kCancelar : mainform::kConsultar);
    const std::initializer_list<Gtk::Widget*> inputs = {&Panel1,
                                                        &Panel2,
                                                        &Panel3,
                                                        &solicitacaoMolvena,
                                                        &solicitacaoInternet,
                                                        &HoraInicial.widget(),
                                                        &DataInicial.widget(),
                                                        &HoraFinal.widget(),
                                                        &DataFinal.widget()};
    for (Gtk::Widget* input : inputs) input->set_sensitive(!busy);
    RetornoConsulta.setEditable(!busy);
    progresso.set_visible(busy);
}

void TMainForm::checkFIRItemClick(int) {
    desmarcarTodos(checkLocalidade);
    desmarcarTodos(checkSinotico);
}

void TMainForm::checkLocalidadeItemClick(int) {
    desmarcarTodos(checkFIR);
    desmarcarTodos(checkSinotico);
}

void TMainForm::checkSinoticoItemClick(int) {
    desmarcarTodos(checkFIR);
    desmarcarTodos(checkLocalidade);
}

void TMainForm::memoLocalidadesKeyPress(char32_t& key) {
    if (key == U'\r') key = 0;
}

void TMainForm::MenuItem1Click() {
    Salvar.setFilter(mainform::kSaveFilter);
    if (!Salvar.execute(this)) return;
    RetornoConsulta.saveToFile(Salvar.fileName());
}

void TMainForm::MenuItem2Click() {
    close();
}

void TMainForm::MenuItem3Click() {
    if (FormSobre) tk::showModal(*FormSobre, *this);
}

void TMainForm::adicionarStatus(tk::Memo& box, std::string_view line) {
    box.appendLine(line);
    // The text's length in bytes is never short of its length in
    // characters, so the caret goes to the end; asking for the end directly
    // spares copying the whole log for every line.
    box.setCaret(std::numeric_limits<std::size_t>::max());
}

void TMainForm::desmarcarTodos(tk::CheckGroup& group) {
    const int count = group.count();
    for (int i = 0; i < count; ++i) group.setChecked(i, false);
}
