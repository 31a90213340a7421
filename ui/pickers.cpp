#include "ui/pickers.h"

#include <ctime>

namespace tk {

Date today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

DatePicker::DatePicker() : box_(Gtk::ORIENTATION_HORIZONTAL) {
    field_.set_max_length(10);
    // Sized by the layout, not by its text.
    field_.set_width_chars(1);
    button_.set_image_from_icon_name("pan-down-symbolic", Gtk::ICON_SIZE_MENU);
    button_.set_size_request(23, -1);
    button_.get_style_context()->add_class("picker");
    // Space and Enter on the focused button click it.
    button_.set_can_focus(true);
    box_.pack_start(field_, Gtk::PACK_EXPAND_WIDGET);
    box_.pack_start(button_, Gtk::PACK_SHRINK);

    calendar_.set_display_options(Gtk::CALENDAR_SHOW_HEADING | Gtk::CALENDAR_SHOW_DAY_NAMES);
    popover_.set_relative_to(box_);
    popover_.set_position(Gtk::POS_BOTTOM);
    popover_.add(calendar_);
    calendar_.show();

    button_.signal_clicked().connect(sigc::mem_fun(*this, &DatePicker::openCalendar));
    calendar_.signal_day_selected_double_click().connect(
        sigc::mem_fun(*this, &DatePicker::takeSelectedDay));
    calendar_.signal_key_press_event().connect(sigc::mem_fun(*this, &DatePicker::onCalendarKey),
                                               false);
    for (Gtk::Widget* w : {static_cast<Gtk::Widget*>(&field_), static_cast<Gtk::Widget*>(&button_)})
        w->signal_key_press_event().connect(sigc::mem_fun(*this, &DatePicker::onFieldKey), false);
    setDate(today());
}

bool DatePicker::onFieldKey(GdkEventKey* event) {
    const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
    if (mods != GDK_MOD1_MASK) return false;
    if (event->keyval != GDK_KEY_Down && event->keyval != GDK_KEY_KP_Down) return false;
    openCalendar();
    return true;
}

bool DatePicker::onCalendarKey(GdkEventKey* event) {
    // With Ctrl or Alt the keys stay GTK's: Ctrl with the arrows changes the
    // month or the year and keeps the day.
    if (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) return false;
    const bool rightToLeft = calendar_.get_direction() == Gtk::TEXT_DIR_RTL;
    int days = 0;
    switch (event->keyval) {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
        case GDK_KEY_space:
        case GDK_KEY_KP_Space:
            takeSelectedDay();
            return true;
        case GDK_KEY_Left:
        case GDK_KEY_KP_Left:
            days = rightToLeft ? 1 : -1;
            break;
        case GDK_KEY_Right:
        case GDK_KEY_KP_Right:
            days = rightToLeft ? -1 : 1;
            break;
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up:
            days = -7;
            break;
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down:
            days = 7;
            break;
        default:
            return false;
    }
    // GTK's own arrows move a focus box of their own and leave the selected
    // day where it was; here they move the selected day, across months, and
    // Enter takes the day the user sees selected.
    guint year = 0, month = 0, day = 0;
    calendar_.get_date(year, month, day);
    if (day == 0) return true;
    Glib::Date d(static_cast<Glib::Date::Day>(day), static_cast<Glib::Date::Month>(month + 1),
                 static_cast<Glib::Date::Year>(year));
    if (days < 0) {
        d.subtract_days(-days);
    } else {
        d.add_days(days);
    }
    showDay({d.get_year(), static_cast<int>(d.get_month()), d.get_day()});
    return true;
}

void DatePicker::showDay(Date d) {
    calendar_.select_day(0);  // a day that every month has, while the month changes
    calendar_.select_month(static_cast<guint>(d.month - 1), static_cast<guint>(d.year));
    calendar_.select_day(static_cast<guint>(d.day));
}

std::optional<Date> DatePicker::typedDate() const {
    const std::string text = field_.get_text().raw();
    if (text.size() != 10 || text[2] != '-' || text[5] != '-') return std::nullopt;
    for (const std::size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    const int d = std::stoi(text.substr(0, 2)), m = std::stoi(text.substr(3, 2)),
              y = std::stoi(text.substr(6, 4));
    if (y < 1 || !Glib::Date::valid_dmy(d, static_cast<Glib::Date::Month>(m), y))
        return std::nullopt;
    return Date{y, m, d};
}

Date DatePicker::date() const {
    return typedDate().value_or(today());
}

void DatePicker::setDate(Date d) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", d.day, d.month, d.year);
    field_.set_text(text);
}

void DatePicker::openCalendar() {
    showDay(date());
    popover_.popup();
    calendar_.grab_focus();
}

void DatePicker::takeSelectedDay() {
    guint year = 0, month = 0, day = 0;
    calendar_.get_date(year, month, day);
    if (day != 0)
        setDate({static_cast<int>(year), static_cast<int>(month) + 1, static_cast<int>(day)});
    popover_.popdown();
}

// ---------------------------------------------------------------------------

HourBox::HourBox(std::vector<std::string> items) : combo_(true), items_(std::move(items)) {
    for (const auto& text : items_) combo_.append(text);
    if (auto* entry = combo_.get_entry()) {
        entry->set_width_chars(2);
        entry->set_max_width_chars(2);
    }
}

void HourBox::setItemIndex(int index) {
    combo_.set_active(index);
}

std::string HourBox::text() const {
    return combo_.get_entry_text();
}

const std::string& HourBox::item(int index) const {
    if (index < 0 || index >= count()) {
        throw std::out_of_range("List index (" + std::to_string(index) + ") out of bounds");
    }
    return items_[static_cast<std::size_t>(index)];
}

}  // namespace tk
