#include "decode/groups.h"

#include <algorithm>

namespace solmara::decode {

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> splitGroups(std::string_view text) {
    std::vector<std::string_view> groups;
    splitGroups(text, groups);
    return groups;
}

void splitGroups(std::string_view text, std::vector<std::string_view>& groups) {
    groups.clear();
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && isBlank(text[pos])) ++pos;
        const std::size_t start = pos;
        while (pos < text.size() && !isBlank(text[pos])) ++pos;
        if (pos > start) groups.push_back(text.substr(start, pos - start));
    }
}

bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
}

bool allSlashes(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c == '/'; });
}

int digitsValue(std::string_view text) {
    int value = 0;
    for (const char c : text) value = value * 10 + (c - '0');
    return value;
}

bool isLocation(std::string_view group) {
    return group.size() == 4 && isUpper(group[0]) &&
           std::all_of(group.begin() + 1, group.end(),
                       [](char c) { return isUpper(c) || isDigit(c); });
}

}  // namespace solmara::decode
