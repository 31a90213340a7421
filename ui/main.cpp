#include "ui/main.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "chart/time.h"
#include "net/curl_client.h"
#include "query/ca_bundle_file.h"
#include "query/compose.h"
#include "query/errors.h"
#include "query/output_file.h"
#include "query/tempfile.h"
#include "ui/charts_window.h"
#include "ui/csv_export.h"
#include "ui/sobre.h"

namespace {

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
      exportDialog(mainform::kExportFileName),
      queryRun(BackgroundRun::Events{
          .status = [this](const std::string& line) { adicionarStatus(MemoStatus, line); },
          .merged =
              [this](std::size_t front, std::size_t back, const std::string& bytes) {
                  RetornoConsulta.replaceEnds(front, back, bytes);
                  // The reader who scrolled up to read stays where they are.
                  RetornoConsulta.appended();
                  if (charts_) charts_->merged(front, back, bytes);
              },
          .windowStarted =
              [this](std::size_t index, std::size_t total) {
                  progresso.set_fraction(static_cast<double>(index - 1) /
                                         static_cast<double>(total));
                  progresso.set_text("Janela " + std::to_string(index) + " de " +
                                     std::to_string(total));
                  // Every window before this one is merged or failed.
                  if (index >= 2 && index - 2 < runWindowEnds_.size())
                      chartsFetched_ = runWindowEnds_[index - 2];
                  if (charts_) charts_->fetched(chartsFetched_);
              },
          .finished = [this](const std::optional<solmara::RunSummary>& summary,
                             const std::string& error) { runFinished(summary, error); },
      }) {
    std::string warning;
    settings = solmara::loadSettings(solmara::userSettingsPath(), warning);
    if (!warning.empty()) std::cerr << warning << '\n';

    layOut();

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
    openItem.signal_activate().connect(sigc::mem_fun(*this, &TMainForm::openItemClick));
    exportCsvItem.signal_activate().connect(sigc::mem_fun(*this, &TMainForm::exportCsvItemClick));
    chartsItem.signal_activate().connect(sigc::mem_fun(*this, &TMainForm::chartsItemClick));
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

solmara::Selections TMainForm::selections() {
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
    return s;
}

namespace {

// The charts' hour number of a period instant.
std::int64_t chartHour(const solmara::Instant& at) {
    return solmara::chart::hourNumber({at.year(), at.month(), at.day(), at.hour(), 0});
}

}  // namespace

void TMainForm::followInCharts(solmara::Instant start, solmara::Instant end,
                               const std::vector<solmara::Window>& windows) {
    progresso.set_fraction(0.0);
    progresso.set_text("");
    runPeriod_ = solmara::chart::Period{chartHour(start), end.hoursSince(start) + 1};
    runWindowEnds_.clear();
    for (const solmara::Window& w : windows) runWindowEnds_.push_back(chartHour(w.end) + 1);
    chartsFetched_ = runPeriod_->first;
    if (charts_) {
        charts_->restart(runPeriod_, chartsReference());
        charts_->fetched(chartsFetched_);
    }
}

void TMainForm::startQueryRun() {
    RetornoConsulta.setText("");
    MemoStatus.setText("");
    // A new run's results are followed from their start.
    RetornoConsulta.setCaret(0);

    auto composed = solmara::compose(selections(), settings);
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

    // A bundle that cannot be read, or holds no authority, would fail every
    // window alike; one that does is read here, once for the run.
    solmara::RunPolicy policy = settings.policy;
    policy.hostOrigin = {.keyFile = settings.source};
    std::string caPem;
    if (!policy.caBundle.empty()) {
        auto bundle = solmara::readCaBundle(policy.caBundle);
        if (const auto* r = std::get_if<solmara::Refusal>(&bundle)) {
            tk::reportError(r->message);
            return;
        }
        caPem = std::move(std::get<std::string>(bundle));
    }
    auto prepared = preparedPeriod(*start, *end);
    if (!prepared) return;
    followInCharts(*start, *end, prepared->windows);
    queryRun.start(std::make_unique<solmara::CurlHttpClient>(policy.waitLimit, std::move(caPem)),
                   query.url, std::move(*prepared), policy, archivePath);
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
    // A typed date counts when it is a day the calendar has.
    const std::optional<tk::Date> d = date.typedDate();
    if (!d) {
        showRefusal(std::string("A data do ") + which +
                    " do período não é válida: digite DD-MM-AAAA, um dia que exista.");
        return std::nullopt;
    }
    return solmara::Instant::fromCivil(d->year, d->month, d->day, std::stoi(hour.item(index)));
}

std::optional<solmara::PreparedPeriod> TMainForm::preparedPeriod(solmara::Instant start,
                                                                 solmara::Instant end) {
    try {
        auto prepared = solmara::preparePeriod(start, end, ".");
        if (const auto* refusal = std::get_if<solmara::Refusal>(&prepared)) {
            showRefusal(refusal->message);
            return std::nullopt;
        }
        return std::move(std::get<solmara::PreparedPeriod>(prepared));
    } catch (const solmara::RunError& e) {
        tk::reportError(e.what());
        return std::nullopt;
    }
}

void TMainForm::showRefusal(const std::string& message) {
    tk::messageDialog(this, mainform::kRefusalCaption, message, tk::MessageKind::Error);
}

void TMainForm::runFinished(const std::optional<solmara::RunSummary>&, const std::string& error) {
    updateSensitivity();
    chartsFetched_.reset();
    if (charts_) charts_->runFinished();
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
    // Open replaces the results a run is writing into; Save and the CSV
    // export take them as they stand.
    const std::initializer_list<Gtk::Widget*> inputs = {&openItem,
                                                        &Panel1,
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

std::optional<std::string> TMainForm::chosenTarget(tk::SaveDialog& dialog, const char* filter) {
    dialog.setFilter(filter);
    if (!dialog.execute(this)) return std::nullopt;
    // The next run would empty it.
    if (solmara::isTempFileOf(dialog.fileName(), ".")) {
        showRefusal(std::string(solmara::kIsTheTempFile));
        return std::nullopt;
    }
    return dialog.fileName();
}

void TMainForm::MenuItem1Click() {
    const auto target = chosenTarget(Salvar, mainform::kSaveFilter);
    if (!target) return;
    try {
        RetornoConsulta.saveToFile(*target);
    } catch (const solmara::RunError& e) {
        tk::reportError(e.what());
    }
}

void TMainForm::openItemClick() {
    openDialog.setFilter(mainform::kOpenFilter);
    if (!openDialog.execute(this)) return;
    try {
        RetornoConsulta.loadFromFile(openDialog.fileName());
    } catch (const solmara::RunError& e) {
        tk::reportError(e.what());
        return;
    }
    RetornoConsulta.setCaret(std::numeric_limits<std::size_t>::max());
    // The charts now show the file's messages, over their own span.
    runPeriod_.reset();
    chartsFetched_.reset();
    if (charts_) {
        charts_->restart(std::nullopt, chartsReference());
        charts_->load(RetornoConsulta, true);
    }
}

solmara::decode::DateTime TMainForm::chartsReference() {
    const tk::Date d = DataInicial.date();
    const int index = HoraInicial.itemIndex();
    return {d.year, d.month, d.day, index < 0 ? 0 : std::stoi(HoraInicial.item(index)), 0};
}

void TMainForm::chartsItemClick() {
    // During a run the window is fed each merge, once it has read the box.
    const bool fresh = !charts_;
    if (fresh) {
        charts_ = std::make_unique<ChartsWindow>();
        // Beside this window, not over its menu: without a window manager
        // it would open at (0, 0).
        charts_->placeBeside(*this, MenuPrincipal);
    }
    if (fresh || !running()) {
        charts_->restart(runPeriod_, chartsReference());
        charts_->load(RetornoConsulta, !running());
        charts_->fetched(chartsFetched_);
    }
    charts_->set_transient_for(*this);
    charts_->present();
}

void TMainForm::exportCsvItemClick() {
    // Refused before a file is asked for: a typed start hour that is no entry.
    const auto start = periodInstant(DataInicial, HoraInicial, "início");
    if (!start) return;
    const auto target = chosenTarget(exportDialog, exportFilter().c_str());
    if (!target) return;
    // The file type chosen names the table and its form.
    const auto types = exportTypes();
    const ExportType& type =
        types[exportDialog.filterIndex() < types.size() ? exportDialog.filterIndex() : 0];
    try {
        solmara::OutputFile out(*target, solmara::OutputFile::Patience::Brief);
        writeResultsCsv(
            [this](const std::function<void(std::string_view)>& take) {
                RetornoConsulta.forEachPiece(take);
            },
            {start->year(), start->month(), start->day(), start->hour(), 0},
            [&out](std::string_view piece) { out.write(piece); }, *type.table, type.format);
        out.commit();
    } catch (const solmara::RunError& e) {
        tk::reportError(e.what());
    }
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
