#pragma once
// A framed column of check boxes.

#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

namespace tk {

// A framed single column of check boxes. Items are fixed at construction.
class CheckGroup {
  public:
    CheckGroup(const std::string& caption, const std::vector<std::string>& items);

    Gtk::Widget& widget() { return frame_; }

    int count() const { return static_cast<int>(items_.size()); }
    // Throws std::out_of_range outside 0 .. count() - 1.
    bool checked(int index) const;
    // Raises no item-click.
    void setChecked(int index, bool on);

    // After each toggle by the user, on or off, with the item's index.
    sigc::signal<void(int)>& signalItemClick() { return itemClick_; }

  private:
    Gtk::CheckButton& item(int index) const;

    Gtk::Frame frame_;
    Gtk::Box column_;
    std::vector<std::unique_ptr<Gtk::CheckButton>> items_;
    sigc::signal<void(int)> itemClick_;
    bool quiet_ = false;
};

}  // namespace tk
