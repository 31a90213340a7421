#pragma once
// Byte rules of the window's multi-line text boxes, kept apart from GTK so
// that they can be checked on their own.

#include <cstddef>
#include <string>
#include <string_view>

namespace tk {

// True when the text is empty or its last byte is a line feed or a carriage
// return, so an appended line needs no line feed before it.
bool endsWithLineEnd(std::string_view text);

// The text as a GTK text buffer can hold it (valid UTF-8 without NUL):
// every well-formed UTF-8 sequence is kept as it is; every byte that is not
// part of one stands for its ISO-8859-1 character and becomes that
// character's UTF-8 form (0xE9 -> "é"), so nothing is dropped. A NUL byte,
// which GTK cannot hold, becomes U+2400 SYMBOL FOR NULL. Valid UTF-8 without
// NUL comes back unchanged, byte for byte.
std::string displayText(std::string_view bytes);

// How much of `bytes`, the start of a longer text shown a piece at a time,
// displayText and a GTK text buffer take exactly as they would within the
// whole text: all of it but a last carriage return (a line feed after it
// makes one line end with it, which the buffer sees only when the two
// arrive together), or else but a last UTF-8 sequence that the bytes to
// come may complete (a lead byte followed by fewer continuation bytes than
// it needs, each in its allowed range). Counted in bytes; at most 3 short of
// bytes.size(). The last piece of a text is shown whole.
std::size_t completePrefix(std::string_view bytes);

}  // namespace tk
