#pragma once
// The date picker with its calendar, and the hour box.

#include <gtkmm.h>

#include <optional>
#include <string>
#include <vector>

namespace tk {

// A calendar date.
struct Date {
    int year = 0;
    int month = 0;  // 1 .. 12
    int day = 0;    // 1 .. 31
    friend bool operator==(const Date&, const Date&) = default;
};

// Today's local date.
Date today();

// Date field ("dd-mm-yyyy", typed or chosen) with a calendar button at its
// right, which takes the focus after the field. The calendar opens from the
// button (a click, Space, Enter) and with Alt+Down in the field or on the
// button, on the field's day; the arrows move the selected day a day or a
// week, across months; double-click, Enter or Space takes the selected day,
// Escape or leaving the calendar closes it unchanged.
class DatePicker {
  public:
    DatePicker();

    Gtk::Widget& widget() { return box_; }
    Gtk::Entry& field() { return field_; }
    Gtk::Button& button() { return button_; }
    Gtk::Calendar& calendar() { return calendar_; }

    // The shown date; today's when the field is empty or unreadable.
    Date date() const;
    // The field's text as a day: exactly "DD-MM-AAAA", a day the calendar
    // has (31-02 is none); nothing otherwise.
    std::optional<Date> typedDate() const;
    void setDate(Date d);

  private:
    void openCalendar();
    void takeSelectedDay();
    // Arrows move the selected day, Enter and Space take it.
    bool onCalendarKey(GdkEventKey* event);
    // Alt+Down opens the calendar.
    bool onFieldKey(GdkEventKey* event);
    // Selects `d` in the calendar, showing its month.
    void showDay(Date d);

    Gtk::Box box_;
    Gtk::Entry field_;
    Gtk::Button button_;
    Gtk::Popover popover_;
    Gtk::Calendar calendar_;
};

// Editable drop-down list of texts.
class HourBox {
  public:
    explicit HourBox(std::vector<std::string> items);

    Gtk::ComboBoxText& widget() { return combo_; }

    int count() const { return static_cast<int>(items_.size()); }
    // The selected entry's index; -1 when none is (after typing).
    int itemIndex() const { return combo_.get_active_row_number(); }
    void setItemIndex(int index);
    // Throws std::out_of_range outside 0 .. count() - 1.
    const std::string& item(int index) const;
    // The text of its field, typed or chosen.
    std::string text() const;

  private:
    Gtk::ComboBoxText combo_;
    std::vector<std::string> items_;
};

}  // namespace tk
