#pragma once
// Reading a message as groups: the byte-level helpers every form shares. All
// checks are ASCII; any other byte is simply not a letter or a digit.

#include <string_view>
#include <vector>

namespace solmara::decode {

// Bytes 0 to 32 (blank and every control character) separate groups and are
// what trimming removes, as in the normalised results text.
constexpr bool isBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}
constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool isUpper(char c) {
    return c >= 'A' && c <= 'Z';
}

// The text without its leading and trailing blanks (bytes 0 to 32).
std::string_view trimBlanks(std::string_view text);

// The groups of `text`: its maximal runs of bytes above 32, in order. The
// views point into `text`.
std::vector<std::string_view> splitGroups(std::string_view text);
// The same into `out`, emptied first.
void splitGroups(std::string_view text, std::vector<std::string_view>& out);

// True when `text` is not empty and every byte is '0' to '9'.
bool allDigits(std::string_view text);

// True when `text` is not empty and every byte is '/'.
bool allSlashes(std::string_view text);

// The decimal value of 1 to 9 digits. Precondition: allDigits(text) and
// text.size() <= 9, so the value fits an int.
int digitsValue(std::string_view text);

// A location indicator: four bytes, a capital letter then capital letters or
// digits ("SBGR", "K1V4").
bool isLocation(std::string_view group);

}  // namespace solmara::decode
