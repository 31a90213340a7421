#include "ui/textbytes.h"

#include <gtest/gtest.h>

#include <string>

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
        EXPECT_EQ(tk::lineCount(c.text), c.lines) << "text: \"" << c.text << "\"";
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

}  // namespace
