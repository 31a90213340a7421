#include "ui/check_group.h"

#include <stdexcept>

namespace tk {

CheckGroup::CheckGroup(const std::string& caption, const std::vector<std::string>& items)
    : frame_(caption), column_(Gtk::ORIENTATION_VERTICAL) {
    frame_.get_style_context()->add_class("group");
    column_.set_homogeneous(true);
    column_.set_border_width(6);
    frame_.add(column_);
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto& box = *items_.emplace_back(std::make_unique<Gtk::CheckButton>(items[i]));
        column_.pack_start(box, Gtk::PACK_EXPAND_WIDGET);
        box.signal_toggled().connect([this, i] {
            if (!quiet_) itemClick_.emit(static_cast<int>(i));
        });
    }
}

Gtk::CheckButton& CheckGroup::item(int index) const {
    if (index < 0 || index >= count()) {
        throw std::out_of_range("List index (" + std::to_string(index) + ") out of bounds");
    }
    return *items_[static_cast<std::size_t>(index)];
}

bool CheckGroup::checked(int index) const {
    return item(index).get_active();
}

void CheckGroup::setChecked(int index, bool on) {
    Gtk::CheckButton& box = item(index);
    quiet_ = true;
    box.set_active(on);
    quiet_ = false;
}

}  // namespace tk
