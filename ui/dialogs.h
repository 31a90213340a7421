#pragma once
// The dialogs of the program: messages, the open- and save-file dialogs and
// the report of an unhandled error, all through one answerer that tests can
// replace.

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

// What an open- or save-file dialog is asked to show.
struct FileRequest {
    std::string title;
    // (shown name, pattern) pairs, in order.
    std::vector<std::pair<std::string, std::string>> filters;
    // The proposed file: a bare name stands for that name in the working
    // folder, anything else is the path of the file proposed. Empty: none,
    // the dialog opens on the working folder.
    std::string fileName;
    // The filter shown first: an index into `filters`.
    std::size_t filter = 0;
};

// A file chosen to save, and the filter (file type) chosen with it: an index
// into the request's filters.
struct ChosenFile {
    std::string path;
    std::size_t filter = 0;
};

class DialogAnswerer {
  public:
    virtual ~DialogAnswerer() = default;
    // A modal message with a single OK button; returns when dismissed.
    virtual void message(Gtk::Window* parent, const std::string& caption, const std::string& text,
                         MessageKind kind) = 0;
    // The chosen path, or nothing when the user cancelled. The file to open
    // exists when chosen; the file to save may not.
    virtual std::optional<std::string> openFile(Gtk::Window* parent,
                                                const FileRequest& request) = 0;
    virtual std::optional<ChosenFile> saveFile(Gtk::Window* parent, const FileRequest& request) = 0;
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

// What the open- and save-file dialogs of a window share. Each keeps its
// file name: the file chosen last is proposed the next time.
class FileDialog {
  public:
    // "Name|pattern" pairs joined by "|": "Arquivos TXT (*.txt)|*.txt". The
    // filter chosen last is kept while the list stays the same, and is the
    // one shown first.
    void setFilter(std::string_view filter);
    const std::string& fileName() const { return fileName_; }
    // The filter chosen with the last file confirmed: an index into the list
    // setFilter gave; 0 before any.
    std::size_t filterIndex() const { return filterIndex_; }

  protected:
    explicit FileDialog(std::string fileName) : fileName_(std::move(fileName)) {}
    FileRequest request(std::string title) const {
        return {std::move(title), filters_, fileName_, filterIndex_};
    }
    // True when the user confirmed a file, which then becomes fileName().
    bool take(std::optional<std::string> chosen);
    bool take(std::optional<ChosenFile> chosen);

  private:
    std::string fileName_;
    std::vector<std::pair<std::string, std::string>> filters_;
    std::size_t filterIndex_ = 0;
};

// The save-file dialog. It never asks before overwriting.
class SaveDialog : public FileDialog {
  public:
    explicit SaveDialog(std::string fileName) : FileDialog(std::move(fileName)) {}
    // Shows the dialog modally. True when the user confirmed a file, which is
    // then fileName().
    bool execute(Gtk::Window* parent);
};

// The open-file dialog; it first opens on the working folder.
class OpenDialog : public FileDialog {
  public:
    OpenDialog() : FileDialog("") {}
    // Shows the dialog modally. True when the user chose a file, which is
    // then fileName().
    bool execute(Gtk::Window* parent);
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
