#pragma once
// ASCII text as HTTP headers and the proxy variables carry it: compared
// without regard to case, and trimmed of the blanks around it.

#include <algorithm>
#include <string_view>

namespace solmara {

// Whether `a` and `b` are the same bytes but for the case of ASCII letters.
// Only ever asked of names and lists whose bytes are letters, digits and
// punctuation: it folds bit 0x20 of every byte.
inline bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x | 0x20) == (y | 0x20);
           });
}

// `s` without the spaces, tabs, CRs and LFs at its ends.
inline std::string_view trimBlanks(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace solmara
