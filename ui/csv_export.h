#pragma once
// The results text as CSV, for "Exportar CSV…".

#include <functional>
#include <string_view>

#include <string>

#include "decode/tables.h"
#include "decode/time.h"

// The export dialog's file types, one per table in decode::tables()' order:
// "Mensagens|*.csv|TAF por período|*.csv|..." (tk::FileDialog::setFilter's
// form).
std::string exportFilter();

// Writes the messages of the results text, as the box holds it and handed by
// `forEachPiece` in pieces cut anywhere, as CSV: the header of `table`, then
// the rows it makes of each message (decode::RecordStream), through `write`
// in pieces of about a megabyte. A message is what stands between carriage returns or line
// feeds, as the box shows its lines and as the command line reads a saved
// result; empty ones give no row. Day-of-month groups are placed against the
// latest issue time placed so far, `start` before the first.
void writeResultsCsv(
    const std::function<void(const std::function<void(std::string_view)>&)>& forEachPiece,
    const solmara::decode::DateTime& start,
    const std::function<void(std::string_view piece)>& write,
    const solmara::decode::Table& table = solmara::decode::messagesTable());
