#pragma once
// The dialogs of the program: messages, the save-file dialog and the report
// of an unhandled error, all through one answerer that tests can replace.

#include <gtkmm.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tk {

// The program file's name without extension: the caption of the report of an
// unhandled error.
inline constexpr std::string_view kProgramName = "consulta-solmara";

// ---------------------------------------------------------------------------
// Dialogs. Every dialog goes through one answerer: by default the real
// dialogs on the screen; tests put in their own to answer without a person.

enum class MessageKind { Information, Warning, Error };
enum class ReportAnswer { Ok, Cancel };

// What a save-file dialog is asked to show.
struct SaveRequest {
    std::string title;
    // (shown name, pattern) pairs, in order.
    std::vector<std::pair<std::string, std::string>> filters;
    // The proposed file: a bare name stands for that name in the working
    // folder, anything else is the path of the file proposed.
    std::string fileName;
};

class DialogAnswerer {
  public:
    virtual ~DialogAnswerer() = default;
    // A modal message with a single OK button; returns when dismissed.
    virtual void message(Gtk::Window* parent, const std::string& caption, const std::string& text,
                         MessageKind kind) = 0;
    // The chosen path, or nothing when the user cancelled.
    virtual std::optional<std::string> saveFile(Gtk::Window* parent,
                                                const SaveRequest& request) = 0;
    // The report of an unhandled error: OK goes on, Cancel ends the program.
    virtual ReportAnswer errorReport(const std::string& caption, const std::string& text) = 0;
};

// Puts `answerer` in charge of every dialog from now on; nullptr brings back
// the real dialogs. The answerer must outlive its use.
void setDialogAnswerer(DialogAnswerer* answerer);

// The real dialogs on the screen, whichever answerer is in charge.
DialogAnswerer& screenDialogs();

// Modal message dialog with a single OK button.
void messageDialog(Gtk::Window* parent, const std::string& caption, const std::string& text,
                   MessageKind kind);

// The save-file dialog of a window. It keeps its file name: the file chosen
// last is proposed the next time. It never asks before overwriting.
class SaveDialog {
  public:
    explicit SaveDialog(std::string fileName) : fileName_(std::move(fileName)) {}

    // "Name|pattern" pairs joined by "|": "Arquivos TXT (*.txt)|*.txt".
    void setFilter(std::string_view filter);
    const std::string& fileName() const { return fileName_; }

    // Shows the dialog modally. True when the user confirmed a file, which is
    // then fileName().
    bool execute(Gtk::Window* parent);

  private:
    std::string fileName_;
    std::vector<std::pair<std::string, std::string>> filters_;
};

// ---------------------------------------------------------------------------
// The report of an unhandled error.

// "<message>." (the full stop only when missing), an empty line, "Press OK
// to ignore and risk data corruption.", a line break, "Press Cancel to kill
// the program.".
std::string errorReportText(std::string_view message);

// Shows the report for `message`. Returns when the user chose OK; on Cancel
// the program ends at once with exit status 0.
void reportError(std::string_view message);

}  // namespace tk
