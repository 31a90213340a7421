#pragma once
// Lines of a text box's text, as the window tests count them.

#include <cstddef>
#include <string_view>

namespace testing_support {

// Lines of a text as a text box counts them: a line feed, a carriage return,
// or a pair of the two in either order ("\r\n" or "\n\r") ends one line. The
// count is the line ends, plus one when the text is not empty and its last
// byte is not a line end. An empty text has 0 lines. Counted in bytes.
inline std::size_t lineCount(std::string_view text) {
    const auto isLineEnd = [](char c) { return c == '\n' || c == '\r'; };
    std::size_t ends = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isLineEnd(text[i])) continue;
        ++ends;
        if (i + 1 < text.size() && isLineEnd(text[i + 1]) && text[i + 1] != text[i]) ++i;
    }
    return ends + (text.empty() || isLineEnd(text.back()) ? 0 : 1);
}

}  // namespace testing_support
