#include "ui/charts_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chart/draw.h"
#include "chart/draw_verification.h"
#include "chart/image.h"
#include "chart/time.h"
#include "query/errors.h"
#include "query/output_file.h"
#include "ui/textbytes.h"

namespace chart = solmara::chart;

namespace {

std::string valueText(float v, const char* unit) {
    return std::isnan(v) ? std::string("—") : chart::decimalText(v) + " " + unit;
}

}  // namespace

ChartsWindow::ChartsWindow()
    : frame(Gtk::ORIENTATION_VERTICAL, 6),
      bar(Gtk::ORIENTATION_HORIZONTAL, 6),
      imageDialog(charts::kSeriesImageFileName) {
    set_title(charts::kCaption);
    set_default_size(1000, 700);
    area.set_size_request(charts::kMinDrawingWidth, charts::kMinDrawingHeight);
    get_style_context()->add_class(tk::kStyleWindow);

    layOut();

    localidade.signal_changed().connect(sigc::mem_fun(*this, &ChartsWindow::localidadeChanged));
    for (Gtk::RadioButton* b : {&serieButton, &climatologiaButton, &rosaButton, &verificacaoButton})
        b->signal_toggled().connect([this, b] {
            if (b->get_active()) viewToggled();
        });
    filtro.signal_changed().connect(sigc::mem_fun(*this, &ChartsWindow::filtroChanged));
    salvarImagem.signal_clicked().connect(sigc::mem_fun(*this, &ChartsWindow::salvarImagemClick));
    signal_key_press_event().connect(sigc::mem_fun(*this, &ChartsWindow::onKey), false);
    area.signal_draw().connect(sigc::mem_fun(*this, &ChartsWindow::onDraw));
    area.signal_style_updated().connect([this] {
        pictureStale_ = true;
        area.queue_draw();
    });
    area.signal_query_tooltip().connect(sigc::mem_fun(*this, &ChartsWindow::onQueryTooltip));
    tick_ = Glib::signal_timeout().connect(sigc::mem_fun(*this, &ChartsWindow::onTick),
                                           charts::kTickMs);
    frame.show_all();
    updateSensitivity();
    refresh();
}

// The bar of controls over the drawing, their captions and names for
// screen readers.
void ChartsWindow::layOut() {
    localidadeLabel.set_text_with_mnemonic("_Localidade:");
    localidadeLabel.set_mnemonic_widget(localidade);
    serieButton.set_label("Série");
    climatologiaButton.set_label("Climatologia");
    rosaButton.set_label("Rosa dos ventos");
    verificacaoButton.set_label("Verificação");
    Gtk::RadioButton::Group views = serieButton.get_group();
    climatologiaButton.set_group(views);
    rosaButton.set_group(views);
    verificacaoButton.set_group(views);
    for (Gtk::RadioButton* b : {&serieButton, &climatologiaButton, &rosaButton, &verificacaoButton})
        b->set_mode(false);
    filtroLabel.set_text_with_mnemonic("_Filtro:");
    filtroLabel.set_mnemonic_widget(filtro);
    for (const chart::RoseFilter f : chart::kRoseFilters)
        filtro.append(std::string(chart::roseFilterText(f)));
    filtro.set_active(0);
    serieButton.set_active(true);
    salvarImagem.set_label("Salvar imagem…");
    bar.set_border_width(6);
    bar.pack_start(localidadeLabel, Gtk::PACK_SHRINK);
    bar.pack_start(localidade, Gtk::PACK_SHRINK);
    bar.pack_start(filtroLabel, Gtk::PACK_SHRINK);
    bar.pack_start(filtro, Gtk::PACK_SHRINK);
    bar.pack_start(serieButton, Gtk::PACK_SHRINK);
    bar.pack_start(climatologiaButton, Gtk::PACK_SHRINK);
    bar.pack_start(rosaButton, Gtk::PACK_SHRINK);
    bar.pack_start(verificacaoButton, Gtk::PACK_SHRINK);
    bar.pack_end(salvarImagem, Gtk::PACK_SHRINK);
    frame.pack_start(bar, Gtk::PACK_SHRINK);
    frame.pack_start(area, Gtk::PACK_EXPAND_WIDGET);
    add(frame);

    // The drawing takes the focus, so that a screen reader reads its
    // description, and tells each hour or cell under the pointer.
    area.set_can_focus(true);
    area.set_has_tooltip(true);
    area.get_style_context()->add_class("solmara-chart");
    tk::setAccessibleName(localidade, "Localidade");
    tk::setAccessibleName(filtro, "Filtro da rosa dos ventos");
}

ChartsWindow::~ChartsWindow() {
    loader_.disconnect();
    tick_.disconnect();
}

Gdk::Rectangle besideMainWindow(const Gdk::Rectangle& main, int menuBottom,
                                const Gdk::Rectangle& work, int width, int height, int minWidth,
                                int minHeight) {
    const int workRight = work.get_x() + work.get_width();
    const int workBottom = work.get_y() + work.get_height();
    const int gap = 8;
    int x, y = main.get_y();
    if (main.get_x() + main.get_width() + gap + width <= workRight) {
        x = main.get_x() + main.get_width() + gap;
    } else if (main.get_x() - gap - width >= work.get_x()) {
        x = main.get_x() - gap - width;
    } else {
        width = std::max(minWidth, std::min(width, work.get_width()));
        x = std::max(work.get_x(), workRight - width);
        y = std::max(y, menuBottom + gap);
    }
    y = std::max(y, work.get_y());
    height = std::max(minHeight, std::min(height, workBottom - y));
    return {x, y, width, height};
}

void ChartsWindow::placeBeside(Gtk::Window& main, Gtk::Widget& menuBar) {
    const auto mainWindow = main.get_window();
    if (!mainWindow) return;
    Gdk::Rectangle frameRect;
    mainWindow->get_frame_extents(frameRect);
    int originX = 0, originY = 0, menuX = 0, menuY = 0;
    mainWindow->get_origin(originX, originY);
    menuBar.translate_coordinates(main, 0, menuBar.get_allocated_height(), menuX, menuY);
    Gdk::Rectangle work;
    main.get_display()->get_monitor_at_window(mainWindow)->get_workarea(work);
    int width = 0, height = 0;
    get_default_size(width, height);
    // The minimum of the whole window: the drawing's and the bar above it.
    int minWidth = 0, minHeight = 0, natural = 0;
    frame.get_preferred_width(minWidth, natural);
    frame.get_preferred_height_for_width(minWidth, minHeight, natural);
    const Gdk::Rectangle r =
        besideMainWindow(frameRect, originY + menuY, work, width, height, minWidth, minHeight);
    set_default_size(r.get_width(), r.get_height());
    move(r.get_x(), r.get_y());
}

std::string ChartsWindow::imageFileName() const {
    if (verificacaoButton.get_active()) return charts::kVerificationImageFileName;
    return climatologiaButton.get_active() ? charts::kClimatologyImageFileName
                                           : charts::kSeriesImageFileName;
}

bool ChartsWindow::onKey(GdkEventKey* event) {
    const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
    const bool escape = event->keyval == GDK_KEY_Escape && mods == 0;
    const bool ctrlW =
        (event->keyval == GDK_KEY_w || event->keyval == GDK_KEY_W) && mods == GDK_CONTROL_MASK;
    if (!escape && !ctrlW) return false;
    // A popup of the window (the locality list) takes its own Escape first.
    close();
    return true;
}

void ChartsWindow::restart(std::optional<chart::Period> period,
                           const solmara::decode::DateTime& reference) {
    loader_.disconnect();
    loading_ = nullptr;
    fetchedAfterLoad_.reset();
    period_ = period;
    feed_.reset(reference);
}

void ChartsWindow::load(const tk::Memo& box, bool complete) {
    loader_.disconnect();
    loading_ = &box;
    loadedChars_ = 0;
    loadComplete_ = complete;
    finishAfterLoad_ = false;
    loader_ = Glib::signal_idle().connect(sigc::mem_fun(*this, &ChartsWindow::loadPiece),
                                          Glib::PRIORITY_DEFAULT_IDLE);
}

bool ChartsWindow::loadPiece() {
    std::string piece = loading_->piece(loadedChars_, charts::kLoadPieceChars);
    if (piece.empty()) {
        loading_ = nullptr;
        if (loadComplete_ || finishAfterLoad_) feed_.finish();
        if (fetchedAfterLoad_) feed_.fetched(*fetchedAfterLoad_);
        fetchedAfterLoad_.reset();
        return false;
    }
    // What was read, not what was asked: a piece at the text's end is
    // shorter, and what a merge appends after it is read next.
    loadedChars_ += static_cast<std::size_t>(std::count_if(piece.begin(), piece.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
    feed_.feed(std::move(piece));
    return true;
}

void ChartsWindow::merged(std::size_t dropFront, std::size_t dropBack, const std::string& bytes) {
    if (loading_) {
        // The reading reaches these bytes too; what was dropped moves the
        // place it reads from (blanks it read already stay read).
        const std::string shown = tk::displayText(bytes);
        const std::size_t added =
            static_cast<std::size_t>(std::count_if(shown.begin(), shown.end(), [](char c) {
                return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            }));
        loadedChars_ -= std::min(dropFront, loadedChars_);
        const std::size_t total = loading_->charCount();
        loadedChars_ = std::min(loadedChars_, total >= added ? total - added : 0);
        (void)dropBack;  // within the clamp above
        return;
    }
    // As the box holds them, so that the charts read what a fresh reading
    // of the box would.
    feed_.feed(tk::displayText(bytes));
}

void ChartsWindow::fetched(std::optional<std::int64_t> until) {
    if (loading_) {
        fetchedAfterLoad_ = until;
    } else {
        feed_.fetched(until);
    }
}

void ChartsWindow::runFinished() {
    if (loading_) {
        finishAfterLoad_ = true;
    } else {
        feed_.finish();
    }
    fetched(std::nullopt);
}

bool ChartsWindow::current() const {
    return !loading_ && feed_.idle() && drawnVersion_ == feed_.version();
}

bool ChartsWindow::onTick() {
    if (feed_.version() != drawnVersion_) refresh();
    return true;
}

void ChartsWindow::localidadeChanged() {
    if (!filling_) refresh();
}

void ChartsWindow::viewToggled() {
    updateSensitivity();
    refresh();
}

void ChartsWindow::filtroChanged() {
    refresh();
}

void ChartsWindow::updateSensitivity() {
    const bool rose = rosaButton.get_active();
    filtroLabel.set_sensitive(rose);
    filtro.set_sensitive(rose);
}

chart::View ChartsWindow::chosenView() const {
    if (climatologiaButton.get_active()) return chart::View::Climatology;
    if (rosaButton.get_active()) return chart::View::Rose;
    return chart::View::Series;
}

void ChartsWindow::refresh() {
    const chart::View view = chosenView();
    const int f = filtro.get_active_row_number();
    const chart::RoseFilter filter =
        f >= 0 && static_cast<std::size_t>(f) < chart::kRoseFilters.size()
            ? chart::kRoseFilters[static_cast<std::size_t>(f)]
            : chart::RoseFilter::All;
    std::string chosen = localidade.get_active_text();
    const bool verifying = verificacaoButton.get_active();
    ChartFeed::View v;
    ChartFeed::Verification checked;
    // Only the view shown is made: a year's verification is not free.
    const auto take = [&] {
        if (verifying)
            checked = feed_.verification(chosen, period_);
        else
            v = feed_.view(chosen, period_, view, filter);
    };
    take();
    const std::vector<std::string>& names = verifying ? checked.names : v.names;
    // The selector lists the localities with a report, the choice kept.
    std::vector<std::string> listed;
    if (const auto model = localidade.get_model())
        for (const auto& row : model->children()) {
            Glib::ustring name;
            row.get_value(0, name);
            listed.emplace_back(name);
        }
    if (listed != names) {
        const std::vector<std::string> shown = names;
        filling_ = true;
        localidade.remove_all();
        for (const std::string& name : shown) localidade.append(name);
        const auto at = std::find(shown.begin(), shown.end(), chosen);
        if (!shown.empty()) localidade.set_active(at == shown.end() ? 0 : at - shown.begin());
        filling_ = false;
        if (localidade.get_active_text() != chosen) {
            chosen = localidade.get_active_text();
            take();
        }
    }
    const auto accessible = area.get_accessible();
    if (verifying) {
        // Until the feed has made this locality's verification, the last
        // one made stays if it is this locality's; else a sentence says it
        // is being made, rather than another aerodrome's chart.
        if (checked.ready || checked.chart.locality == chosen) {
            verification_ = std::move(checked.chart);
        } else {
            verification_ = {};
            verification_.locality = chosen;
            verification_.sentence = "Verificando os TAFs de " + chosen + "…";
        }
        drawnVersion_ = checked.version;
        accessible->set_name("Gráfico: verificação de " + verification_.locality);
        accessible->set_description(chart::verificationDescription(verification_));
    } else {
        scene_ = std::move(v.scene);
        drawnVersion_ = v.version;
        accessible->set_name(chart::accessibleName(scene_));
        accessible->set_description(chart::description(scene_));
    }
    pictureStale_ = true;
    area.queue_draw();
}

chart::Theme ChartsWindow::theme() {
    chart::Theme t;
    const auto style = area.get_style_context();
    const Gdk::RGBA fg = style->get_color(style->get_state());
    Gdk::RGBA bg;
    if (!style->lookup_color("theme_base_color", bg)) bg.set_rgba(1, 1, 1);
    t.foreground = {fg.get_red(), fg.get_green(), fg.get_blue()};
    t.background = {bg.get_red(), bg.get_green(), bg.get_blue()};
    const auto mix = [](double a, double b) { return a * 0.8 + b * 0.2; };
    t.grid = {mix(t.background.r, t.foreground.r), mix(t.background.g, t.foreground.g),
              mix(t.background.b, t.foreground.b)};
    // The desktop's text size and scaling: points at the screen's resolution.
    const Pango::FontDescription font = area.get_pango_context()->get_font_description();
    double resolution = 96;
    if (const auto screen = area.get_screen(); screen && screen->get_resolution() > 0)
        resolution = screen->get_resolution();
    const double size = static_cast<double>(font.get_size()) / PANGO_SCALE;
    if (size > 0) t.fontSize = font.get_size_is_absolute() ? size : size * resolution / 72;
    if (!font.get_family().empty()) t.fontFamily = font.get_family();
    return t;
}

void ChartsWindow::paint(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height,
                         const chart::Theme& theme) const {
    if (verificacaoButton.get_active())
        chart::drawVerification(cr, width, height, verification_, theme);
    else
        chart::draw(cr, width, height, scene_, theme);
}

bool ChartsWindow::onDraw(const Cairo::RefPtr<Cairo::Context>& cr) {
    const int w = std::max(1, area.get_allocated_width());
    const int h = std::max(1, area.get_allocated_height());
    const int scale = std::max(1, area.get_scale_factor());
    if (pictureStale_ || !picture_ || picture_->get_width() != w * scale ||
        picture_->get_height() != h * scale) {
        picture_ = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, w * scale, h * scale);
        cairo_surface_set_device_scale(picture_->cobj(), scale, scale);
        paint(Cairo::Context::create(picture_), w, h, theme());
        pictureStale_ = false;
    }
    cr->set_source(picture_, 0, 0);
    cr->paint();
    return true;
}

bool ChartsWindow::onQueryTooltip(int x, int y, bool, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
    if (verificacaoButton.get_active() || !scene_.sentence.empty()) return false;
    const double w = area.get_allocated_width(), h = area.get_allocated_height();
    if (scene_.view == chart::View::Climatology) {
        const auto cell = chart::cellAt(chart::climatologyLayout(w, h, theme()), x, y);
        if (!cell) return false;
        tooltip->set_text(chart::cellText(scene_.grid, cell->first, cell->second));
        return true;
    }
    if (scene_.view == chart::View::Rose) return false;
    const chart::SeriesLayout l = chart::seriesLayout(w, h, theme(), scene_);
    const chart::HourlySeries& s = scene_.series;
    if (x < l.strip.x || x >= l.strip.x + l.strip.width || y < l.temperature.y ||
        y > l.strip.y + l.strip.height)
        return false;
    const auto i = static_cast<std::size_t>(
        std::clamp((x - l.strip.x) / l.strip.width * static_cast<double>(s.period.hours), 0.0,
                   static_cast<double>(s.period.hours - 1)));
    const std::int64_t hour = s.period.first + static_cast<std::int64_t>(i);
    std::string text = chart::hourText(hour) + " UTC: " + chart::categoryName(s.category[i]);
    // The hour's report nearest the pointer.
    const double minute =
        static_cast<double>(s.period.first * 60) +
        (x - l.strip.x) / l.strip.width * 60.0 * static_cast<double>(s.period.hours);
    const chart::Report* nearest = nullptr;
    const auto from =
        std::lower_bound(s.points.begin(), s.points.end(), hour * 60,
                         [](const chart::Report& r, std::int64_t m) { return r.minute < m; });
    for (auto at = from; at != s.points.end() && at->minute < (hour + 1) * 60; ++at)
        if (!nearest || std::abs(static_cast<double>(at->minute) - minute) <
                            std::abs(static_cast<double>(nearest->minute) - minute))
            nearest = &*at;
    if (nearest) {
        char when[16];
        std::snprintf(when, sizeof when, "%02d:%02d",
                      static_cast<int>((nearest->minute / 60) % 24 + 24) % 24,
                      static_cast<int>(nearest->minute % 60 + 60) % 60);
        text += std::string("; informe das ") + when + ": temperatura " +
                valueText(nearest->temperature, "°C") + ", orvalho " +
                valueText(nearest->dewPoint, "°C") + "; QNH " + valueText(nearest->qnh, "hPa") +
                "; vento " +
                (nearest->variable                ? std::string("VRB ")
                 : std::isnan(nearest->direction) ? std::string()
                                                  : chart::decimalText(nearest->direction) + "° ") +
                valueText(nearest->wind, "kt");
        if (!std::isnan(nearest->gust)) text += ", rajada " + valueText(nearest->gust, "kt");
    }
    tooltip->set_text(text);
    return true;
}

void ChartsWindow::salvarImagemClick() {
    imageDialog.setFilter(charts::kImageFilter);
    // The view's own name, in the folder of the image saved last.
    const std::string last = imageDialog.fileName();
    const std::string folder = Glib::path_get_dirname(last);
    imageDialog.setFileName(folder == "." && !Glib::path_is_absolute(last)
                                ? imageFileName()
                                : Glib::build_filename(folder, imageFileName()));
    std::optional<chart::ImageFormat> format;
    // A name of no image format is refused, and the dialog asks again with it.
    while (!format) {
        if (!imageDialog.execute(this)) return;
        format = chart::imageFormatOf(imageDialog.fileName());
        if (!format)
            tk::messageDialog(this, "Ops!", chart::unknownImageFormat(imageDialog.fileName()),
                              tk::MessageKind::Error);
    }
    const std::string path = imageDialog.fileName();
    const int w = std::max(1, area.get_allocated_width());
    const int h = std::max(1, area.get_allocated_height());
    try {
        solmara::OutputFile out(path, solmara::OutputFile::Patience::Brief);
        const chart::Theme t = theme();
        out.write(chart::renderImage(
            *format, w, h, [&](const Cairo::RefPtr<Cairo::Context>& cr, double pw, double ph) {
                paint(cr, pw, ph, t);
            }));
        out.commit();
    } catch (const solmara::RunError& e) {
        tk::reportError(e.what());
    }
}
