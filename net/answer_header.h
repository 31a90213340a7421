#pragma once
// Reading the header lines of an answer: what they say of its body, and
// where a redirect leads.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace solmara {

// The bytes of a Location kept, at most; what follows is cut off.
inline constexpr std::size_t kMostLocation = 512;

// What the headers of the latest answer said.
struct AnswerHeader {
    std::optional<std::uint64_t> length;  // Content-Length
    bool lengthsDiffer = false;           // two Content-Length values that differ
    // A Content-Length that is not digits alone or is above 2^63 - 1 (what
    // no length of a body can be), or a folded line (one that starts with a
    // blank, an obsolete continuation of the line before): the header cannot
    // be read as the server meant it, so its body is not either.
    bool malformed = false;
    bool chunked = false;
    std::string encoding;  // an encoding we never asked for, as the header gives it
    // The first Location, blanks around it trimmed, at most kMostLocation
    // bytes of it; `locationCut` when there were more.
    std::string location;
    bool locationCut = false;
};

// Reads one header line (with or without its line end) into `h`.
// Content-Length may come more than once, or as a list, as long as every
// value is the same; each value is digits alone, blanks around it allowed.
void readHeaderLine(std::string_view line, AnswerHeader& h);

// Whether the answer's body is one we read: a framing that says what its
// bytes are.
bool readable(const AnswerHeader& h);

// The server's (or libcurl's) text as it may reach a terminal: bytes outside
// printable ASCII, and "%" itself, as %XX (upper-case hex), and no more than
// the first `most` bytes.
std::string printable(std::string_view text, std::size_t most = 80);

// The Location of `h` as the status log shows it: as given, with each byte
// outside printable ASCII (0x20 to 0x7E) as %XX, and "…" after it when it
// was cut. A "%" stays, so a target already encoded reads as it is.
std::string printableLocation(const AnswerHeader& h);

}  // namespace solmara
