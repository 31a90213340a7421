#pragma once
// One message line of the results text read into columns.

#include <optional>
#include <string_view>

#include "decode/columns.h"
#include "decode/time.h"

namespace solmara::decode {

// A line read: its columns, and the times placed for them, for a caller that
// keeps the latest time placed so far as the reference of the lines to come.
struct Decoded {
    Columns columns;
    std::optional<DateTime> issued;      // as in emissao
    std::optional<DateTime> validFrom;   // as in validade_inicio
    std::optional<DateTime> validUntil;  // as in validade_fim
    std::optional<DateTime> stamp;       // the service's, at the line's start
    // The message's time: the service's stamp when there is one, else the
    // issue time; none when neither is there.
    std::optional<DateTime> time() const;
};

// The reference `decode` places the day-of-month groups of `line` against:
// the service's stamp at the start of the line (see leadingStamp), which
// overrides `fallback`, or else `fallback`.
DateTime referenceFor(std::string_view line, const DateTime& fallback);

// Reads one line of the normalised results text (one message, its final "="
// included or not) into columns.
//
// Input: bytes in any encoding; only ASCII letters, digits and punctuation are
// recognised, every other byte is simply part of a group nobody understands.
// The groups are the runs of bytes above 32; a final "=" (after any trailing
// blanks) is not part of them.
//
// The message's kind is found at the first group where one of these forms
// begins (what stands between < > is optional, and the column it fills
// follows the arrow):
//   METAR|SPECI <COR> CCCC <DDHHMMZ>         METAR, SPECI; CCCC; emissao
//   TAF <AMD|COR|CNL|RTD...> CCCC <DDHHMMZ> <DDHH/DDHH|DDHHHH>
//                                            TAF; CCCC; emissao; validade
//                                            (placed against the issue time,
//                                            see tafValidity)
//   CCCC SIGMET|AIRMET|GAMET ...             the kind; CCCC; validade from the
//   CCCC AD WRNG ...                         first "VALID DDHHMM/DDHHMM"
//   ARP|ARS ...                              AIREP
//   TC|VA ADVISORY ...                       "TC ADVISORY", "VA ADVISORY";
//                                            the words after "TCAC:" or
//                                            "VAAC:" up to the next label
//                                            (a group ending in ':');
//                                            emissao from "DTG: AAAAMMDD/HHMMZ"
//   AAXX YYGGi IIiii                         SYNOP; IIiii; emissao YYGG
//   BBXX D...D YYGGi                         SYNOP; the call sign; emissao YYGG
//   TTAA|TTBB|TTCC|TTDD YYGGI IIiii          TEMP; IIiii; emissao YYGG
//   PPAA|PPBB|PPCC|PPDD YYGGa IIiii          PILOT; IIiii; emissao YYGG
// A line where none of these begins but whose first groups, after the
// service's stamp ("AAAAMMDDhhmm -", or the twelve figures alone) if any,
// are CCCC DDHHMMZ not followed by a validity DDHH/DDHH, is a METAR without
// its keyword, as other services write them (tipo METAR).
// CCCC is a location indicator: a capital letter, then three capital letters
// or digits. In TEMP and PILOT a YY above 50 is the day plus 50 (winds in
// knots). prefixo is the text before the form's first group (before CCCC for
// the forms that begin with it), trimmed of bytes 0 to 32. A time group of
// the right shape whose values name no time leaves its column empty; in a
// METAR or SPECI it is then read with the body.
//
// Day-of-month groups are placed by placeDay against referenceFor(line,
// reference); a validity hour 24 is 00 of the next day. Times are written by
// formatTime. For METAR and SPECI the groups after the issue time fill the
// report columns (see decodeReport); they stay empty for every other kind.
// A line where no form begins has every column empty but mensagem, which is
// always the line, byte for byte.
Decoded decode(std::string_view line, const DateTime& reference);
// The same into `out`, whose strings keep their room (see clearColumns).
void decode(std::string_view line, const DateTime& reference, Decoded& out);

}  // namespace solmara::decode
