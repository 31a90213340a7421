#pragma once
// The main window: the inputs of a query run, the results box, the status
// log and the menu with Open, Save, the CSV export, About and Exit.

#include <gtkmm.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "chart/series.h"
#include "query/archive.h"
#include "query/period.h"
#include "query/settings.h"
#include "ui/background_run.h"
#include "ui/toolkit.h"

class TFormSobre;
class ChartsWindow;

class TMainForm : public Gtk::Window {
  public:
    TMainForm();
    ~TMainForm() override;

    // The About window that "Sobre" shows; set once at start-up.
    void setFormSobre(TFormSobre& formSobre) { FormSobre = &formSobre; }

    // Handlers.
    void consultarClick();
    void checkFIRItemClick(int index);
    void checkLocalidadeItemClick(int index);
    void checkSinoticoItemClick(int index);
    void memoLocalidadesKeyPress(char32_t& key);
    void MenuItem1Click();  // Arquivo › Salvar
    void MenuItem2Click();  // Sair
    void MenuItem3Click();  // Arquivo › Sobre
    void openItemClick();
    void exportCsvItemClick();
    void chartsItemClick();

    // Appends `line` (UTF-8, no line end) to `box` as its new last line and
    // brings the box's end into view.
    void adicionarStatus(tk::Memo& box, std::string_view line);
    // Unchecks every item of `group` without raising its item-click.
    void desmarcarTodos(tk::CheckGroup& group);

    // Containers first, so that they outlive their children.
    Gtk::Box frame;
    Gtk::Layout client;
    Gtk::Frame Panel1;
    Gtk::Layout Panel1Client;
    Gtk::Frame Panel2;
    Gtk::Layout Panel2Client;
    Gtk::Frame Panel3;
    Gtk::Layout Panel3Client;

    // Menu.
    Gtk::MenuBar MenuPrincipal;
    Gtk::MenuItem Arquivo;
    Gtk::Menu ArquivoMenu;
    Gtk::MenuItem openItem;       // "Abrir…"
    Gtk::MenuItem MenuItem1;      // Arquivo › Salvar
    Gtk::MenuItem exportCsvItem;  // "Exportar CSV…"
    Gtk::MenuItem chartsItem;     // "Gráficos…"
    Gtk::MenuItem MenuItem3;      // Arquivo › Sobre
    Gtk::MenuItem MenuItem2;      // Sair, on the menu bar itself

    // Directly in the window.
    tk::Memo MemoStatus;
    tk::Memo RetornoConsulta;
    Gtk::Button consultar;
    Gtk::RadioButton solicitacaoMolvena;
    Gtk::RadioButton solicitacaoInternet;
    tk::HourBox HoraInicial;
    tk::DatePicker DataInicial;
    tk::HourBox HoraFinal;
    tk::DatePicker DataFinal;
    tk::Memo memoTMP;  // a hidden box that only ever holds its own name
    Gtk::Label Label6;
    Gtk::Label Label10;
    Gtk::Label Label1;
    Gtk::Label Label7;
    Gtk::Label Label8;
    Gtk::Label Label9;
    Gtk::Label Label5;
    Gtk::Label Label11;

    // In Panel1.
    Gtk::Label Label2;
    Gtk::CheckButton CheckDataHora;
    Gtk::CheckButton CheckCabecalho;

    // In Panel2.
    Gtk::Label Label3;
    tk::CheckGroup checkLocalidade;
    tk::CheckGroup checkFIR;
    tk::CheckGroup checkSinotico;

    // In Panel3.
    Gtk::Label Label4;
    tk::Memo memoLocalidades;

    tk::SaveDialog Salvar;
    tk::OpenDialog openDialog;
    tk::SaveDialog exportDialog;

    // "Janela k de N" while a run goes on, in the strip left of the button.
    Gtk::ProgressBar progresso;

    // The endpoint hosts and how runs fetch, read from the key file when the
    // window is made.
    solmara::Settings settings;
    // The local archive of answers that runs use (unless
    // settings.policy.useArchive is off).
    std::filesystem::path archivePath = solmara::userArchivePath();

    bool running() const { return queryRun.running(); }

  private:
    // The query run behind "Realizar Consulta": the checks and refusals here,
    // on the GTK thread; the windows on the worker of queryRun.
    void startQueryRun();
    // What the check boxes, the localities and the options select.
    solmara::Selections selections();
    // The progress bar emptied, and the period of a run about to start, with
    // its windows' ends, told to the charts that follow it.
    void followInCharts(solmara::Instant start, solmara::Instant end,
                        const std::vector<solmara::Window>& windows);
    // The period start or end from a date picker and an hour box, or nothing
    // after the refusal dialog (a typed hour that is no entry of the box).
    std::optional<solmara::Instant> periodInstant(tk::DatePicker& date, tk::HourBox& hour,
                                                  const char* which);
    // The period's windows with the temporary file emptied and held, or
    // nothing after the refusal dialog or, when the file cannot be opened,
    // the error report.
    std::optional<solmara::PreparedPeriod> preparedPeriod(solmara::Instant start,
                                                          solmara::Instant end);
    // The file `dialog` chose for the results (Save, the CSV export), or
    // nothing after a cancel or the refusal of the run's temporary file.
    std::optional<std::string> chosenTarget(tk::SaveDialog& dialog, const char* filter);
    // Recomputes which controls take input from the window's state.
    void updateSensitivity();
    void showRefusal(const std::string& message);
    void runFinished(const std::optional<solmara::RunSummary>& summary, const std::string& error);
    bool onDelete(GdkEventAny* event);
    // Places every control, with its caption, tab order and accessible name.
    void layOut();
    // Its parts, in the order layOut calls them.
    void layOutMenu();
    void layOutClient();
    void layOutPanels();
    void setTabOrder();
    void nameForScreenReaders();
    // The results grew taller than the box can paint: a status line with
    // their size, at once or, during a run, when it ends.
    void resultsTooTall();
    bool tooTallAfterRun_ = false;

    // Where the charts place day-of-month groups: the period's start.
    solmara::decode::DateTime chartsReference();

    TFormSobre* FormSobre = nullptr;
    // Made by the first "Gráficos…", then fed every result; the period of
    // the last run, which its charts cover.
    std::unique_ptr<ChartsWindow> charts_;
    std::optional<solmara::chart::Period> runPeriod_;
    // The hour after each of the run's windows (exclusive hour numbers), and
    // the hour the run has fetched up to, while it runs.
    std::vector<std::int64_t> runWindowEnds_;
    std::optional<std::int64_t> chartsFetched_;
    BackgroundRun queryRun;
};

namespace mainform {
inline constexpr const char* kCaption = "Consulta Mensagens Meteorológica (API da SOLMARA)";
inline constexpr const char* kSaveFileName = "api_solmara.txt";
inline constexpr const char* kSaveFilter = "Arquivos TXT (*.txt)|*.txt";
inline constexpr const char* kOpenFilter = kSaveFilter;
inline constexpr const char* kExportFileName = "api_solmara.csv";
inline constexpr const char* kConsultar = "Realizar Consulta";
inline constexpr const char* kCancelar = "Cancelar";
inline constexpr const char* kRefusalCaption = "Ops!";
}  // namespace mainform
