#include "ui/dialogs.h"

#include <glib/gi18n.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tk {

namespace {

// GTK's own wording, in the user's language when GTK has it.
const char* gtkText(const char* text) {
    return g_dgettext("gtk30", text);
}

// GTK 3 no longer draws the kind's icon in a message dialog by itself.
void showKindIcon(Gtk::MessageDialog& dialog, const char* iconName) {
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(iconName, Gtk::ICON_SIZE_DIALOG);
    image->show();
    dialog.set_image(*image);
}

// The real dialogs.
class ScreenAnswerer final : public DialogAnswerer {
  public:
    void message(Gtk::Window* parent, const std::string& caption, const std::string& text,
                 MessageKind kind) override {
        const Gtk::MessageType type = kind == MessageKind::Error     ? Gtk::MESSAGE_ERROR
                                      : kind == MessageKind::Warning ? Gtk::MESSAGE_WARNING
                                                                     : Gtk::MESSAGE_INFO;
        std::unique_ptr<Gtk::MessageDialog> dialog =
            parent ? std::make_unique<Gtk::MessageDialog>(*parent, text, false, type,
                                                          Gtk::BUTTONS_OK, true)
                   : std::make_unique<Gtk::MessageDialog>(text, false, type, Gtk::BUTTONS_OK, true);
        dialog->set_title(caption);
        dialog->set_position(Gtk::WIN_POS_CENTER);
        showKindIcon(*dialog, kind == MessageKind::Error     ? "dialog-error"
                              : kind == MessageKind::Warning ? "dialog-warning"
                                                             : "dialog-information");
        dialog->run();
    }

    std::optional<std::string> openFile(Gtk::Window* parent, const FileRequest& request) override {
        const auto chosen =
            choose(parent, request, Gtk::FILE_CHOOSER_ACTION_OPEN, gtkText("_Open"));
        if (!chosen) return std::nullopt;
        return chosen->path;
    }

    std::optional<ChosenFile> saveFile(Gtk::Window* parent, const FileRequest& request) override {
        return choose(parent, request, Gtk::FILE_CHOOSER_ACTION_SAVE, gtkText("_Save"));
    }

    ReportAnswer errorReport(const std::string& caption, const std::string& text) override {
        Gtk::MessageDialog dialog(text, false, Gtk::MESSAGE_ERROR, Gtk::BUTTONS_OK_CANCEL, true);
        dialog.set_title(caption);
        dialog.set_position(Gtk::WIN_POS_CENTER);
        showKindIcon(dialog, "dialog-error");
        // Only an explicit Cancel kills the program: OK has the focus and
        // answers Enter, and Escape or the close button go on as well, which
        // loses nothing.
        dialog.set_default_response(Gtk::RESPONSE_OK);
        return dialog.run() == Gtk::RESPONSE_CANCEL ? ReportAnswer::Cancel : ReportAnswer::Ok;
    }

  private:
    static std::optional<ChosenFile> choose(Gtk::Window* parent, const FileRequest& request,
                                            Gtk::FileChooserAction action, const char* accept) {
        Gtk::FileChooserDialog dialog(request.title, action);
        if (parent) dialog.set_transient_for(*parent);
        dialog.set_modal(true);
        dialog.add_button(gtkText("_Cancel"), Gtk::RESPONSE_CANCEL);
        dialog.add_button(accept, Gtk::RESPONSE_ACCEPT);
        dialog.set_default_response(Gtk::RESPONSE_ACCEPT);
        dialog.set_do_overwrite_confirmation(false);
        std::vector<Glib::RefPtr<Gtk::FileFilter>> filters;
        for (const auto& [name, pattern] : request.filters) {
            auto filter = Gtk::FileFilter::create();
            filter->set_name(name);
            filter->add_pattern(pattern);
            dialog.add_filter(filter);
            filters.push_back(filter);
        }
        if (request.filter < filters.size()) dialog.set_filter(filters[request.filter]);
        if (request.fileName.empty()) {
            dialog.set_current_folder(Glib::get_current_dir());
        } else {
            const std::string proposed =
                Glib::path_is_absolute(request.fileName)
                    ? request.fileName
                    : Glib::build_filename(Glib::get_current_dir(), request.fileName);
            dialog.set_current_folder(Glib::path_get_dirname(proposed));
            // Opening selects the file proposed; saving names it.
            if (action == Gtk::FILE_CHOOSER_ACTION_OPEN) {
                dialog.select_filename(proposed);
            } else {
                dialog.set_current_name(Glib::path_get_basename(proposed));
            }
        }
        if (dialog.run() != Gtk::RESPONSE_ACCEPT) return std::nullopt;
        ChosenFile chosen{dialog.get_filename(), 0};
        const auto shown = dialog.get_filter();
        for (std::size_t i = 0; i < filters.size(); ++i)
            if (filters[i] == shown) chosen.filter = i;
        return chosen;
    }
};

ScreenAnswerer screenAnswerer;
DialogAnswerer* answerer = &screenAnswerer;

}  // namespace

void setDialogAnswerer(DialogAnswerer* a) {
    answerer = a ? a : &screenAnswerer;
}

DialogAnswerer& screenDialogs() {
    return screenAnswerer;
}

void messageDialog(Gtk::Window* parent, const std::string& caption, const std::string& text,
                   MessageKind kind) {
    answerer->message(parent, caption, text, kind);
}

void FileDialog::setFilter(std::string_view filter) {
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t bar = filter.find('|', start);
        parts.emplace_back(filter.substr(start, bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    std::vector<std::pair<std::string, std::string>> filters;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
        filters.emplace_back(parts[i], parts[i + 1]);
    if (filters != filters_) filterIndex_ = 0;
    filters_ = std::move(filters);
}

bool FileDialog::take(std::optional<std::string> chosen) {
    if (!chosen) return false;
    fileName_ = std::move(*chosen);
    return true;
}

bool FileDialog::take(std::optional<ChosenFile> chosen) {
    if (!chosen) return false;
    fileName_ = std::move(chosen->path);
    filterIndex_ = chosen->filter < filters_.size() ? chosen->filter : 0;
    return true;
}

bool SaveDialog::execute(Gtk::Window* parent) {
    return take(answerer->saveFile(parent, request(gtkText("Save File"))));
}

bool OpenDialog::execute(Gtk::Window* parent) {
    return take(answerer->openFile(parent, request(gtkText("Open File"))));
}

std::string errorReportText(std::string_view message) {
    std::string text(message);
    if (text.empty() || text.back() != '.') text += '.';
    text += "\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program.";
    return text;
}

void reportError(std::string_view message) {
    if (answerer->errorReport(std::string(kProgramName), errorReportText(message)) ==
        ReportAnswer::Cancel) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
}

}  // namespace tk
