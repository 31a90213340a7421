#pragma once
// The results text as CSV, for "Exportar CSV…".

#include <functional>
#include <string_view>

#include "decode/time.h"

// Writes the messages of `results`, the results text as the box holds it, as
// CSV: the header, then one row per message (decode::appendCsvRow), through
// `write` in pieces of about a megabyte. A message is what stands between
// carriage returns or line feeds, as the box shows its lines and as the
// command line reads a saved result; empty ones give no row. Day-of-month
// groups are placed against the latest issue time placed so far, `start`
// before the first (see decode::decode).
void writeResultsCsv(std::string_view results, const solmara::decode::DateTime& start,
                     const std::function<void(std::string_view piece)>& write);
