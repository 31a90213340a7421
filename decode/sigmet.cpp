#include "decode/sigmet.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <span>

#include "decode/groups.h"
#include "decode/message.h"

namespace solmara::decode {

namespace {

using Groups = std::span<const std::string_view>;

template <std::size_t N>
bool isOneOf(std::string_view text, const std::array<std::string_view, N>& choices) {
    return std::find(choices.begin(), choices.end(), text) != choices.end();
}

bool isKind(std::string_view group) {
    return group == "SIGMET" || group == "AIRMET";
}

// "-", or the en dash ICAO's own examples print.
bool isDash(std::string_view group) {
    return group == "-" || group == "\xE2\x80\x93";
}

std::string joined(Groups groups) {
    std::string out;
    for (const std::string_view group : groups) {
        if (!out.empty()) out += ' ';
        out += group;
    }
    return out;
}

void append(std::string& out, std::string_view group) {
    if (!out.empty()) out += ' ';
    out += group;
}

// DDHHMM/DDHHMM.
bool isValidity(std::string_view group) {
    return group.size() == 13 && group[6] == '/' && allDigits(group.substr(0, 6)) &&
           allDigits(group.substr(7));
}

std::optional<DateTime> placeDayTime(std::string_view six, const DateTime& reference) {
    return placeDay(digitsValue(six.substr(0, 2)), digitsValue(six.substr(2, 2)),
                    digitsValue(six.substr(4, 2)), reference, true);
}

// hhmmZ placed on the date that puts it nearest to `near`.
std::optional<DateTime> placeTimeNear(std::string_view group, const DateTime& near) {
    if (group.size() != 5 || group[4] != 'Z' || !allDigits(group.substr(0, 4))) return {};
    const int hour = digitsValue(group.substr(0, 2));
    const int minute = digitsValue(group.substr(2, 2));
    if (hour > 23 || minute > 59 || !isValid(near)) return {};
    using namespace std::chrono;
    const sys_days base{year_month_day{year{near.year}, month{static_cast<unsigned>(near.month)},
                                       day{static_cast<unsigned>(near.day)}}};
    const sys_seconds target = base + hours{near.hour} + minutes{near.minute};
    std::optional<sys_seconds> best;
    for (int offset = -1; offset <= 1; ++offset) {
        const sys_seconds at = base + days{offset} + hours{hour} + minutes{minute};
        if (!best || abs(at - target) < abs(*best - target)) best = at;
    }
    const sys_days date = floor<days>(*best);
    const year_month_day ymd{date};
    const DateTime placed{static_cast<int>(ymd.year()), static_cast<int>(unsigned(ymd.month())),
                          static_cast<int>(unsigned(ymd.day())), hour, minute};
    if (!isValid(placed)) return {};
    return placed;
}

constexpr std::array<std::string_view, 16> kCompass = {"N",  "NNE", "NE", "ENE", "E",  "ESE",
                                                       "SE", "SSE", "S",  "SSW", "SW", "WSW",
                                                       "W",  "WNW", "NW", "NNW"};

// A distance of an area: "250NM", "30KM".
bool isDistance(std::string_view group) {
    for (const std::string_view unit : {std::string_view("NM"), std::string_view("KM")}) {
        if (group.size() > unit.size() && group.ends_with(unit) &&
            allDigits(group.substr(0, group.size() - unit.size()))) {
            return true;
        }
    }
    return false;
}

bool isPosition(std::string_view group) {
    return readCoordinate(group, true) || readCoordinate(group, false);
}

// The words an area is written with (ICAO Annex 3's forms: WI a polygon or a
// circle, ENTIRE FIR, N OF a latitude, S OF LINE, APRX nnKM WID LINE BTN ...).
bool isAreaWord(std::string_view group) {
    static constexpr std::array<std::string_view, 17> words = {
        "WI",   "ENTIRE", "FIR", "UIR", "FIR/UIR", "CTA", "OF",     "AND", "LINE",
        "APRX", "WID",    "BTN", "TC",  "CENTRE",  "PSN", "CENTER", "OR"};
    return isOneOf(group, words) || isOneOf(group, kCompass) || isDash(group) ||
           isPosition(group) || isDistance(group);
}

// Where an area begins when the phenomenon is not ended by OBS or FCST.
bool beginsAnArea(Groups g, std::size_t at) {
    const std::string_view group = g[at];
    if (group == "WI" || group == "ENTIRE" || group == "APRX") return true;
    return isOneOf(group, kCompass) && at + 1 < g.size() && g[at + 1] == "OF";
}

// One end of a level: SFC, FLnnn, digits with FT or M, or bare digits (whose
// unit the other end gives).
struct LevelEnd {
    std::string text;
    bool bare = false;
};

std::optional<LevelEnd> levelEnd(std::string_view part) {
    if (part == "SFC") return LevelEnd{"SFC"};
    if (part.starts_with("FL") && part.size() >= 4 && part.size() <= 5 &&
        allDigits(part.substr(2))) {
        return LevelEnd{std::string(part)};
    }
    for (const std::string_view unit : {std::string_view("FT"), std::string_view("M")}) {
        const std::string_view digits = part.substr(0, part.size() - unit.size());
        if (part.ends_with(unit) && digits.size() >= 2 && digits.size() <= 5 && allDigits(digits)) {
            return LevelEnd{std::string(part)};
        }
    }
    if (part.size() >= 2 && part.size() <= 5 && allDigits(part)) {
        return LevelEnd{std::string(part), true};
    }
    return std::nullopt;
}

struct Levels {
    std::string base;
    std::string top;
};

// A level value: one end ("FL250", "3000FT") or two around "/" or "-"
// ("FL270/340", "SFC/FL100", "1000/5000FT").
std::optional<Levels> levelValue(std::string_view group) {
    const std::size_t cut = group.find_first_of("/-");
    if (cut == std::string_view::npos) {
        const auto end = levelEnd(group);
        if (!end || end->bare) return std::nullopt;
        return Levels{end->text, end->text};
    }
    auto low = levelEnd(group.substr(0, cut));
    auto high = levelEnd(group.substr(cut + 1));
    if (!low || !high || (low->bare && high->bare)) return std::nullopt;
    if (high->bare) {
        if (!low->text.starts_with("FL")) return std::nullopt;
        high->text = "FL" + high->text;
    }
    if (low->bare) {
        if (high->text.ends_with("FT")) {
            low->text += "FT";
        } else if (high->text.ends_with("M")) {
            low->text += "M";
        } else {
            return std::nullopt;
        }
    }
    return Levels{low->text, high->text};
}

bool isLevelWord(std::string_view group) {
    return group == "TOP" || group == "ABV" || group == "BLW" || levelValue(group).has_value();
}

bool isSpeed(std::string_view group) {
    for (const std::string_view unit : {std::string_view("KT"), std::string_view("KMH")}) {
        if (group.size() > unit.size() && group.ends_with(unit) &&
            allDigits(group.substr(0, group.size() - unit.size()))) {
            return true;
        }
    }
    return false;
}

// The base and top the level words give (see decodeAreaWarning).
void readLevels(Groups words, AreaWarning& out) {
    bool top = false, above = false, below = false;
    for (const std::string_view word : words) {
        if (word == "TOP") top = true;
        if (word == "ABV") above = true;
        if (word == "BLW") below = true;
        const auto value = levelValue(word);
        if (!value) continue;
        const bool single = value->base == value->top;
        if (!single) {
            out.nivel_base = value->base;
            out.nivel_topo = value->top;
        } else if (top || below) {
            out.nivel_topo = value->top;
        } else if (above) {
            out.nivel_base = value->base;
        } else {
            out.nivel_base = out.nivel_topo = value->base;
        }
        return;
    }
}

// "WI" and positions in pairs, separated by dashes: the ring, closed and
// counter-clockwise; empty when the area is any other form or encloses
// nothing.
std::vector<LonLat> polygonOf(Groups area) {
    if (area.empty() || area[0] != "WI") return {};
    std::vector<LonLat> ring;
    std::size_t at = 1;
    while (at < area.size()) {
        if (!ring.empty()) {
            if (!isDash(area[at])) return {};
            ++at;
        }
        if (at + 1 >= area.size()) return {};
        const auto lat = readCoordinate(area[at], true);
        const auto lon = readCoordinate(area[at + 1], false);
        if (!lat || !lon) return {};
        ring.push_back({*lon, *lat});
        at += 2;
    }
    if (ring.empty()) return {};
    if (ring.front() != ring.back()) ring.push_back(ring.front());
    if (ring.size() < 4) return {};
    double twiceArea = 0;  // the shoelace sum: positive counter-clockwise
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        twiceArea += ring[i].lon * ring[i + 1].lat - ring[i + 1].lon * ring[i].lat;
    }
    // Corners lie on a grid of minutes, so a ring that encloses anything
    // encloses far more than this; below it the sum is rounding, whose sign
    // tells no direction.
    if (std::abs(twiceArea) < 1e-9) return {};
    if (twiceArea < 0) std::reverse(ring.begin(), ring.end());
    return ring;
}

}  // namespace

Row areaWarningRow(const AreaWarning& w) {
    Row row;
    row.reserve(18);
    addText(row, "prefixo", w.prefixo);
    addText(row, "fir", w.fir);
    addText(row, "tipo", w.tipo);
    addText(row, "sequencia", w.sequencia);
    addText(row, "validade_inicio", w.validade_inicio);
    addText(row, "validade_fim", w.validade_fim);
    addText(row, "centro", w.centro);
    addText(row, "fenomeno", w.fenomeno);
    addText(row, "observado", w.observado);
    addText(row, "observado_em", w.observado_em);
    addText(row, "area", w.area);
    addText(row, "niveis", w.niveis);
    addText(row, "nivel_base", w.nivel_base);
    addText(row, "nivel_topo", w.nivel_topo);
    addText(row, "movimento", w.movimento);
    addText(row, "intensidade", w.intensidade);
    addText(row, "cancela", w.cancela);
    addText(row, "nao_decodificado", w.nao_decodificado);
    return row;
}

std::optional<double> readCoordinate(std::string_view group, bool latitude) {
    if (group.empty()) return std::nullopt;
    const char hemisphere = group[0];
    const bool negative = latitude ? hemisphere == 'S' : hemisphere == 'W';
    if (latitude ? (hemisphere != 'N' && hemisphere != 'S')
                 : (hemisphere != 'E' && hemisphere != 'W')) {
        return std::nullopt;
    }
    const std::string_view figures = group.substr(1);
    const std::size_t degreeFigures = latitude ? 2 : 3;
    if ((figures.size() != degreeFigures && figures.size() != degreeFigures + 2) ||
        !allDigits(figures)) {
        return std::nullopt;
    }
    const int degrees = digitsValue(figures.substr(0, degreeFigures));
    const int minutes =
        figures.size() > degreeFigures ? digitsValue(figures.substr(degreeFigures)) : 0;
    if (minutes >= 60 || degrees > (latitude ? 90 : 180) ||
        (degrees == (latitude ? 90 : 180) && minutes > 0)) {
        return std::nullopt;
    }
    const double value = degrees + minutes / 60.0;
    return negative ? -value : value;
}

namespace {

// The heading after the FIR and the kind, from `at`: sequence, validity, MWO
// and its dash. `at` moves past it; the validity's start placed against
// `placeAgainst`, when it names one.
std::optional<DateTime> readHeading(Groups g, std::size_t& at, const DateTime& placeAgainst,
                                    AreaWarning& out) {
    if (at < g.size() && g[at] != "VALID") out.sequencia = std::string(g[at++]);
    std::optional<DateTime> validFrom;
    if (at + 1 < g.size() && g[at] == "VALID" && isValidity(g[at + 1])) {
        validFrom = placeDayTime(g[at + 1].substr(0, 6), placeAgainst);
        const auto validUntil = placeDayTime(g[at + 1].substr(7), placeAgainst);
        if (validFrom) out.validade_inicio = formatTime(*validFrom);
        if (validUntil) out.validade_fim = formatTime(*validUntil);
        at += 2;
    }
    if (at < g.size() && g[at].size() == 5 && g[at].ends_with('-') &&
        isLocation(g[at].substr(0, 4))) {
        out.centro = std::string(g[at].substr(0, 4));
        ++at;
    } else if (at + 1 < g.size() && isLocation(g[at]) && isDash(g[at + 1])) {
        out.centro = std::string(g[at]);
        at += 2;
    }
    return validFrom;
}

// The FIR from `at`: its indicator, its name, and FIR, UIR, FIR/UIR or CTA;
// `at` moves past it when it is there.
void readFir(Groups g, std::size_t& at, AreaWarning& out) {
    static constexpr std::array<std::string_view, 4> airspaces = {"FIR", "UIR", "FIR/UIR", "CTA"};
    if (at >= g.size() || !isLocation(g[at])) return;
    // Its name is a few words; a word of the warning's body means there is
    // no FIR part.
    static constexpr std::array<std::string_view, 6> body = {"OBS",    "FCST", "WI",
                                                             "ENTIRE", "CNL",  "AT"};
    for (std::size_t k = at + 1; k < g.size() && k <= at + 6 && !isOneOf(g[k], body); ++k) {
        if (isOneOf(g[k], airspaces)) {
            out.fir = std::string(g[at]);
            at = k + 1;
            return;
        }
    }
}

// A cancellation from its CNL at `at`: the kind and sequence it cancels; what
// follows them is not understood.
AreaWarning readCancellation(Groups g, std::size_t at, AreaWarning out) {
    std::size_t k = at + 1;
    if (k < g.size() && isKind(g[k])) ++k;
    if (k < g.size()) out.cancela = std::string(g[k++]);
    if (k < g.size() && isValidity(g[k])) ++k;
    out.nao_decodificado = joined(g.subspan(k));
    return out;
}

// The phenomenon from `at`, up to OBS or FCST (or, without either, to an
// area), then the observation and its time placed near `near`; `at` moves
// past them.
void readPhenomenon(Groups g, std::size_t& at, const DateTime& near, AreaWarning& out) {
    const auto observed = std::find_if(g.begin() + at, g.end(), [](std::string_view group) {
        return group == "OBS" || group == "FCST";
    });
    std::size_t end = at;
    if (observed != g.end()) {
        end = static_cast<std::size_t>(observed - g.begin());
    } else {
        while (end < g.size() && !beginsAnArea(g, end)) ++end;
    }
    out.fenomeno = joined(g.subspan(at, end - at));
    at = end;
    if (observed == g.end()) return;
    out.observado = std::string(g[at++]);
    if (at + 1 < g.size() && g[at] == "AT") {
        if (const auto time = placeTimeNear(g[at + 1], near)) {
            out.observado_em = formatTime(*time);
            at += 2;
        }
    }
    if (out.observado == "OBS" && at + 1 < g.size() && g[at] == "AND" && g[at + 1] == "FCST") {
        at += 2;
    }
}

// The rest from `at`, word by word: area, levels, movement, intensity; a
// later FCST begins the forecast part, which is not understood.
void readBody(Groups g, std::size_t at, AreaWarning& out) {
    std::vector<std::string_view> unknown;
    std::vector<std::string_view> area;
    std::vector<std::string_view> levels;
    for (; at < g.size(); ++at) {
        const std::string_view group = g[at];
        if (group == "FCST") {
            unknown.insert(unknown.end(), g.begin() + at, g.end());
            break;
        }
        if (group == "STNR" && out.movimento.empty()) {
            out.movimento = "STNR";
        } else if (group == "MOV" && out.movimento.empty()) {
            out.movimento = "MOV";
            if (at + 1 < g.size() && isOneOf(g[at + 1], kCompass)) {
                append(out.movimento, g[++at]);
                if (at + 1 < g.size() && isSpeed(g[at + 1])) append(out.movimento, g[++at]);
            }
        } else if ((group == "INTSF" || group == "WKN" || group == "NC") &&
                   out.intensidade.empty()) {
            out.intensidade = std::string(group);
        } else if (isLevelWord(group)) {
            levels.push_back(group);
        } else if (isAreaWord(group)) {
            area.push_back(group);
        } else {
            unknown.push_back(group);
        }
    }
    out.area = joined(area);
    out.niveis = joined(levels);
    readLevels(levels, out);
    out.polygon = polygonOf(area);
    out.nao_decodificado = joined(unknown);
}

}  // namespace

std::optional<AreaWarning> decodeAreaWarning(std::string_view line, const DateTime& reference) {
    std::string_view text = trimBlanks(line);
    if (text.ends_with('=')) text.remove_suffix(1);
    const std::vector<std::string_view> all = splitGroups(text);
    std::size_t begins = 0;
    while (begins + 1 < all.size() && !(isLocation(all[begins]) && isKind(all[begins + 1]))) {
        ++begins;
    }
    if (begins + 1 >= all.size()) return std::nullopt;
    const Groups g = Groups(all);
    const DateTime placeAgainst = referenceFor(line, reference);

    AreaWarning out;
    const auto offset = static_cast<std::size_t>(g[begins].data() - line.data());
    out.prefixo = std::string(trimBlanks(line.substr(0, offset)));
    out.fir = std::string(g[begins]);
    out.tipo = std::string(g[begins + 1]);

    std::size_t at = begins + 2;
    const std::optional<DateTime> validFrom = readHeading(g, at, placeAgainst, out);
    readFir(g, at, out);
    if (at < g.size() && g[at] == "CNL") return readCancellation(g, at, std::move(out));
    readPhenomenon(g, at, validFrom.value_or(placeAgainst), out);
    readBody(g, at, out);
    return out;
}

}  // namespace solmara::decode
