#include "verify/taf_verification.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace solmara::verify {

namespace {

using Minutes = std::int64_t;  // minutes since 1970-01-01T00:00Z

Minutes toMinutes(const DateTime& t) {
    using namespace std::chrono;
    const sys_days day = year_month_day{year{t.year}, month{static_cast<unsigned>(t.month)},
                                        std::chrono::day{static_cast<unsigned>(t.day)}};
    return static_cast<Minutes>(day.time_since_epoch().count()) * 1440 + t.hour * 60 + t.minute;
}

// The instant rounded up to a whole hour, in minutes.
Minutes ceilHour(const DateTime& t) {
    const Minutes m = toMinutes(t);
    return (m + 59) / 60 * 60;
}

// A scheme's value as a rank, worst first (LIFR 0 .. VFR 3; IMC 0, VMC 1);
// -1 when it is none of them.
int rank(Scheme scheme, std::string_view value) {
    return scheme == kFlightCategory ? decode::categoryRank(value) : decode::visualRank(value);
}

// Reports of one aerodrome in time order, with their minutes.
struct Timed {
    Minutes at;
    const Report* report;
};

struct Observation {
    std::string metar;  // the METAR da hora's value
    std::string worst;  // the worst of the hour
};

Observation observe(std::span<const Timed> reports, Minutes hour, Scheme scheme) {
    Observation seen;
    int worstRank = -1;
    const auto consider = [&](const std::string& value) {
        const int r = rank(scheme, value);
        if (r >= 0 && (worstRank < 0 || r < worstRank)) {
            worstRank = r;
            seen.worst = value;
        }
    };
    // From H-10 min on; the span is sorted by time.
    auto it = std::lower_bound(reports.begin(), reports.end(), hour - 10,
                               [](const Timed& t, Minutes m) { return t.at < m; });
    for (; it != reports.end() && it->at < hour + 60; ++it) {
        const Report& r = *it->report;
        const std::string& value = r.value[scheme];
        if (rank(scheme, value) < 0) continue;
        if (!r.speci && it->at <= hour + 10) seen.metar = value;  // the latest wins
        if (it->at >= hour) consider(value);
    }
    consider(seen.metar);
    return seen;
}

Outcome judge(const Allowed& allowed, const std::string& observed, Scheme scheme) {
    const int worst = rank(scheme, allowed.worst);
    const int best = rank(scheme, allowed.best);
    if (worst < 0 || best < 0) return Outcome::NoForecast;
    const int seen = rank(scheme, observed);
    if (seen < 0) return Outcome::NoObservation;
    if (seen < worst) return Outcome::Worse;
    if (seen > best) return Outcome::Better;
    return Outcome::Hit;
}

// The latest TAF of `localidade` before index `self` in issue order for which
// `accept` holds: the one with the latest issue time, the later one given
// when two share it.
template <typename Accept>
std::optional<std::size_t> latestBefore(std::span<const Taf> tafs, std::size_t self,
                                        Accept accept) {
    std::optional<std::size_t> found;
    const Minutes issued = toMinutes(tafs[self].issued);
    for (std::size_t i = 0; i < tafs.size(); ++i) {
        if (i == self || tafs[i].localidade != tafs[self].localidade) continue;
        const Minutes at = toMinutes(tafs[i].issued);
        // A TAF given after this one with the same issue time is not before it.
        if (at > issued || (at == issued && i > self)) continue;
        if (!accept(tafs[i], at, issued)) continue;
        if (!found || at >= toMinutes(tafs[*found].issued)) found = i;
    }
    return found;
}

void addTo(Counts& counts, const HourResult& r, Scheme scheme) {
    switch (r.outcome[scheme]) {
        case Outcome::Hit:
            ++counts.hits;
            break;
        case Outcome::Worse:
            ++counts.worse;
            break;
        case Outcome::Better:
            ++counts.better;
            break;
        default:
            return;
    }
    ++counts.verified;
    const int forecast = rank(scheme, r.forecast.allowed[scheme].prevailing);
    const int observed = rank(scheme, r.observedMetar[scheme]);
    if (forecast >= 0 && observed >= 0) ++counts.table[forecast][observed];
}

std::string plural(std::int64_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string share(std::int64_t part, std::int64_t whole) {
    return formatFraction({part, whole}, 1, 100) + " %";
}

std::string countsLine(const std::string& localidade, Scheme scheme, std::string_view bin,
                       const Counts& c) {
    std::string line =
        localidade + (scheme == kFlightCategory ? " categoria_voo " : " condicao_visual ");
    line += std::string(bin) + " (" + plural(c.verified, "hora", "horas") + "): acerto " +
            share(c.hits, c.verified) + ", pior que o previsto " + share(c.worse, c.verified) +
            ", melhor que o previsto " + share(c.better, c.verified) + "; ";
    if (scheme == kFlightCategory)
        line += "PC " + formatFraction(percentCorrect(c), 3) + ", HSS " +
                formatFraction(heidkeSkill(c), 3) + "; IFR ou pior: ";
    else
        line += "IMC: ";
    const EventCounts e = eventCounts(c, scheme);
    line += "POD " + formatFraction(probabilityOfDetection(e), 3) + ", FAR " +
            formatFraction(falseAlarmRatio(e), 3) + ", CSI " +
            formatFraction(criticalSuccessIndex(e), 3) + " (acertos " + std::to_string(e.hits) +
            ", falhas " + std::to_string(e.misses) + ", alarmes falsos " +
            std::to_string(e.falseAlarms) + ", negativos corretos " +
            std::to_string(e.correctNegatives) + ").";
    return line;
}

std::size_t categoriesOf(Scheme scheme) {
    return scheme == kFlightCategory ? 4 : 2;
}

}  // namespace

std::optional<Taf> tafOf(const decode::Taf& taf) {
    if (!taf.isTaf || taf.localidade.empty() || !taf.issued) return std::nullopt;
    const bool nothing = taf.nil || taf.cancelled;
    if (!nothing && (!taf.validFrom || !taf.validUntil)) return std::nullopt;
    Taf t{taf.localidade,
          *taf.issued,
          taf.emenda,
          taf.validFrom.value_or(*taf.issued),
          taf.validUntil.value_or(*taf.issued),
          nothing};
    for (const decode::TafHour& h : decode::tafHours(taf)) {
        ForecastHour f{h.hour, h.leadHours.value_or(-1)};
        f.allowed[kFlightCategory] = {h.category, h.worstCategory, h.bestCategory};
        f.allowed[kVisualCondition] = {h.visual, h.worstVisual, h.bestVisual};
        t.hours.push_back(std::move(f));
    }
    return t;
}

std::optional<Report> reportOf(const decode::Decoded& d) {
    const decode::Columns& c = d.columns;
    if ((c.tipo != "METAR" && c.tipo != "SPECI") || c.localidade.empty() || !d.issued)
        return std::nullopt;
    return Report{c.localidade, c.tipo == "SPECI", *d.issued, {c.categoria_voo, c.condicao_visual}};
}

std::string outcomeText(Outcome outcome) {
    switch (outcome) {
        case Outcome::Hit:
            return "acerto";
        case Outcome::Worse:
            return "pior_que_previsto";
        case Outcome::Better:
            return "melhor_que_previsto";
        case Outcome::NoObservation:
            return "sem observação";
        case Outcome::NoForecast:
            break;
    }
    return {};
}

std::vector<HourResult> verifyTafs(std::span<const Taf> tafs, std::span<const Report> reports,
                                   const Period& period) {
    // Each TAF's last verified hour (exclusive), cut by an amendment, and
    // whether a correction has taken its place.
    std::vector<Minutes> until(tafs.size());
    std::vector<bool> replaced(tafs.size(), false);
    for (std::size_t i = 0; i < tafs.size(); ++i) until[i] = toMinutes(tafs[i].validTo);
    for (std::size_t i = 0; i < tafs.size(); ++i) {
        const Taf& t = tafs[i];
        if (t.emenda == "AMD") {
            const auto amended = latestBefore(
                tafs, i, [](const Taf&, Minutes at, Minutes issued) { return at < issued; });
            if (amended) until[*amended] = std::min(until[*amended], ceilHour(t.issued));
        } else if (t.emenda == "COR") {
            const auto corrected = latestBefore(tafs, i, [&t](const Taf& other, Minutes, Minutes) {
                return other.validFrom == t.validFrom && other.validTo == t.validTo;
            });
            if (corrected) replaced[*corrected] = true;
        }
    }

    std::unordered_map<std::string, std::vector<Timed>> byPlace;
    for (const Report& r : reports) byPlace[r.localidade].push_back({toMinutes(r.issued), &r});
    for (auto& [place, list] : byPlace)
        std::stable_sort(list.begin(), list.end(),
                         [](const Timed& a, const Timed& b) { return a.at < b.at; });

    const Minutes first = toMinutes(period.first);
    const Minutes last = toMinutes(period.last);
    std::vector<HourResult> results;
    for (std::size_t i = 0; i < tafs.size(); ++i) {
        const Taf& t = tafs[i];
        if (t.nilOrCancelled || replaced[i]) continue;
        const Minutes from = std::max({ceilHour(t.issued), toMinutes(t.validFrom), first});
        const auto found = byPlace.find(t.localidade);
        const std::span<const Timed> seen = found == byPlace.end()
                                                ? std::span<const Timed>()
                                                : std::span<const Timed>(found->second);
        for (const ForecastHour& h : t.hours) {
            const Minutes at = toMinutes(h.hour);
            if (at < from || at >= until[i] || at > last) continue;
            HourResult r{t.localidade, t.issued, t.emenda, h};
            for (const Scheme s : {kFlightCategory, kVisualCondition}) {
                const Observation o = observe(seen, at, s);
                r.observedMetar[s] = o.metar;
                r.observedWorst[s] = o.worst;
                r.outcome[s] = judge(h.allowed[s], o.worst, s);
            }
            results.push_back(std::move(r));
        }
    }
    return results;
}

std::size_t leadBin(int leadHours) {
    if (leadHours < 0) return 0;
    return std::min<std::size_t>(static_cast<std::size_t>(leadHours) / 6, kLeadBins - 1);
}

std::vector<AerodromeSummary> summarise(std::span<const HourResult> results,
                                        std::span<const std::string> aerodromes) {
    std::vector<AerodromeSummary> out;
    std::map<std::string, std::size_t> index;
    const auto slot = [&](const std::string& place) -> AerodromeSummary& {
        const auto [it, added] = index.try_emplace(place, out.size());
        if (added) out.push_back({place});
        return out[it->second];
    };
    for (const std::string& place : aerodromes) slot(place);
    for (const HourResult& r : results) {
        AerodromeSummary& s = slot(r.localidade);
        const Outcome category = r.outcome[kFlightCategory];
        if (category == Outcome::NoObservation)
            ++s.hoursWithoutObservation;
        else if (category != Outcome::NoForecast)
            ++s.hoursVerified;
        const std::size_t bin = 1 + leadBin(r.forecast.leadHours);
        for (const Scheme scheme : {kFlightCategory, kVisualCondition}) {
            addTo(s.counts[scheme][0], r, scheme);
            addTo(s.counts[scheme][bin], r, scheme);
        }
    }
    return out;
}

EventCounts eventCounts(const Counts& counts, Scheme scheme) {
    // The event is the worst categories: LIFR and IFR, or IMC.
    const std::size_t n = categoriesOf(scheme);
    const std::size_t event = scheme == kFlightCategory ? 2 : 1;
    EventCounts e;
    for (std::size_t f = 0; f < n; ++f)
        for (std::size_t o = 0; o < n; ++o) {
            const std::int64_t c = counts.table[f][o];
            if (f < event && o < event)
                e.hits += c;
            else if (f < event)
                e.falseAlarms += c;
            else if (o < event)
                e.misses += c;
            else
                e.correctNegatives += c;
        }
    return e;
}

Fraction percentCorrect(const Counts& counts) {
    Fraction f;
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = 0; j < 4; ++j) {
            f.den += counts.table[i][j];
            if (i == j) f.num += counts.table[i][j];
        }
    return f;
}

Fraction heidkeSkill(const Counts& counts) {
    // With N hours, C on the diagonal and S = sum of row_i * col_i:
    // PC = C/N, E = S/N^2, so (PC - E)/(1 - E) = (C N - S)/(N^2 - S).
    std::int64_t n = 0, c = 0, s = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        std::int64_t row = 0, col = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            row += counts.table[i][j];
            col += counts.table[j][i];
        }
        n += row;
        c += counts.table[i][i];
        s += row * col;
    }
    return {c * n - s, n * n - s};
}

Fraction probabilityOfDetection(const EventCounts& e) {
    return {e.hits, e.hits + e.misses};
}
Fraction falseAlarmRatio(const EventCounts& e) {
    return {e.falseAlarms, e.hits + e.falseAlarms};
}
Fraction criticalSuccessIndex(const EventCounts& e) {
    return {e.hits, e.hits + e.misses + e.falseAlarms};
}

std::string formatFraction(const Fraction& value, int decimals, std::int64_t scale) {
    if (value.den == 0) return "–";
    std::int64_t unit = 1;
    for (int i = 0; i < decimals; ++i) unit *= 10;
    // round(|num| * scale * unit / den), half away from zero, in integers.
    const bool negative = (value.num < 0) != (value.den < 0) && value.num != 0;
    const std::int64_t num = std::llabs(value.num) * scale * unit;
    const std::int64_t den = std::llabs(value.den);
    const std::int64_t rounded = (2 * num + den) / (2 * den);
    std::string digits = std::to_string(rounded / unit);
    if (decimals > 0) {
        std::string frac = std::to_string(rounded % unit);
        frac.insert(0, static_cast<std::size_t>(decimals) - frac.size(), '0');
        digits += "." + frac;
    }
    return (negative && rounded != 0 ? "-" : "") + digits;
}

std::vector<std::string> summaryLines(const AerodromeSummary& s) {
    static constexpr std::string_view kBins[] = {"0-6", "6-12", "12-18", "18-24", "24-30", "30+"};
    std::vector<std::string> lines;
    lines.push_back("Verificação de TAF de " + s.localidade + ": " +
                    plural(s.hoursVerified, "hora verificada", "horas verificadas") + ", " +
                    std::to_string(s.hoursWithoutObservation) + " sem observação.");
    for (const Scheme scheme : {kFlightCategory, kVisualCondition}) {
        lines.push_back(countsLine(s.localidade, scheme, "todas", s.counts[scheme][0]));
        for (std::size_t b = 0; b < kLeadBins; ++b)
            lines.push_back(countsLine(s.localidade, scheme, kBins[b], s.counts[scheme][1 + b]));
    }
    // Best first, as forecasters read the table.
    static constexpr std::string_view kNames[] = {"LIFR", "IFR", "MVFR", "VFR"};
    std::string table =
        s.localidade + " tabela categoria_voo (previsto × METAR da hora; VFR MVFR IFR LIFR): ";
    const auto& t = s.counts[kFlightCategory][0].table;
    for (int f = 3; f >= 0; --f) {
        table += std::string(kNames[f]);
        for (int o = 3; o >= 0; --o) table += " " + std::to_string(t[f][o]);
        table += f > 0 ? "; " : ".";
    }
    lines.push_back(std::move(table));
    return lines;
}

std::vector<std::string> allHoursLines(std::span<const HourResult> results,
                                       const std::string& locality) {
    const std::vector<std::string> aerodrome = {locality};
    for (const AerodromeSummary& s : summarise(results, aerodrome)) {
        if (s.localidade != locality) continue;
        const auto lines = summaryLines(s);
        return {lines[1], lines[1 + 1 + kLeadBins]};
    }
    return {};
}

std::vector<StripHour> verificationStrip(std::span<const HourResult> results,
                                         const std::string& locality, const Period& period) {
    const Minutes first = toMinutes(period.first);
    const Minutes last = toMinutes(period.last);
    const std::size_t hours = last >= first ? static_cast<std::size_t>((last - first) / 60 + 1) : 0;
    std::vector<StripHour> strip(hours);
    std::vector<const HourResult*> chosen(hours, nullptr);
    for (const HourResult& r : results) {
        if (r.localidade != locality) continue;
        const Minutes at = toMinutes(r.forecast.hour);
        if (at < first || at > last) continue;
        const auto i = static_cast<std::size_t>((at - first) / 60);
        if (!chosen[i] || toMinutes(chosen[i]->issued) <= toMinutes(r.issued)) chosen[i] = &r;
    }
    for (std::size_t i = 0; i < hours; ++i) {
        if (!chosen[i]) continue;
        const HourResult& r = *chosen[i];
        strip[i] = {r.forecast.allowed[kFlightCategory].prevailing,
                    r.forecast.allowed[kFlightCategory].worst, r.observedWorst[kFlightCategory],
                    r.outcome[kFlightCategory] == Outcome::Worse};
    }
    return strip;
}

const std::vector<std::string>& verificationColumns() {
    static const std::vector<std::string> names = {
        "localidade",
        "emissao",
        "emenda",
        "hora",
        "antecedencia_h",
        "previsto_predominante",
        "previsto_pior",
        "previsto_melhor",
        "observado_metar",
        "observado_pior",
        "resultado",
        "condicao_prevista",
        "condicao_pior_prevista",
        "condicao_melhor_prevista",
        "condicao_observada_metar",
        "condicao_observada_pior",
        "resultado_condicao",
    };
    return names;
}

std::vector<std::string> verificationRow(const HourResult& r) {
    std::vector<std::string> row = {r.localidade, decode::formatTime(r.issued), r.emenda,
                                    decode::formatTime(r.forecast.hour),
                                    std::to_string(r.forecast.leadHours)};
    for (const Scheme s : {kFlightCategory, kVisualCondition}) {
        const Allowed& a = r.forecast.allowed[s];
        row.insert(row.end(), {a.prevailing, a.worst, a.best, r.observedMetar[s],
                               r.observedWorst[s], outcomeText(r.outcome[s])});
    }
    return row;
}

}  // namespace solmara::verify
