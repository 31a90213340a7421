#pragma once
// The results text as CSV, for "Exportar CSV…".

#include <functional>
#include <string_view>

#include <string>
#include <vector>

#include "decode/tables.h"
#include "decode/time.h"

// A file type of the export dialog: the table it writes, and how.
struct ExportType {
    std::string label;  // "Mensagens", "SIGMET e AIRMET (GeoJSON)"
    const solmara::decode::Table* table;
    solmara::decode::Format format;  // Csv or GeoJson
    std::string_view pattern;        // "*.csv", "*.geojson"
};

// The export dialog's file types: each table of decode::tables() as CSV, in
// its order, then each table with a geometry as GeoJSON, "<label> (GeoJSON)".
std::vector<ExportType> exportTypes();

// exportTypes() in tk::FileDialog::setFilter's form:
// "Mensagens|*.csv|TAF por período|*.csv|...".
std::string exportFilter();

// Writes the messages of the results text, as the box holds it and handed by
// `forEachPiece` in pieces cut anywhere, as CSV (or `format`): the header of
// `table` (GeoJSON: the collection's head), then the rows it makes of each
// message (decode::RecordStream), then GeoJSON's tail, through `write` in
// pieces of about a megabyte. A message is what stands between carriage returns or line
// feeds, as the box shows its lines and as the command line reads a saved
// result; empty ones give no row. Day-of-month groups are placed against the
// latest issue time placed so far, `start` before the first.
void writeResultsCsv(
    const std::function<void(const std::function<void(std::string_view)>&)>& forEachPiece,
    const solmara::decode::DateTime& start,
    const std::function<void(std::string_view piece)>& write,
    const solmara::decode::Table& table = solmara::decode::messagesTable(),
    solmara::decode::Format format = solmara::decode::Format::Csv);
