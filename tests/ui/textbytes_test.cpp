#include "ui/textbytes.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/line_count.h"

namespace {

TEST(LineCount, EveryLineEndFormCountsOnce) {
    const struct {
        std::string text;
        std::size_t lines;
    } cases[] = {
        {"", 0},      {"a", 1},         {"a\n", 1},   {"a\r", 1},      {"a\r\n", 1},
        {"a\n\r", 1}, {"a\n\n", 2},     {"a\r\r", 2}, {"\r\n\r\n", 2}, {"\n\r\n", 2},
        {"a\nb", 2},  {"a\rb\r\nc", 3}, {"\n", 1},    {"a\r\n\rb", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(testing_support::lineCount(c.text), c.lines) << "text: \"" << c.text << "\"";
    }
}

TEST(DisplayText, KeepsUtf8AndShowsOtherBytesAsLatin1) {
    const struct {
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"", ""},
        {"METAR SBGR=\rTAF SBSP=\r", "METAR SBGR=\rTAF SBSP=\r"},
        {"Aeródromo €", "Aeródromo €"},
        {"\xF0\x9D\x84\x9E", "\xF0\x9D\x84\x9E"},     // U+1D11E, four bytes
        {"caf\xE9\r", "café\r"},                      // ISO-8859-1 é
        {"\xC3", "Ã"},                                // sequence cut short
        {"\xC3(", "Ã("},                              // bad continuation
        {"\xC0\xAF", "À¯"},                           // overlong "/"
        {"\xED\xA0\x80", "í\u00A0\u0080"},            // a surrogate
        {"\xF4\x90\x80\x80", "ô\u0090\u0080\u0080"},  // above U+10FFFF
        {std::string("a\0b", 3), "a\u2400b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tk::displayText(c.bytes), c.shown) << "bytes: \"" << c.bytes << "\"";
    }
}

// A text shown a piece at a time: every cut of it, with each piece's
// complete prefix shown and the rest carried into the next, shows what the
// whole text shows.
TEST(CompletePrefix, PiecesShowWhatTheWholeTextShows) {
    const struct {
        std::string piece;
        std::size_t complete;
    } cases[] = {
        {"", 0},
        {"METAR=", 6},
        {"METAR=\r", 6},  // a line feed may follow
        {"METAR=\r\n", 8},
        {"a\xC3", 1},  // é cut after its lead byte
        {"a\xC3\xA9", 3},
        {"a\xE2\x82", 1},      // € cut after two of three
        {"a\xF0\x9D\x84", 1},  // U+1D11E cut after three of four
        {"a\xE0\x80", 3},      // no sequence begins so: shown now
        {"a\xED\xA0", 3},      // a surrogate's start
        {"a\xC3(", 3},
        {"a\xC0", 2},  // never a lead byte
        {"a\xF5", 2},
        {"a\xA9", 2},  // a lone continuation byte
        {"\xC3\xA9\xC3", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tk::completePrefix(c.piece), c.complete) << "piece: \"" << c.piece << "\"";
    }

    const std::string text = "caf\xC3\xA9 \xE2\x82\xAC\r\n\xF0\x9D\x84\x9E\xE9\xC3(\r\rx\xC3";
    for (std::size_t size = 1; size <= text.size(); ++size) {
        std::string shown, held;
        for (std::size_t at = 0; at < text.size(); at += size) {
            held += text.substr(at, size);
            const std::size_t complete = tk::completePrefix(held);
            shown += tk::displayText(held.substr(0, complete));
            held.erase(0, complete);
        }
        shown += tk::displayText(held);
        EXPECT_EQ(shown, tk::displayText(text)) << "pieces of " << size << " bytes";
    }
}

}  // namespace
