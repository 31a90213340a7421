#pragma once
// The multi-line text box.

#include <gtkmm.h>

#include <functional>

#include <cstddef>
#include <string>
#include <string_view>

namespace tk {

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
    // The text, as text() gives it, in pieces of kSavePieceChars characters
    // (at most four bytes each), never a copy of it whole; Save writes them.
    void forEachPiece(const std::function<void(std::string_view piece)>& take) const;
    static constexpr int kSavePieceChars = 1 << 20;
    // The text from character `from` on, at most `chars` characters of it,
    // as text() has them; empty at or past the end. For a reader that takes
    // the text a piece per main-loop turn.
    std::string piece(std::size_t from, std::size_t chars) const;
    // The characters of the text, as piece() counts them.
    std::size_t charCount() const;
    // Replaces the text with the bytes of the regular file at `path` (through
    // links), shown as setText shows them, so a file saveToFile wrote comes
    // back byte for byte. Read kReadPiece bytes at a time: besides the text
    // it holds one piece. Throws solmara::RunError with "Unable to open file
    // \"<path>\"" when `path` names no regular file (a FIFO is never waited
    // on) or it cannot be read; the text stays as it was when none of the
    // file could be read, and is emptied when reading fails after it began.
    void loadFromFile(const std::string& path);
    static constexpr std::size_t kReadPiece = std::size_t{1} << 20;
    // Caret to a character position (past the end: the end); the caret's line
    // is then scrolled to the bottom edge, fully left. At the end, the box
    // stays at its end while GTK goes on laying out the text, until the user
    // scrolls elsewhere (the wheel upwards, the scroll bar, a click, the
    // cursor keys): the end is set directly, never by an animated scroll
    // whose target the layout would leave behind, and set again each time
    // GTK's layout of the new text changes the range. Once the view is back
    // at the end, by the user's hand, it follows the end again.
    void setCaret(std::size_t position);
    // Text was appended: the caret and the view go to the end while the box
    // follows it, and stay where the user left them otherwise.
    void appended();
    // Whether the view keeps to the end as the text grows.
    bool followsEnd() const { return followEnd_; }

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
    bool pastDrawable_ = false;  // the text is taller than kDrawableHeight
    sigc::signal<void()> tooTall_;
};

}  // namespace tk
