#pragma once
// The program's thin layer over gtkmm: what the two windows need of their
// toolkit, operation by operation, and nothing else. The windows build their
// layouts from gtkmm widgets directly; everything with a rule of its own
// (text boxes, check groups, date pickers, hour boxes, the dialogs, the modal
// show and the report of an unhandled error) lives here.

#include <gtkmm.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

// ---------------------------------------------------------------------------
// Windows and the application.

// Shows `window` modally over `parent`, centred on the screen, and returns
// when it has been closed (hidden). Closing it only ends the modal show.
void showModal(Gtk::Window& window, Gtk::Window& parent);

// The toolkit of one process: starts GTK, registers the embedded pictures,
// installs the program's styles and the report of an unhandled error as the
// last net for exceptions that leave a signal handler.
class Application {
  public:
    Application();
    // Shows `mainWindow` and runs the event loop until it is closed. Always 0.
    int run(Gtk::Window& mainWindow);

  private:
    Glib::RefPtr<Gtk::Application> app_;
};

// A picture embedded in the program, by its resource name ("icon.png").
Glib::RefPtr<Gdk::Pixbuf> picture(const std::string& name);

// Style classes that the program's stylesheet defines.
inline constexpr const char* kStyleWindow = "solmara";   // every window of the program
inline constexpr const char* kStyleHeading = "heading";  // bold Sans, 13 px
inline constexpr const char* kStyleSans13 = "sans13";    // Sans, 13 px

// Puts `child` at (left, top) of `container`, at `width` × `height` pixels;
// -1 leaves that dimension to the widget.
void place(Gtk::Layout& container, Gtk::Widget& child, int left, int top, int width = -1,
           int height = -1);

// The name that screen readers and AT-SPI tools give the widget.
void setAccessibleName(Gtk::Widget& widget, const std::string& name);

// ---------------------------------------------------------------------------
// Controls.

// Multi-line text box. Its text is bytes: what GTK cannot show as UTF-8 is
// shown as ISO-8859-1 characters (see displayText), and a lone carriage
// return shows as a line break. Lines wrap at the box's width.
class Memo {
  public:
    enum class ScrollBars { Vertical, Both };
    explicit Memo(ScrollBars bars);
    Memo(const Memo&) = delete;
    Memo& operator=(const Memo&) = delete;

    Gtk::Widget& widget() { return scroller_; }
    Gtk::TextView& view() { return view_; }

    // The whole text, UTF-8, no line break added.
    std::string text() const;
    void setText(std::string_view bytes);
    // The line and a line feed at the end, preceded by a line feed unless the
    // text is empty or ends with a line end.
    void appendLine(std::string_view line);
    // See tk::lineCount.
    std::size_t lineCount() const;
    // Removes `front` characters at the start and `back` at the end (fewer
    // when the text is shorter), then appends `bytes`: the cost is that of
    // the change, not of the whole text. The removed characters are meant to
    // be single bytes (blanks and line ends).
    void replaceEnds(std::size_t front, std::size_t back, std::string_view bytes);
    // Whether the user may edit the text.
    void setEditable(bool editable);
    // Writes exactly text() to `path` by the rule of solmara::OutputFile: a
    // regular file is replaced only once the whole text is on disk (through a
    // link, the file it leads to), a device or FIFO is written into, a
    // read-only file or a folder is refused. Throws solmara::RunError (a
    // std::runtime_error) with "Unable to create file \"<path>\"" or "Stream
    // write error".
    void saveToFile(const std::string& path) const;
    // Caret to a character position (past the end: the end); the caret's line
    // is then scrolled to the bottom edge, fully left. At the end, the box
    // stays at its end while GTK goes on laying out the text, until the user
    // scrolls elsewhere: the end is set directly, never by an animated
    // scroll whose target the layout would leave behind.
    void setCaret(std::size_t position);

    // Each typed character: the handler may replace it; 0 drops the key press.
    sigc::signal<void(char32_t&)>& signalKeyPress() { return keyPress_; }

    // GTK paints a text view through cairo, whose coordinates end at 2^23
    // pixels: whatever is laid out lower than that is painted black.
    static constexpr double kDrawableHeight = 8388608.0;
    // Once each time the laid-out text grows past kDrawableHeight. The box
    // then stops following its end and shows the lowest part it can paint.
    sigc::signal<void()>& signalTooTall() { return tooTall_; }

  private:
    bool onKeyPress(GdkEventKey* event);
    void showEnd();

    Gtk::ScrolledWindow scroller_;
    Gtk::TextView view_;
    sigc::signal<void(char32_t&)> keyPress_;
    bool followEnd_ = false;     // keep the end in view as the layout grows
    bool scrolling_ = false;     // the value is being set by showEnd()
    bool pastDrawable_ = false;  // the text is taller than kDrawableHeight
    sigc::signal<void()> tooTall_;
};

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

// A calendar date.
struct Date {
    int year = 0;
    int month = 0;  // 1 .. 12
    int day = 0;    // 1 .. 31
    friend bool operator==(const Date&, const Date&) = default;
};

// Today's local date.
Date today();

// Read-only date field ("dd-mm-yyyy") with a calendar button at its right.
// The calendar opens with the keyboard on the field's day; the arrows move
// the selected day a day or a week, across months; double-click, Enter or
// Space takes the selected day, Escape or leaving the calendar closes it
// unchanged.
class DatePicker {
  public:
    DatePicker();

    Gtk::Widget& widget() { return box_; }
    Gtk::Entry& field() { return field_; }
    Gtk::Button& button() { return button_; }
    Gtk::Calendar& calendar() { return calendar_; }

    // The shown date; today's when the field is empty or unreadable.
    Date date() const;
    void setDate(Date d);

  private:
    void openCalendar();
    void takeSelectedDay();
    // Arrows move the selected day, Enter and Space take it.
    bool onCalendarKey(GdkEventKey* event);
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
