#pragma once
// Answer bodies that look like the service's: hourly METARs, TAFs over
// several lines with indented continuations, runs of blanks, CR LF or LF line
// ends, and the occasional "SOLMARA" bulletin marker.

#include <cstdio>
#include <string>

namespace bench {

inline std::string makeBody(std::size_t bytes, bool crlf, unsigned seed = 1) {
    const char* eol = crlf ? "\r\n" : "\n";
    const char* stations[] = {"SBGR", "SBSP", "SBGL", "SBBR", "SBPA", "SBCF", "SBSV", "SBRF"};
    std::string out;
    out.reserve(bytes + 256);
    char line[256];
    unsigned x = seed;
    for (unsigned n = 0; out.size() < bytes; ++n) {
        x = x * 1103515245u + 12345u;
        const char* st = stations[(x >> 8) % 8];
        const unsigned day = 1 + n / 24 % 28, hour = n % 24;
        std::snprintf(line, sizeof line,
                      "2015%02u%02u%02u00 - METAR %s %02u%02u00Z %03u%02uKT 9999 FEW%03u %02u/%02u "
                      "Q%04u=%s",
                      3u, day, hour, st, day, hour, (x >> 4) % 36 * 10, (x >> 12) % 20,
                      (x >> 3) % 40 + 10, 20 + (x >> 5) % 10, 10 + (x >> 7) % 10,
                      1005 + (x >> 9) % 20, eol);
        out += line;
        if (n % 6 == 0) {
            std::snprintf(line, sizeof line,
                          "2015%02u%02u%02u00 - TAF %s %02u%02u00Z %02u12/%02u18 %03u%02uKT "
                          "CAVOK%s      TEMPO %02u15/%02u18 5000   TSRA BKN030%s"
                          "      BECMG %02u20/%02u22 %03u08KT=%s",
                          3u, day, hour, st, day, hour, day, day + 1, (x >> 6) % 36 * 10,
                          (x >> 10) % 15, eol, day, day, eol, day, day, (x >> 11) % 36 * 10, eol);
            out += line;
        }
        if (n % 50 == 0) {
            out += "SOLMARA ";
            out += eol;
        }
    }
    return out;
}

}  // namespace bench
