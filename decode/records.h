#pragma once
// Decoded messages as records: one CSV row (RFC 4180) or one JSON object per
// message, always valid UTF-8 whatever bytes the service sent.

#include <string>
#include <string_view>

#include "decode/columns.h"

namespace solmara::decode {

// Appends `bytes` as valid UTF-8: each byte that is not part of a well-formed
// UTF-8 sequence (overlong forms, surrogates and code points above U+10FFFF
// included) becomes U+FFFD, one for each such byte.
void appendValidUtf8(std::string_view bytes, std::string& out);

// The CSV header row, the column names separated by commas, ended by LF.
void appendCsvHeader(std::string& out);
// One message as a CSV row ended by LF: a field is quoted when it holds a
// comma, a quote, CR or LF, its quotes doubled.
void appendCsvRow(const Columns& c, std::string& out);
// One message as a JSON object on one line ended by LF: the columns in their
// order, numbers as JSON numbers, missing values as null, strings escaped as
// JSON requires (quote, backslash, control characters).
void appendJsonLine(const Columns& c, std::string& out);

}  // namespace solmara::decode
