#include "decode/taf.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "decode/conditions.h"
#include "decode/groups.h"
#include "decode/report_groups.h"

namespace solmara::decode {

namespace {

using Groups = std::span<const std::string_view>;

int figures(std::string_view text, std::size_t pos, std::size_t count) {
    return digitsValue(text.substr(pos, count));
}

void append(std::string& out, std::string_view words) {
    if (words.empty()) return;
    if (!out.empty()) out += ' ';
    out += words;
}

std::string joined(Groups groups) {
    std::string out;
    for (const std::string_view g : groups) append(out, g);
    return out;
}

// DDHHMMZ.
bool isIssueTime(std::string_view group) {
    return group.size() == 7 && group[6] == 'Z' && allDigits(group.substr(0, 6));
}

// DDHH/DDHH.
bool isDayHourPeriod(std::string_view group) {
    return group.size() == 9 && group[4] == '/' && allDigits(group.substr(0, 4)) &&
           allDigits(group.substr(5));
}

// The first instant at or after `from` (after it, when `after`) whose time of
// day is hour:minute; hour 24 is 00 of the day after. Nullopt when the time
// cannot exist.
std::optional<DateTime> hourWithin(int hour, int minute, const DateTime& from, bool after) {
    if (hour == 24 && minute == 0) hour = 0;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return std::nullopt;
    DateTime t = from;
    t.hour = hour;
    t.minute = minute;
    if (t < from || (after && t == from)) t = plusMinutes(t, 1440);
    return t;
}

// HHHH within the validity: the period from the first hour, at or after its
// start, to the second, after that.
std::optional<std::pair<DateTime, DateTime>> hoursWithin(std::string_view group,
                                                         const DateTime& from) {
    const auto start = hourWithin(figures(group, 0, 2), 0, from, false);
    if (!start) return std::nullopt;
    const auto end = hourWithin(figures(group, 2, 2), 0, *start, true);
    if (!end) return std::nullopt;
    return std::pair{*start, *end};
}

std::optional<std::pair<DateTime, DateTime>> dayHourPeriod(std::string_view group,
                                                           const DateTime& reference) {
    const auto start = placeDay(figures(group, 0, 2), figures(group, 2, 2), 0, reference, true);
    const auto end = placeDay(figures(group, 5, 2), figures(group, 7, 2), 0, reference, true);
    if (!start || !end) return std::nullopt;
    return std::pair{*start, *end};
}

// Where the body ends and the remarks begin.
bool beginsRemarks(Groups g, std::size_t at) {
    const auto next = [&](std::string_view word) { return at + 1 < g.size() && g[at + 1] == word; };
    return g[at] == "RMK" ||
           (g[at] == "AMD" && (next("NOT") || next("LTD") || next("AFT") || next("ONLY"))) ||
           (g[at] == "NXT" && next("FCST")) || (g[at] == "LAST" && next("NO")) ||
           (g[at] == "NOT" && next("SKED"));
}

// WShhh/dddffKT.
bool isWindShear(std::string_view group) {
    return group.size() >= 11 && group.starts_with("WS") && allDigits(group.substr(2, 3)) &&
           group[5] == '/' && parseWind(group.substr(6)).has_value();
}

// TX[M]nn/DDHH[Z] or TN...: the temperature and its time, placed against
// `reference`; nullopt when the group is not one or its time cannot exist.
struct Extreme {
    bool maximum;
    double celsius;
    DateTime at;
};
std::optional<Extreme> readExtreme(std::string_view group, const DateTime& reference) {
    if (group.size() < 8 || group[0] != 'T' || (group[1] != 'X' && group[1] != 'N'))
        return std::nullopt;
    const bool maximum = group[1] == 'X';
    std::string_view rest = group.substr(2);
    const bool minus = rest.starts_with('M');
    if (minus) rest.remove_prefix(1);
    if (rest.ends_with('Z')) rest.remove_suffix(1);
    if (rest.size() != 7 || rest[2] != '/' || !allDigits(rest.substr(0, 2)) ||
        !allDigits(rest.substr(3)))
        return std::nullopt;
    const auto at = placeDay(figures(rest, 3, 2), figures(rest, 5, 2), 0, reference, true);
    if (!at) return std::nullopt;
    const double value = figures(rest, 0, 2);
    return Extreme{maximum, minus ? -value : value, *at};
}

// A change group's indicator at `at`, with its time; how many groups it took
// (0 when there is none there).
struct Change {
    std::size_t length = 0;
    TafChange change = TafChange::Base;
    std::optional<int> probability;
    std::optional<DateTime> start;
    std::optional<DateTime> end;  // none for FM: the next FM's start, or the validity's end
    bool timeUnknown = false;     // a time group of the right shape that names no time
};

// `oldForm`: the validity was D1H1H2, and the change groups' times are
// hours within it (FMHHMM, H1H2); `validFrom` is then set.
Change readChange(Groups g, std::size_t at, const DateTime& reference,
                  const std::optional<DateTime>& validFrom, bool oldForm) {
    Change c;
    const std::string_view word = g[at];
    // An FM whose time cannot exist begins no group: it is not understood.
    if (word.starts_with("FM") && word.size() == (oldForm ? 6u : 8u) && allDigits(word.substr(2))) {
        c.start = oldForm ? hourWithin(figures(word, 2, 2), figures(word, 4, 2), *validFrom, false)
                          : placeDay(figures(word, 2, 2), figures(word, 4, 2), figures(word, 6, 2),
                                     reference);
        if (c.start) {
            c.length = 1;
            c.change = TafChange::From;
        }
        return c;
    }
    std::size_t next = at + 1;
    if (word == "PROB30" || word == "PROB40") {
        c.probability = word == "PROB30" ? 30 : 40;
        const bool tempo = next < g.size() && g[next] == "TEMPO";
        if (tempo) ++next;
        c.change = word == "PROB30" ? (tempo ? TafChange::Prob30Tempo : TafChange::Prob30)
                                    : (tempo ? TafChange::Prob40Tempo : TafChange::Prob40);
    } else if (word == "BECMG") {
        c.change = TafChange::Becoming;
    } else if (word == "TEMPO") {
        c.change = TafChange::Tempo;
    } else if (word == "INTER") {
        c.change = TafChange::Inter;
    } else {
        return c;
    }
    c.length = next - at;
    if (next >= g.size()) return c;
    std::optional<std::pair<DateTime, DateTime>> period;
    if (isDayHourPeriod(g[next])) {
        period = dayHourPeriod(g[next], reference);
    } else if (oldForm && g[next].size() == 4 && allDigits(g[next])) {
        period = hoursWithin(g[next], *validFrom);
    } else {
        return c;  // no time: the group's period stays unknown
    }
    ++c.length;
    if (period) {
        c.start = period->first;
        c.end = period->second;
    } else {
        c.timeUnknown = true;
    }
    return c;
}

// Reads one element into `given`; false when `g[at]` is none (then nothing
// changed). `used` gets how many groups it took.
bool readElement(Groups g, std::size_t at, TafElements& given, std::size_t& used) {
    const std::string_view group = g[at];
    used = 1;
    if (group == "CAVOK") {
        if (given.visibility) return false;
        given.visibility = 10000;
        given.cavok = true;
        return true;
    }
    if (group == "NSW") {
        if (given.weather) return false;
        given.weather = std::string(group);
        return true;
    }
    if (group == "NSC" || group == "SKC" || group == "NCD" || group == "CLR") {
        if (given.clouds) return false;
        given.clouds = std::string(group);
        return true;
    }
    if (isWindShear(group)) {
        if (given.windShear) return false;
        given.windShear = std::string(group);
        return true;
    }
    if (const auto wind = parseWind(group)) {
        if (given.wind) return false;
        given.wind =
            TafElements::Wind{wind->direction, wind->speed, wind->gust, group.starts_with("VRB")};
        return true;
    }
    if (const auto seen = prevailingVisibility(g, at)) {
        if (given.visibility) return false;
        given.visibility = seen->metres;
        used = seen->used;
        return true;
    }
    if (const auto layer = parseCloudLayer(group)) {
        if (given.clouds && (*given.clouds == "NSC" || *given.clouds == "SKC")) return false;
        std::string clouds = given.clouds.value_or("");
        append(clouds, group);
        given.clouds = std::move(clouds);
        Ceiling ceiling{given.ceiling, given.ceilingHeightUnknown};
        ceiling.add(*layer);
        given.ceiling = ceiling.feet;
        given.ceilingHeightUnknown = ceiling.heightUnknown;
        return true;
    }
    if (isWeather(group, true)) {
        if (given.weather && *given.weather == "NSW") return false;
        std::string weather = given.weather.value_or("");
        append(weather, group);
        given.weather = std::move(weather);
        return true;
    }
    return false;
}

}  // namespace

std::string_view changeName(TafChange change) {
    switch (change) {
        case TafChange::Base:
            return "BASE";
        case TafChange::From:
            return "FM";
        case TafChange::Becoming:
            return "BECMG";
        case TafChange::Tempo:
            return "TEMPO";
        case TafChange::Prob30:
            return "PROB30";
        case TafChange::Prob40:
            return "PROB40";
        case TafChange::Prob30Tempo:
            return "PROB30 TEMPO";
        case TafChange::Prob40Tempo:
            return "PROB40 TEMPO";
        case TafChange::Inter:
            return "INTER";
    }
    return "";
}

std::optional<std::pair<DateTime, DateTime>> tafValidity(std::string_view group,
                                                         const DateTime& reference) {
    if (isDayHourPeriod(group)) return dayHourPeriod(group, reference);
    if (group.size() == 6 && allDigits(group)) {
        const auto day = placeDay(figures(group, 0, 2), 0, 0, reference);
        if (!day) return std::nullopt;
        const auto start = hourWithin(figures(group, 2, 2), 0, *day, false);
        if (!start || figures(group, 2, 2) == 24) return std::nullopt;
        const auto end = hourWithin(figures(group, 4, 2), 0, *start, true);
        if (!end) return std::nullopt;
        return std::pair{*start, *end};
    }
    return std::nullopt;
}

Taf decodeTaf(std::string_view line, const DateTime& reference) {
    return decodeTaf(line, decode(line, reference), reference);
}

namespace {

// The header, found as decode() finds it: the first TAF followed by its
// modifiers and a location indicator. The index after the location, its
// modifiers in `taf`; none when there is no such header.
std::optional<std::size_t> findHeader(Groups g, Taf& taf) {
    for (std::size_t at = 0; at < g.size(); ++at) {
        if (g[at] != "TAF") continue;
        std::size_t next = at + 1;
        while (next < g.size() &&
               (g[next] == "AMD" || g[next] == "COR" || g[next] == "CNL" || g[next] == "RTD")) {
            if ((g[next] == "AMD" || g[next] == "COR") && taf.emenda.empty()) taf.emenda = g[next];
            if (g[next] == "CNL") taf.cancelled = true;
            ++next;
        }
        if (next < g.size() && isLocation(g[next])) return next + 1;
        taf.emenda.clear();
        taf.cancelled = false;
    }
    return std::nullopt;
}

// The issue time and the validity from `at`, into `taf` and the base group
// `base`; `at` moves past them. Whether the validity is of the old form
// (hours alone), and where the base group's text begins.
struct Validity {
    bool oldForm = false;
    std::size_t textFrom;
};
Validity readValidity(Groups g, std::size_t& at, const DateTime& ref, Taf& taf, TafGroup& base) {
    Validity v{.textFrom = at};
    if (at < g.size() && isIssueTime(g[at])) v.textFrom = ++at;
    if (at < g.size()) {
        if (const auto validity = tafValidity(g[at], ref)) {
            taf.validFrom = validity->first;
            taf.validUntil = validity->second;
            v.oldForm = !isDayHourPeriod(g[at]);
            v.textFrom = ++at;
        } else if (isDayHourPeriod(g[at]) || (g[at].size() == 6 && allDigits(g[at]))) {
            append(base.unknown, g[at]);  // a validity that names no time
            v.textFrom = ++at;
        }
    }
    base.start = taf.validFrom;
    base.end = taf.validUntil;
    return v;
}

// The groups from `at` to the remarks: each change group opens a TafGroup,
// every other group goes to the one open. Each TafGroup's text is set.
void readGroups(Groups g, std::size_t at, const DateTime& ref, Validity v, Taf& taf) {
    std::vector<TafGroup>& groups = taf.groups;
    std::size_t groupFrom = v.textFrom;
    const auto close = [&](std::size_t until) {
        groups.back().text = joined(g.subspan(groupFrom, until - groupFrom));
    };
    std::size_t end = g.size();
    for (; at < g.size(); ++at) {
        if (beginsRemarks(g, at)) {
            end = at;
            taf.remarks = joined(g.subspan(at));
            break;
        }
        if (g[at] == "NIL" && groups.size() == 1) {
            taf.nil = true;
            continue;
        }
        if (g[at] == "CNL" && groups.size() == 1) {
            taf.cancelled = true;
            continue;
        }
        const Change change = readChange(g, at, ref, taf.validFrom, v.oldForm);
        if (change.length > 0) {
            close(at);
            TafGroup next;
            next.change = change.change;
            next.probability = change.probability;
            next.start = change.start;
            next.end = change.end;
            if (change.timeUnknown) append(next.unknown, g[at + change.length - 1]);
            groups.push_back(std::move(next));
            groupFrom = at;
            at += change.length - 1;
            continue;
        }
        TafGroup& current = groups.back();
        if (const auto extreme = readExtreme(g[at], ref)) {
            auto& value = extreme->maximum ? taf.maxTemperature : taf.minTemperature;
            auto& when = extreme->maximum ? taf.maxTemperatureAt : taf.minTemperatureAt;
            if (value) {
                append(current.unknown, g[at]);
            } else {
                value = extreme->celsius;
                when = extreme->at;
            }
            continue;
        }
        std::size_t used = 1;
        if (readElement(g, at, current.given, used)) {
            at += used - 1;
            continue;
        }
        append(current.unknown, g[at]);
    }
    close(end);
}

// What the groups read make together: a NIL or CNL TAF's header alone, CAVOK
// taken back where a group gives visibility or clouds, and where each FM
// ends.
void settleGroups(Taf& taf) {
    std::vector<TafGroup>& groups = taf.groups;
    if (taf.nil || taf.cancelled) {
        // Only the header counts: the elements of a NIL or CNL TAF are left out.
        TafGroup only = std::move(groups.front());
        only.given = {};
        groups.assign(1, std::move(only));
    }
    for (TafGroup& group : groups) {
        TafElements& e = group.given;
        if (!e.cavok && (e.visibility || e.clouds)) e.cavok = false;
    }
    // An FM runs to the next FM, or the validity's end.
    for (std::size_t i = 1; i < groups.size(); ++i) {
        if (groups[i].change != TafChange::From || !groups[i].start) continue;
        groups[i].end = taf.validUntil;
        for (std::size_t j = i + 1; j < groups.size(); ++j) {
            if (groups[j].change == TafChange::From && groups[j].start) {
                groups[i].end = groups[j].start;
                break;
            }
        }
    }
}

}  // namespace

Taf decodeTaf(std::string_view line, const Decoded& header, const DateTime& reference) {
    Taf taf;
    if (header.columns.tipo != "TAF") return taf;
    std::string_view text = trimBlanks(line);
    if (text.ends_with('=')) text.remove_suffix(1);
    const std::vector<std::string_view> all = splitGroups(text);
    const Groups g(all);
    const std::optional<std::size_t> afterHeader = findHeader(g, taf);
    if (!afterHeader) return taf;
    taf.isTaf = true;
    taf.prefixo = header.columns.prefixo;
    taf.localidade = header.columns.localidade;
    taf.issued = header.issued;
    const DateTime ref = header.issued.value_or(referenceFor(line, reference));

    std::size_t at = *afterHeader;
    TafGroup base;
    const Validity validity = readValidity(g, at, ref, taf, base);
    taf.groups.push_back(std::move(base));
    readGroups(g, at, ref, validity, taf);
    settleGroups(taf);
    return taf;
}

TafConditions overlay(TafConditions c, const TafElements& given) {
    if (given.wind) {
        c.windDirection = given.wind->direction;
        c.windSpeed = given.wind->speed;
        c.gust = given.wind->gust;
    }
    if (given.visibility) c.visibility = given.visibility;
    if (given.cavok.value_or(false)) {
        c.weather.clear();
        c.clouds.clear();
        c.ceiling.reset();
        c.ceilingHeightUnknown = false;
    }
    if (given.weather) c.weather = *given.weather == "NSW" ? std::string() : *given.weather;
    if (given.clouds) {
        c.clouds = *given.clouds;
        c.ceiling = given.ceiling;
        c.ceilingHeightUnknown = given.ceilingHeightUnknown;
    }
    return c;
}

std::string flightCategoryOf(const TafConditions& c) {
    return flightCategory(c.visibility, c.ceiling, c.ceilingHeightUnknown);
}

std::string visualConditionOf(const TafConditions& c) {
    return visualCondition(c.visibility, c.ceiling, c.ceilingHeightUnknown);
}

TafConditions prevailingAt(const Taf& taf, const DateTime& at) {
    if (taf.groups.empty()) return {};
    TafConditions c = overlay({}, taf.groups.front().given);
    for (std::size_t i = 1; i < taf.groups.size(); ++i) {
        const TafGroup& g = taf.groups[i];
        if (g.change == TafChange::From && g.start && *g.start <= at) {
            c = overlay({}, g.given);
        } else if (g.change == TafChange::Becoming && g.end && *g.end <= at) {
            c = overlay(std::move(c), g.given);
        }
    }
    return c;
}

TafConditions conditionsUnder(const Taf& taf, std::size_t index) {
    const TafGroup& g = taf.groups.at(index);
    if (g.change == TafChange::Base) return overlay({}, g.given);
    if (!g.start) return {};
    if (g.change == TafChange::From) return overlay({}, g.given);
    return overlay(prevailingAt(taf, *g.start), g.given);
}

int categoryRank(std::string_view category) {
    constexpr std::array<std::string_view, 4> order = {"LIFR", "IFR", "MVFR", "VFR"};
    const auto it = std::find(order.begin(), order.end(), category);
    return it == order.end() ? -1 : static_cast<int>(it - order.begin());
}

int visualRank(std::string_view condition) {
    return condition == "IMC" ? 0 : condition == "VMC" ? 1 : -1;
}

namespace {

// The conditions of hour `h` (to `next`) of `taf`: its prevailing ones
// first, then those of each change group that may hold in it, whose indices
// go to `row.alternatives`.
std::vector<TafConditions> conditionsIn(const Taf& taf, const DateTime& h, const DateTime& next,
                                        TafHour& row) {
    std::vector<TafConditions> range = {row.prevailing};
    for (std::size_t i = 1; i < taf.groups.size(); ++i) {
        const TafGroup& g = taf.groups[i];
        if (!g.start) continue;
        if (g.change == TafChange::From) {
            if (*g.start > h && *g.start < next) {
                range.push_back(overlay({}, g.given));
                row.alternatives.push_back(i);
            }
            continue;
        }
        // TEMPO, PROB, INTER, and a BECMG in its transition.
        if (g.end && *g.start<next&& * g.end> h) {
            range.push_back(overlay(row.prevailing, g.given));
            row.alternatives.push_back(i);
        }
    }
    return range;
}

// The worst and best category and visual condition among `range`, the
// lowest ceiling and visibility and the highest gust, into `row`.
void spanOf(const std::vector<TafConditions>& range, TafHour& row) {
    int worst = -1, best = -1, worstVisual = -1, bestVisual = -1;
    for (const TafConditions& c : range) {
        const int rank = categoryRank(flightCategoryOf(c));
        if (rank >= 0) {
            worst = worst < 0 ? rank : std::min(worst, rank);
            best = std::max(best, rank);
        }
        const int visual = visualRank(visualConditionOf(c));
        if (visual >= 0) {
            worstVisual = worstVisual < 0 ? visual : std::min(worstVisual, visual);
            bestVisual = std::max(bestVisual, visual);
        }
        const auto lowest = [](std::optional<double>& out, const std::optional<double>& v) {
            if (v && (!out || *v < *out)) out = v;
        };
        lowest(row.lowestCeiling, c.ceiling);
        lowest(row.lowestVisibility, c.visibility);
        if (c.gust && (!row.highestGust || *c.gust > *row.highestGust)) row.highestGust = c.gust;
    }
    constexpr std::array<std::string_view, 4> categories = {"LIFR", "IFR", "MVFR", "VFR"};
    constexpr std::array<std::string_view, 2> visuals = {"IMC", "VMC"};
    if (worst >= 0) row.worstCategory = categories[worst];
    if (best >= 0) row.bestCategory = categories[best];
    if (worstVisual >= 0) row.worstVisual = visuals[worstVisual];
    if (bestVisual >= 0) row.bestVisual = visuals[bestVisual];
}

}  // namespace

std::vector<TafHour> tafHours(const Taf& taf) {
    std::vector<TafHour> hours;
    if (!taf.isTaf || taf.nil || taf.cancelled || !taf.validFrom || !taf.validUntil ||
        taf.groups.empty())
        return hours;
    DateTime h = *taf.validFrom;
    h.minute = 0;
    for (int n = 0; h < *taf.validUntil && n < kMaxTafHours; ++n, h = plusMinutes(h, 60)) {
        const DateTime next = plusMinutes(h, 60);
        TafHour row;
        row.hour = h;
        if (taf.issued) {
            const long long minutes = minutesSinceEpoch(h) - minutesSinceEpoch(*taf.issued);
            row.leadHours = static_cast<int>(minutes >= 0 ? minutes / 60 : -((-minutes + 59) / 60));
        }
        row.prevailing = prevailingAt(taf, h);
        row.category = flightCategoryOf(row.prevailing);
        row.visual = visualConditionOf(row.prevailing);
        spanOf(conditionsIn(taf, h, next, row), row);
        hours.push_back(std::move(row));
    }
    return hours;
}

}  // namespace solmara::decode
