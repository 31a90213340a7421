#include "ui/memo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

#include "query/errors.h"
#include "query/output_file.h"
#include "ui/textbytes.h"

namespace tk {

Memo::Memo(ScrollBars bars) {
    scroller_.set_policy(bars == ScrollBars::Both ? Gtk::POLICY_AUTOMATIC : Gtk::POLICY_NEVER,
                         Gtk::POLICY_AUTOMATIC);
    scroller_.set_shadow_type(Gtk::SHADOW_IN);
    view_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    view_.set_accepts_tab(false);
    view_.set_left_margin(2);
    view_.set_right_margin(2);
    scroller_.add(view_);
    view_.signal_key_press_event().connect(sigc::mem_fun(*this, &Memo::onKeyPress), false);
    // GTK lays a long text out a piece at a time, after the text changed,
    // and the range grows with it; the end follows. GTK also moves the
    // position itself while it lays out (it keeps the top line in place, and
    // a range that shrinks when a line goes clamps it), so a change of the
    // position says nothing of the user: only what the user does with the
    // mouse or the keys (the wheel, the scroll bar, a click in the text, the
    // cursor keys) stops following.
    const auto v = scroller_.get_vadjustment();
    v->signal_changed().connect([this, v] {
        const bool past = v->get_upper() > kDrawableHeight;
        if (past && !pastDrawable_) {
            pastDrawable_ = true;
            followEnd_ = false;
            v->set_value(kDrawableHeight - v->get_page_size());
            tooTall_.emit();
        }
        pastDrawable_ = past;
        if (followEnd_) showEnd();
    });
    // Back at the end, by whatever means (the wheel, the bar, Ctrl+End, an
    // animated scroll arriving there), the box follows it again.
    v->signal_value_changed().connect([this, v] {
        if (!pastDrawable_ && v->get_value() >= v->get_upper() - v->get_page_size() - 1)
            followEnd_ = true;
    });
    // Upwards leaves the end; downwards at the end, where the position does
    // not change, keeps following it.
    scroller_.signal_scroll_event().connect(
        [this](GdkEventScroll* event) {
            double dx = 0, dy = 0;
            const bool up =
                event->direction == GDK_SCROLL_UP ||
                (event->direction == GDK_SCROLL_SMOOTH &&
                 gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(event), &dx, &dy) &&
                 dy < 0);
            if (up) followEnd_ = false;
            return false;
        },
        false);
    if (Gtk::Scrollbar* bar = scroller_.get_vscrollbar()) {
        bar->signal_change_value().connect(
            [this, v](Gtk::ScrollType, double value) {
                followEnd_ = value >= v->get_upper() - v->get_page_size() - 1;
                return false;
            },
            false);
    }
    view_.signal_button_press_event().connect(
        [this](GdkEventButton*) {
            followEnd_ = false;
            return false;
        },
        false);
    // A key binding signal that gtkmm does not wrap.
    g_signal_connect(view_.gobj(), "move-cursor",
                     G_CALLBACK(+[](GtkTextView*, GtkMovementStep, gint, gboolean, gpointer memo) {
                         static_cast<Memo*>(memo)->followEnd_ = false;
                     }),
                     this);
}

void Memo::showEnd() {
    const auto v = scroller_.get_vadjustment();
    const auto h = scroller_.get_hadjustment();
    v->set_value(v->get_upper() - v->get_page_size());
    h->set_value(h->get_lower());
}

std::string Memo::text() const {
    return view_.get_buffer()->get_text(true).raw();
}

void Memo::setText(std::string_view bytes) {
    view_.get_buffer()->set_text(displayText(bytes));
}

void Memo::appendLine(std::string_view line) {
    auto buffer = view_.get_buffer();
    std::string tail;
    Gtk::TextIter end = buffer->end();
    if (end.get_offset() > 0) {
        Gtk::TextIter last = end;
        last.backward_char();
        const gunichar c = last.get_char();
        if (c != '\n' && c != '\r') tail += '\n';
    }
    tail += displayText(line);
    tail += '\n';
    buffer->insert(end, tail);
}

void Memo::replaceEnds(std::size_t front, std::size_t back, std::string_view bytes) {
    auto buffer = view_.get_buffer();
    const auto chars = static_cast<std::size_t>(buffer->get_char_count());
    front = std::min(front, chars);
    back = std::min(back, chars - front);
    if (front > 0)
        buffer->erase(buffer->begin(), buffer->get_iter_at_offset(static_cast<int>(front)));
    if (back > 0) {
        const auto left = static_cast<int>(chars - front - back);
        buffer->erase(buffer->get_iter_at_offset(left), buffer->end());
    }
    if (!bytes.empty()) buffer->insert(buffer->end(), displayText(bytes));
}

void Memo::setEditable(bool editable) {
    view_.set_editable(editable);
    view_.set_cursor_visible(editable);
}

void Memo::saveToFile(const std::string& path) const {
    // The command line's -o follows the same rule: a regular file is replaced
    // only once the whole text is on disk, a device or FIFO is written into.
    solmara::OutputFile out(path, solmara::OutputFile::Patience::Brief);
    forEachPiece([&out](std::string_view piece) { out.write(piece); });
    out.commit();
}

void Memo::forEachPiece(const std::function<void(std::string_view piece)>& take) const {
    // As text() would give it whole: the result may be hundreds of MB, and a
    // copy of it (two, through Glib::ustring) would cost as much again.
    // Pieces end on characters, so their bytes joined are text()'s.
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(const_cast<GtkTextView*>(view_.gobj()));
    GtkTextIter at, to;
    gtk_text_buffer_get_start_iter(buffer, &at);
    while (!gtk_text_iter_is_end(&at)) {
        to = at;
        gtk_text_iter_forward_chars(&to, kSavePieceChars);
        const std::unique_ptr<gchar, decltype(&g_free)> piece(
            gtk_text_buffer_get_text(buffer, &at, &to, TRUE), &g_free);
        take(piece.get());
        at = to;
    }
}

std::string Memo::piece(std::size_t from, std::size_t chars) const {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(const_cast<GtkTextView*>(view_.gobj()));
    const auto count = static_cast<std::size_t>(gtk_text_buffer_get_char_count(buffer));
    if (from >= count || chars == 0) return {};
    GtkTextIter at, to;
    gtk_text_buffer_get_iter_at_offset(buffer, &at, static_cast<gint>(from));
    gtk_text_buffer_get_iter_at_offset(buffer, &to,
                                       static_cast<gint>(std::min(count, from + chars)));
    const std::unique_ptr<gchar, decltype(&g_free)> text(
        gtk_text_buffer_get_text(buffer, &at, &to, TRUE), &g_free);
    return text.get();
}

std::size_t Memo::charCount() const {
    return static_cast<std::size_t>(view_.get_buffer()->get_char_count());
}

void Memo::loadFromFile(const std::string& path) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer with the
    // window frozen; reading a regular file blocks as usual either way.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        throw solmara::RunError(solmara::unableToOpen(path));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    auto buffer = view_.get_buffer();
    std::string piece(kReadPiece, '\0');
    std::size_t held = 0;  // the last piece's end, carried to the front: see completePrefix
    bool replaced = false;
    for (;;) {
        const ssize_t n = ::read(fd, piece.data() + held, piece.size() - held);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (replaced) buffer->set_text("");
            throw solmara::RunError(solmara::unableToOpen(path));
        }
        if (!replaced) {
            buffer->set_text("");
            replaced = true;
        }
        const std::string_view bytes(piece.data(), held + static_cast<std::size_t>(n));
        const std::size_t complete = n == 0 ? bytes.size() : completePrefix(bytes);
        const std::string shown = displayText(bytes.substr(0, complete));
        buffer->insert(buffer->end(), shown.data(), shown.data() + shown.size());
        if (n == 0) return;
        held = bytes.size() - complete;
        std::memmove(piece.data(), piece.data() + complete, held);
    }
}

void Memo::setCaret(std::size_t position) {
    auto buffer = view_.get_buffer();
    const auto chars = static_cast<std::size_t>(buffer->get_char_count());
    const int offset = static_cast<int>(position < chars ? position : chars);
    buffer->place_cursor(buffer->get_iter_at_offset(offset));
    if (pastDrawable_) return;  // its end would be painted black
    if (position >= chars) {
        followEnd_ = true;
        showEnd();
        return;
    }
    followEnd_ = false;
    view_.scroll_to(buffer->get_insert(), 0.0, 0.0, 1.0);
}

void Memo::appended() {
    if (followEnd_) setCaret(std::numeric_limits<std::size_t>::max());
}

bool Memo::onKeyPress(GdkEventKey* event) {
    if (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) return false;
    char32_t key = 0;
    if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter ||
        event->keyval == GDK_KEY_ISO_Enter) {
        key = U'\r';
    } else {
        key = gdk_keyval_to_unicode(event->keyval);
    }
    if (key == 0) return false;
    const char32_t typed = key;
    keyPress_.emit(key);
    if (key == typed) return false;
    if (key != 0 && view_.get_editable()) {
        view_.get_buffer()->insert_interactive_at_cursor(Glib::ustring(1, key));
    }
    return true;
}

}  // namespace tk
