#pragma once
// A table's row as its writers see it: each column's name, kind and text,
// and the position type of the rows that have a geometry.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decode/columns.h"

namespace solmara::decode {

// How a column is written in JSON: a string, a number or true/false. CSV
// writes the text alone; an empty text is a missing value (null in JSON).
// A position in decimal degrees: east and north positive.
struct LonLat {
    double lon = 0;
    double lat = 0;
    friend bool operator==(const LonLat&, const LonLat&) = default;
};

enum class FieldKind { Text, Number, Boolean };

struct Field {
    std::string_view name;
    FieldKind kind;
    std::string text;
};

using Row = std::vector<Field>;

inline void addText(Row& row, std::string_view name, std::string text) {
    row.push_back({name, FieldKind::Text, std::move(text)});
}
inline void addNumber(Row& row, std::string_view name, std::optional<double> value) {
    row.push_back({name, FieldKind::Number, value ? formatNumber(*value) : std::string()});
}
inline void addNumber(Row& row, std::string_view name, std::optional<int> value) {
    addNumber(row, name, value ? std::optional<double>(*value) : std::nullopt);
}
inline void addBoolean(Row& row, std::string_view name, std::optional<bool> value) {
    row.push_back({name, FieldKind::Boolean, value ? (*value ? "true" : "false") : ""});
}

}  // namespace solmara::decode
