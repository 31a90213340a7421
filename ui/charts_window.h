#pragma once
// The window "Gráficos": the results box's METAR and SPECI as the "Série",
// "Climatologia" and "Rosa dos ventos" charts of one locality, and its TAFs
// held against them as the "Verificação" chart, drawn by chart/, kept
// current while a run merges its windows.

#include <gtkmm.h>

#include <cstdint>
#include <optional>
#include <string>

#include "chart/draw.h"
#include "decode/time.h"
#include "ui/chart_feed.h"
#include "ui/toolkit.h"

// Where the charts window goes beside the main window `main` (its frame,
// in root coordinates), within the work area `work`: at its right, tops
// aligned, when `size` fits there; else at its left; else as far right as
// the work area allows and never higher than `menuBottom` (the main
// window's menu bar stays in view). The size is cut to the work area below
// that, never under `minimum`.
Gdk::Rectangle besideMainWindow(const Gdk::Rectangle& main, int menuBottom,
                                const Gdk::Rectangle& work, int width, int height, int minWidth,
                                int minHeight);

class ChartsWindow : public Gtk::Window {
  public:
    ChartsWindow();
    // Before it is first shown: beside `main`, clear of its menu bar.
    void placeBeside(Gtk::Window& main, Gtk::Widget& menuBar);
    // The file name "Salvar imagem…" proposes for the view shown.
    std::string imageFileName() const;
    ~ChartsWindow() override;

    // A new result begins (a run starts, a file is opened): the reports are
    // forgotten. `period`, when set, is the period the charts cover while
    // some report lies in it; otherwise they cover the reports' own span.
    // Day-of-month groups are placed against the latest time placed so far,
    // `reference` before the first.
    void restart(std::optional<solmara::chart::Period> period,
                 const solmara::decode::DateTime& reference);
    // Reads `box`'s whole text, a piece per main-loop turn; merges that
    // arrive meanwhile are in the box already and are left to the reading.
    // `complete`: no run is appending, so the text's last message ends.
    void load(const tk::Memo& box, bool complete);
    // A run changed the results box: `dropFront` characters dropped at its
    // start and `dropBack` at its end (blanks all), then `bytes` appended.
    void merged(std::size_t dropFront, std::size_t dropBack, const std::string& bytes);
    // The run's windows are in the box up to hour `until` (exclusive), the
    // hours after it not fetched yet; nullopt: all of them.
    void fetched(std::optional<std::int64_t> until);
    // The run is over: its last message ends, and every hour counts as
    // fetched.
    void runFinished();

    // Handlers.
    void localidadeChanged();
    void viewToggled();
    void filtroChanged();
    void salvarImagemClick();

    // Controls.
    Gtk::Box frame;
    Gtk::Box bar;
    Gtk::Label localidadeLabel;
    Gtk::ComboBoxText localidade;
    Gtk::RadioButton serieButton;
    Gtk::RadioButton climatologiaButton;
    Gtk::RadioButton rosaButton;
    Gtk::RadioButton verificacaoButton;
    Gtk::Label filtroLabel;
    Gtk::ComboBoxText filtro;  // the rose's filter, in the order of chart::kRoseFilters
    Gtk::Button salvarImagem;
    Gtk::DrawingArea area;
    tk::SaveDialog imageDialog;

    // What is drawn now.
    const solmara::chart::Scene& scene() const { return scene_; }
    // What the "Verificação" view draws; up to date while it is chosen.
    const solmara::chart::VerificationChart& verification() const { return verification_; }
    // Whether every piece handed over so far has been read and is drawn.
    bool current() const;

  private:
    // Places the controls, with their captions and accessible names.
    void layOut();
    // Escape and Ctrl+W close the window, as its close button does.
    bool onKey(GdkEventKey* event);
    bool onDraw(const Cairo::RefPtr<Cairo::Context>& cr);
    // The view shown, over (0, 0, width, height).
    void paint(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height,
               const solmara::chart::Theme& theme) const;
    bool onQueryTooltip(int x, int y, bool keyboard, const Glib::RefPtr<Gtk::Tooltip>& tooltip);
    bool onTick();
    bool loadPiece();
    // Takes the reports as they now stand: the locality list, the scene, the
    // drawing's accessible name and description.
    void refresh();
    // The filter is offered only with the rose.
    void updateSensitivity();
    solmara::chart::View chosenView() const;
    solmara::chart::Theme theme();

    ChartFeed feed_;
    solmara::chart::Scene scene_;
    solmara::chart::VerificationChart verification_;
    // The scene drawn once on the client side at the drawing's size, painted
    // on each expose; made again when the scene, the size or the theme
    // changes. Drawing a year's lines straight onto the X server's surface
    // would cost a round of XRender work per stroke, and on every expose.
    Cairo::RefPtr<Cairo::ImageSurface> picture_;
    bool pictureStale_ = true;
    std::optional<solmara::chart::Period> period_;
    std::uint64_t drawnVersion_ = UINT64_MAX;
    bool filling_ = false;  // the selector is being refilled: no handler
    // The box being read: where, and whether to end its text at its end.
    const tk::Memo* loading_ = nullptr;
    std::size_t loadedChars_ = 0;
    bool loadComplete_ = false;
    bool finishAfterLoad_ = false;
    // A fetched boundary told while the box is read, handed on after it.
    std::optional<std::optional<std::int64_t>> fetchedAfterLoad_;
    sigc::connection loader_, tick_;
};

namespace charts {
inline constexpr const char* kCaption = "Gráficos";
// The proposed image of each view: "grafico-serie.png", "grafico-climatologia.png".
inline constexpr const char* kSeriesImageFileName = "grafico-serie.png";
inline constexpr const char* kClimatologyImageFileName = "grafico-climatologia.png";
inline constexpr const char* kVerificationImageFileName = "grafico-verificacao.png";
// The smallest drawing whose titles, legend and axes are not cut at the
// default font; the window's minimum adds the bar above it.
inline constexpr int kMinDrawingWidth = 760, kMinDrawingHeight = 440;
inline constexpr const char* kImageFilter = "Imagem PNG (*.png)|*.png|Imagem SVG (*.svg)|*.svg";
// How often the charts look for new reports: at most four redraws a second.
inline constexpr unsigned kTickMs = 250;
// Characters of the results box read per main-loop turn.
inline constexpr std::size_t kLoadPieceChars = std::size_t{1} << 18;
}  // namespace charts
