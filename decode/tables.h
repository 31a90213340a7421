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

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "decode/columns.h"
#include "decode/message.h"
#include "decode/time.h"

namespace solmara::decode {

// What each message becomes: the text line as it stands, or its rows as CSV
// rows or JSON objects.
enum class Format { Text, Csv, JsonLines };

// Appends `bytes` as valid UTF-8: each byte that is not part of a well-formed
// UTF-8 sequence (overlong forms, surrogates and code points above U+10FFFF
// included) becomes U+FFFD, one for each such byte.
void appendValidUtf8(std::string_view bytes, std::string& out);

// One row at a time into `out`, in the table's column order: each call gives
// the next column's value, endRow() closes the row.
// - CSV (RFC 4180): fields separated by commas, the row ended by LF; a field
//   is quoted when it holds a comma, a quote, CR or LF, its quotes doubled.
// - JSON Lines: one object per row on one line ended by LF, the columns as
//   keys in order; numbers as JSON numbers, booleans as true and false,
//   missing values as null, strings escaped as JSON requires (quote,
//   backslash, control characters).
// Numbers are written by formatNumber; text always as valid UTF-8
// (appendValidUtf8). Precondition: format is not Text, and each row gives
// exactly columns.size() values.
class RowWriter {
  public:
    RowWriter(Format format, std::span<const std::string_view> columns, std::string& out)
        : json_(format == Format::JsonLines), columns_(columns), out_(out) {}
    // Text; empty is a missing value (JSON null).
    void text(std::string_view value);
    // Text that is never missing: empty stays an empty JSON string.
    void textAlways(std::string_view value);
    void number(std::optional<double> value);
    // CSV "true" or "false".
    void boolean(std::optional<bool> value);
    void endRow();

  private:
    void next();  // the separator and, in JSON, the next key
    bool json_;
    std::span<const std::string_view> columns_;
    std::string& out_;
    std::size_t column_ = 0;
};

// A message as a table gets it: its line (without the final line end), what
// decode() read from it, and the reference it was read against.
struct TableInput {
    std::string_view line;
    const Decoded& decoded;
    const DateTime& reference;
};

struct Table {
    std::string_view name;   // as --tabela names it: "mensagens", "taf-horas"
    std::string_view label;  // the export dialog's file type: "Mensagens"
    std::span<const std::string_view> columns;
    // Appends the message's rows (none, one or many).
    void (*rows)(const TableInput& message, RowWriter& out);
};

// Every table, `mensagens` (the default) first.
std::span<const Table> tables();
// The table named `name`, or nullptr.
const Table* findTable(std::string_view name);
// `mensagens`: one row per message, the columns of decode::Columns.
const Table& messagesTable();

// The `mensagens` row of a message's columns.
void writeMessageRow(const Columns& columns, RowWriter& out);

// The table's CSV header row: its column names separated by commas, ended
// by LF.
void appendCsvHeader(const Table& table, std::string& out);

}  // namespace solmara::decode
