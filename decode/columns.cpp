#include "decode/columns.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

namespace solmara::decode {

namespace {}  // namespace

std::string_view textColumn(const Columns& columns, std::size_t column) {
    return columns.*std::get<std::string Columns::*>(kColumnMembers.at(column));
}

namespace {

constexpr std::array<ColumnKind, kColumnCount> kKinds = [] {
    std::array<ColumnKind, kColumnCount> kinds{};
    for (std::size_t i = 0; i < kColumnCount; ++i) {
        kinds[i] = kColumnMembers[i].index() == 0   ? ColumnKind::Text
                   : kColumnMembers[i].index() == 1 ? ColumnKind::Number
                                                    : ColumnKind::Boolean;
    }
    return kinds;
}();

// formatNumber's text appended to `out` without a string of its own.
void appendNumber(double value, std::string& out) {
    if (!std::isfinite(value)) return;
    char text[400];  // the largest double has 309 integer digits
    // Whole numbers and tenths, nearly all of a report's, skip the general
    // conversion, which costs more than the rest of a record: a value that is
    // the double nearest to n / 10 prints as n / 10 to six decimals.
    if (std::abs(value) < 1e14) {
        const double tenths = std::round(value * 10);
        if (tenths / 10 == value) {
            const auto n = static_cast<long long>(tenths);
            if (n == 0) {
                out += '0';
                return;
            }
            const long long whole = n / 10;
            const long long tenth = n % 10;
            char* at = text;
            if (n < 0 && whole == 0) *at++ = '-';
            at = std::to_chars(at, text + sizeof text, whole).ptr;
            if (tenth != 0) {
                *at++ = '.';
                *at++ = static_cast<char>('0' + (tenth < 0 ? -tenth : tenth));
            }
            out.append(text, at);
            return;
        }
    }
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    if (error != std::errc{}) return;
    const char* last = end;
    while (last[-1] == '0') --last;
    if (last[-1] == '.') --last;
    const std::string_view digits(text, static_cast<std::size_t>(last - text));
    out += digits == "-0" ? std::string_view("0") : digits;
}

}  // namespace

std::string formatNumber(double value) {
    std::string out;
    appendNumber(value, out);
    return out;
}

ColumnKind columnKind(std::size_t column) {
    return kKinds.at(column);
}

std::optional<double> numberColumn(const Columns& columns, std::size_t column) {
    return columns.*std::get<std::optional<double> Columns::*>(kColumnMembers.at(column));
}

std::optional<bool> booleanColumn(const Columns& columns, std::size_t column) {
    return columns.*std::get<std::optional<bool> Columns::*>(kColumnMembers.at(column));
}

char* writeNumber(double v, char* at) {
    // Whole numbers and tenths, nearly all of a report's, as appendNumber
    // writes them, but in place.
    if (std::abs(v) < 1e14) {
        const auto whole = static_cast<long long>(v);
        if (static_cast<double>(whole) == v) return std::to_chars(at, at + 24, whole).ptr;
        const double tenths = std::round(v * 10);
        if (tenths / 10 == v) {
            const auto n = static_cast<long long>(tenths);  // not whole: never 0 tenths
            const long long tenth = n % 10;
            if (n < 0 && n / 10 == 0) *at++ = '-';
            at = std::to_chars(at, at + 24, n / 10).ptr;
            *at++ = '.';
            *at++ = static_cast<char>('0' + (tenth < 0 ? -tenth : tenth));
            return at;
        }
    }
    std::string text;
    appendNumber(v, text);
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

void appendValueText(const Columns& columns, std::size_t column, std::string& out) {
    const ColumnMember& member = kColumnMembers[column];
    if (member.index() == 1) {
        const std::optional<double>& value = columns.*std::get<1>(member);
        if (value) appendNumber(*value, out);
    } else if (member.index() == 2) {
        const std::optional<bool>& value = columns.*std::get<2>(member);
        if (value) out += *value ? "true" : "false";
    }
}

namespace {

template <std::size_t... I>
void clearEach(Columns& columns, std::index_sequence<I...>) {
    // Each member known when compiling: a line's columns are cleared for
    // every message read.
    const auto clear = [&columns](auto member) {
        if constexpr (std::is_same_v<decltype(member), std::string Columns::*>)
            (columns.*member).clear();
        else
            (columns.*member).reset();
    };
    (clear(std::get<kColumnMembers[I].index()>(kColumnMembers[I])), ...);
}

}  // namespace

void clearColumns(Columns& columns) {
    clearEach(columns, std::make_index_sequence<kColumnCount>{});
}

bool isNumberColumn(std::size_t column) {
    return columnKind(column) == ColumnKind::Number;
}

std::string columnText(const Columns& columns, std::size_t column) {
    struct Text {
        const Columns& columns;
        std::string operator()(std::string Columns::*member) const { return columns.*member; }
        std::string operator()(std::optional<double> Columns::*member) const {
            const std::optional<double>& value = columns.*member;
            return value ? formatNumber(*value) : std::string();
        }
        std::string operator()(std::optional<bool> Columns::*member) const {
            const std::optional<bool>& value = columns.*member;
            return value ? (*value ? "true" : "false") : std::string();
        }
    };
    return std::visit(Text{columns}, kColumnMembers.at(column));
}

}  // namespace solmara::decode
