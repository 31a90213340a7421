#pragma once
// The tables a decoded message can be written as (--tabela on the command
// line, the file types of the window's CSV export), and the CSV and JSON
// Lines writing every table shares.
//
// Adding a table is local to tables.cpp: write a function that, for one
// message, appends its rows to a RowWriter (one call per column in the
// table's column order, then endRow(); nothing for a message of another
// kind), give its column names as a constexpr array, and add a Table naming
// both to kTables there. The command line's --tabela, the export's file types
// and both formats read kTables; nothing else changes (say the new name in
// cli/help.cpp, the manual page and the README).

#include <any>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "decode/columns.h"
#include "decode/message.h"
#include "decode/table_row.h"
#include "decode/time.h"

namespace solmara::decode {

// What each message becomes: the text line as it stands, or its rows as CSV
// rows, JSON objects or GeoJSON features.
enum class Format { Text, Csv, JsonLines, GeoJson };

// Appends `bytes` as valid UTF-8: each byte that is not part of a well-formed
// UTF-8 sequence (overlong forms, surrogates and code points above U+10FFFF
// included) becomes U+FFFD, one for each such byte.
void appendValidUtf8(std::string_view bytes, std::string& out);
// The inside of a quoted CSV field (valid UTF-8, its quotes doubled) and of
// a JSON string (valid UTF-8, escaped as JSON requires), without the quotes
// around them, for a field written in pieces.
void appendCsvQuoted(std::string_view field, std::string& out);
void appendJsonEscaped(std::string_view text, std::string& out);

// One row at a time into `out`, in the table's column order: each call gives
// the next column's value, endRow() closes the row.
// - CSV (RFC 4180): fields separated by commas, the row ended by LF; a field
//   is quoted when it holds a comma, a quote, CR or LF, its quotes doubled.
// - JSON Lines: one object per row on one line ended by LF, the columns as
//   keys in order; numbers as JSON numbers, booleans as true and false,
//   missing values as null, strings escaped as JSON requires (quote,
//   backslash, control characters).
// - GeoJSON (RFC 7946): one Feature per row on one line ended by LF, its
//   geometry what polygon() gave before the row (null without it), its
//   properties the columns as in JSON Lines; every feature after the first
//   (`features` counts them, and must be given) opens with a comma, so that
//   geoJsonHead() and geoJsonTail() around the lines make one
//   FeatureCollection.
// Numbers are written by formatNumber; text always as valid UTF-8
// (appendValidUtf8). Precondition: format is not Text, and each row gives
// exactly columns.size() values.
class RowWriter {
  public:
    RowWriter(Format format, std::span<const std::string_view> columns, std::string& out,
              std::uint64_t* features = nullptr)
        : json_(format == Format::JsonLines || format == Format::GeoJson),
          geoJson_(format == Format::GeoJson),
          columns_(columns),
          out_(out),
          features_(features) {}
    // Text; empty is a missing value (JSON null).
    void text(std::string_view value);
    // Text that is never missing: empty stays an empty JSON string.
    void textAlways(std::string_view value);
    void number(std::optional<double> value);
    // CSV "true" or "false".
    void boolean(std::optional<bool> value);
    // A value already in its column's text (decode/table_row.h).
    void field(const Field& value);
    // The next row's geometry, a closed ring in RFC 7946's order (GeoJSON
    // only: the other forms have no geometry); an empty ring is none.
    void polygon(std::span<const LonLat> ring);
    void endRow();

  private:
    void next();  // the separator and, in JSON, the next key
    bool json_;
    bool geoJson_;
    std::span<const std::string_view> columns_;
    std::string& out_;
    std::uint64_t* features_;
    std::string geometry_;  // GeoJSON: the next row's, "null" when empty
    std::size_t column_ = 0;
};

// What a GeoJSON output opens and closes with, around its feature lines.
std::string_view geoJsonHead();
std::string_view geoJsonTail();

// A message as a table gets it: its line (without the final line end), what
// decode() read from it, the reference it was read against, and what the
// table keeps between the lines of one stream (a SYNOP bulletin, whose later
// stations take its first line's time): empty at the start and after a line
// the table was not given.
struct TableInput {
    std::string_view line;
    const Decoded& decoded;
    const DateTime& reference;
    std::any* state = nullptr;
};

struct Table {
    std::string_view name;   // as --tabela names it: "mensagens", "taf-horas"
    std::string_view label;  // the export dialog's file type: "Mensagens"
    std::span<const std::string_view> columns;
    // Appends the message's rows (none, one or many).
    void (*rows)(const TableInput& message, RowWriter& out);
    // When set, the same CSV rows as `rows` through a CSV RowWriter, byte for
    // byte, written straight into `out`: the table a year of messages is
    // most often written as goes without a call per column.
    void (*csvRows)(const TableInput& message, std::string& out) = nullptr;
    // Whether its rows have a geometry, so that it can be written as GeoJSON.
    bool geometry = false;
};

// Every table, `mensagens` (the default) first.
std::span<const Table> tables();
// The table named `name`, or nullptr.
const Table* findTable(std::string_view name);
// `mensagens`: one row per message, the columns of decode::Columns.
const Table& messagesTable();

// The `mensagens` row of a message's columns.
void writeMessageRow(const Columns& columns, RowWriter& out);
// The same row as CSV, the bytes writeMessageRow gives a CSV RowWriter,
// appended to `out` at once.
void appendMessageCsvRow(const Columns& columns, std::string& out);

// The table's CSV header row: its column names separated by commas, ended
// by LF.
void appendCsvHeader(const Table& table, std::string& out);

}  // namespace solmara::decode
