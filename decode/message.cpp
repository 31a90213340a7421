#include "decode/message.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "decode/groups.h"
#include "decode/metar.h"
#include "decode/taf.h"

namespace solmara::decode {

namespace {

using Groups = std::span<const std::string_view>;

// The reading of one line, as the forms fill it in.
struct Reading {
    Groups groups;
    DateTime reference;
    Decoded& decoded;
    std::size_t begins = 0;  // the group where the form begins
    // Where a METAR's or SPECI's body begins; none for the other kinds.
    std::optional<std::size_t> report{};
    bool corrected = false;  // METAR COR, SPECI COR
};

int figures(std::string_view text, std::size_t pos, std::size_t count) {
    return digitsValue(text.substr(pos, count));
}

bool isDigitOrSlash(char c) {
    return isDigit(c) || c == '/';
}

// DDHHMMZ.
bool isIssueTime(std::string_view group) {
    return group.size() == 7 && group[6] == 'Z' && allDigits(group.substr(0, 6));
}

// Two groups of 2 * fields figures (DDHH or DDHHMM) around a slash.
bool isPeriod(std::string_view group, std::size_t fields) {
    const std::size_t half = 2 * fields;
    return group.size() == 2 * half + 1 && group[half] == '/' && allDigits(group.substr(0, half)) &&
           allDigits(group.substr(half + 1));
}

std::optional<DateTime> placeFigures(std::string_view text, std::size_t fields,
                                     const DateTime& reference) {
    return placeDay(figures(text, 0, 2), figures(text, 2, 2), fields == 3 ? figures(text, 4, 2) : 0,
                    reference, true);
}

// The validity DDHH/DDHH (fields 2) or DDHHMM/DDHHMM (fields 3).
void readPeriod(Reading& r, std::string_view group, std::size_t fields) {
    const std::size_t half = 2 * fields;
    r.decoded.validFrom = placeFigures(group.substr(0, half), fields, r.reference);
    r.decoded.validUntil = placeFigures(group.substr(half + 1), fields, r.reference);
}

// YYGGi: day and hour, then one figure or a slash (the wind unit in a SYNOP,
// the last level or station type in a TEMP or PILOT).
bool isDayHour(std::string_view group) {
    return group.size() == 5 && allDigits(group.substr(0, 4)) && isDigitOrSlash(group[4]);
}

bool isStationNumber(std::string_view group) {
    return group.size() == 5 && allDigits(group);
}

bool isCallSign(std::string_view group) {
    return group.size() >= 3 && group.size() <= 10 &&
           std::all_of(group.begin(), group.end(), [](char c) { return isUpper(c) || isDigit(c); });
}

void readDayHour(Reading& r, std::string_view group, bool dayPlusFifty) {
    int day = figures(group, 0, 2);
    if (dayPlusFifty && day > 50) day -= 50;
    r.decoded.issued = placeDay(day, figures(group, 2, 2), 0, r.reference);
}

// Group `at`, when it has an issue time's shape (DDHHMMZ), placed in time as
// the issue; whether it named a time.
bool readIssueTime(Reading& r, std::size_t at) {
    const Groups& g = r.groups;
    if (at >= g.size() || !isIssueTime(g[at])) return false;
    const std::string_view time = g[at];
    r.decoded.issued =
        placeDay(figures(time, 0, 2), figures(time, 2, 2), figures(time, 4, 2), r.reference);
    return r.decoded.issued.has_value();
}

bool readAerodromeReport(Reading& r, std::size_t at) {
    const Groups& g = r.groups;
    if (g[at] != "METAR" && g[at] != "SPECI") return false;
    std::size_t next = at + 1;
    const bool corrected = next < g.size() && g[next] == "COR";
    if (corrected) ++next;
    if (next >= g.size() || !isLocation(g[next])) return false;
    r.corrected = corrected;
    r.decoded.columns.tipo = g[at];
    r.decoded.columns.localidade = g[next];
    r.begins = at;
    ++next;
    // A time group that names no time is read with the body.
    if (readIssueTime(r, next)) ++next;
    r.report = next;
    return true;
}

// A report without its keyword, as other services write them: the line's
// first groups, after the service's stamp and its dash if any, are a
// location and an issue time, and no validity follows (that would be a
// forecast's).
bool readUnnamedReport(Reading& r) {
    const Groups& g = r.groups;
    std::size_t at = 0;
    if (at < g.size() && g[at].size() == 12 && allDigits(g[at])) ++at;
    if (at < g.size() && g[at] == "-") ++at;
    if (at + 1 >= g.size() || !isLocation(g[at]) || !isIssueTime(g[at + 1])) return false;
    if (at + 2 < g.size() && isPeriod(g[at + 2], 2)) return false;
    r.decoded.columns.tipo = "METAR";
    r.decoded.columns.localidade = g[at];
    r.begins = at;
    r.report = readIssueTime(r, at + 1) ? at + 2 : at + 1;
    return true;
}

bool readForecast(Reading& r, std::size_t at) {
    const Groups& g = r.groups;
    if (g[at] != "TAF") return false;
    std::size_t next = at + 1;
    while (next < g.size() &&
           (g[next] == "AMD" || g[next] == "COR" || g[next] == "CNL" || g[next] == "RTD")) {
        ++next;
    }
    if (next >= g.size() || !isLocation(g[next])) return false;
    r.decoded.columns.tipo = "TAF";
    r.decoded.columns.localidade = g[next];
    r.begins = at;
    ++next;
    if (next < g.size() && isIssueTime(g[next])) {
        readIssueTime(r, next);
        ++next;
    }
    // The validity, new form or old, goes on the days nearest the issue; in
    // the new form each end on its own, so one that names no time leaves the
    // other.
    const DateTime near = r.decoded.issued.value_or(r.reference);
    if (next < g.size() && isPeriod(g[next], 2)) {
        r.decoded.validFrom = placeFigures(g[next].substr(0, 4), 2, near);
        r.decoded.validUntil = placeFigures(g[next].substr(5), 2, near);
    } else if (next < g.size()) {
        if (const auto validity = tafValidity(g[next], near)) {
            r.decoded.validFrom = validity->first;
            r.decoded.validUntil = validity->second;
        }
    }
    return true;
}

// CCCC SIGMET, AIRMET, GAMET or AD WRNG, valid as its first VALID says.
bool readLocatedBulletin(Reading& r, std::size_t at) {
    const Groups& g = r.groups;
    if (!isLocation(g[at]) || at + 1 >= g.size()) return false;
    std::size_t next = at + 2;
    std::string kind;
    if (g[at + 1] == "SIGMET" || g[at + 1] == "AIRMET" || g[at + 1] == "GAMET") {
        kind = g[at + 1];
    } else if (g[at + 1] == "AD" && at + 2 < g.size() && g[at + 2] == "WRNG") {
        kind = "AD WRNG";
        ++next;
    } else {
        return false;
    }
    r.decoded.columns.tipo = kind;
    r.decoded.columns.localidade = g[at];
    r.begins = at;
    const auto valid = std::find(g.begin() + static_cast<std::ptrdiff_t>(next), g.end(), "VALID");
    if (valid != g.end() && valid + 1 != g.end() && isPeriod(*(valid + 1), 3)) {
        readPeriod(r, *(valid + 1), 3);
    }
    return true;
}

bool readAirReport(Reading& r, std::size_t at) {
    if (r.groups[at] != "ARP" && r.groups[at] != "ARS") return false;
    r.decoded.columns.tipo = "AIREP";
    r.begins = at;
    return true;
}

// AAAAMMDD/HHMMZ.
std::optional<DateTime> advisoryTime(std::string_view group) {
    if (group.size() != 14 || group[8] != '/' || group[13] != 'Z' ||
        !allDigits(group.substr(0, 8)) || !allDigits(group.substr(9, 4))) {
        return std::nullopt;
    }
    const DateTime time{figures(group, 0, 4), figures(group, 4, 2), figures(group, 6, 2),
                        figures(group, 9, 2), figures(group, 11, 2)};
    if (!isValid(time)) return std::nullopt;
    return time;
}

// TC ADVISORY and VA ADVISORY: fields of the form "LABEL: value".
bool readAdvisory(Reading& r, std::size_t at) {
    const Groups& g = r.groups;
    if ((g[at] != "TC" && g[at] != "VA") || at + 1 >= g.size() || g[at + 1] != "ADVISORY") {
        return false;
    }
    Columns& c = r.decoded.columns;
    c.tipo = std::string(g[at]) + " ADVISORY";
    r.begins = at;
    const std::string_view centre = g[at] == "TC" ? "TCAC:" : "VAAC:";
    bool timeRead = false;
    bool centreRead = false;
    for (std::size_t k = at + 2; k < g.size(); ++k) {
        if (g[k] == "DTG:" && !timeRead && k + 1 < g.size()) {
            timeRead = true;
            r.decoded.issued = advisoryTime(g[k + 1]);
        } else if (g[k] == centre && !centreRead) {
            centreRead = true;
            // Its words up to the next label; the blanks between them were
            // column padding, so one blank joins them.
            for (std::size_t w = k + 1; w < g.size() && !g[w].ends_with(':'); ++w) {
                if (!c.localidade.empty()) c.localidade += ' ';
                c.localidade += g[w];
            }
        }
    }
    return true;
}

bool readStationReport(Reading& r, std::size_t at) {
    const Groups& g = r.groups;
    if (at + 2 >= g.size()) return false;
    static constexpr std::array<std::string_view, 4> temps = {"TTAA", "TTBB", "TTCC", "TTDD"};
    static constexpr std::array<std::string_view, 4> pilots = {"PPAA", "PPBB", "PPCC", "PPDD"};
    const std::string_view first = g[at];
    std::string kind;
    std::string_view station;
    std::string_view dayHour;
    if (first == "AAXX" && isDayHour(g[at + 1]) && isStationNumber(g[at + 2])) {
        kind = "SYNOP";
        dayHour = g[at + 1];
        station = g[at + 2];
    } else if (first == "BBXX" && isCallSign(g[at + 1]) && isDayHour(g[at + 2])) {
        kind = "SYNOP";
        station = g[at + 1];
        dayHour = g[at + 2];
    } else if (first.size() == 4 &&
               (std::find(temps.begin(), temps.end(), first) != temps.end() ||
                std::find(pilots.begin(), pilots.end(), first) != pilots.end()) &&
               isDayHour(g[at + 1]) && isStationNumber(g[at + 2])) {
        kind = first.starts_with("TT") ? "TEMP" : "PILOT";
        dayHour = g[at + 1];
        station = g[at + 2];
    } else {
        return false;
    }
    r.decoded.columns.tipo = kind;
    r.decoded.columns.localidade = station;
    r.begins = at;
    readDayHour(r, dayHour, kind != "SYNOP");
    return true;
}

}  // namespace

DateTime referenceFor(std::string_view line, const DateTime& fallback) {
    return leadingStamp(line).value_or(fallback);
}

std::optional<DateTime> Decoded::time() const {
    return stamp ? stamp : issued;
}

Decoded decode(std::string_view line, const DateTime& reference) {
    Decoded out;
    decode(line, reference, out);
    return out;
}

void decode(std::string_view line, const DateTime& reference, Decoded& out) {
    std::string_view text = trimBlanks(line);
    if (text.ends_with('=')) text.remove_suffix(1);
    // The groups' room is kept from line to line.
    thread_local std::vector<std::string_view> groups;
    splitGroups(text, groups);

    clearColumns(out.columns);
    out.issued.reset();
    out.validFrom.reset();
    out.validUntil.reset();
    out.stamp = leadingStamp(line);
    Reading r{.groups = groups, .reference = out.stamp.value_or(reference), .decoded = out};
    Columns& c = out.columns;
    c.mensagem.assign(line);
    bool found = false;
    // The keyword's forms first: a named kind is what its name says.
    for (std::size_t at = 0; at < groups.size() && !found; ++at) {
        found = readAerodromeReport(r, at) || readForecast(r, at) || readLocatedBulletin(r, at) ||
                readAirReport(r, at) || readAdvisory(r, at) || readStationReport(r, at);
    }
    if (!found) found = readUnnamedReport(r);
    if (!found) return;

    const auto offset = static_cast<std::size_t>(groups[r.begins].data() - line.data());
    c.prefixo.assign(trimBlanks(line.substr(0, offset)));
    if (out.issued) assignTime(*out.issued, c.emissao);
    if (out.validFrom) assignTime(*out.validFrom, c.validade_inicio);
    if (out.validUntil) assignTime(*out.validUntil, c.validade_fim);
    if (r.report) decodeReport(Groups(groups).subspan(*r.report), c, r.corrected);
}

}  // namespace solmara::decode
