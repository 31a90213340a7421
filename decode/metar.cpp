#include "decode/metar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "decode/groups.h"

namespace solmara::decode {

namespace {

constexpr double kKnotsPerMetrePerSecond = 1.943844;
constexpr double kKnotsPerKilometrePerHour = 0.539957;
constexpr double kHectopascalsPerInch = 33.8639;

double roundToTenth(double value) {
    return std::round(value * 10) / 10;
}

template <std::size_t N>
bool isOneOf(std::string_view text, const std::array<std::string_view, N>& choices) {
    return std::find(choices.begin(), choices.end(), text) != choices.end();
}

bool endsTheBody(std::string_view group) {
    return group == "RMK" || group == "NOSIG" || group == "BECMG" || group == "TEMPO" ||
           (group.size() > 2 && group.starts_with("FM") && allDigits(group.substr(2)));
}

// ---------------------------------------------------------------- wind

struct Wind {
    std::optional<double> direction;
    std::optional<double> speed;
    std::optional<double> gust;
};

// dddff(f)[Gff(f)] with KT, MPS or KMH: ddd is degrees, VRB or ///; ff is
// two or three digits (after a P for "more than") or //. Speeds in knots,
// converted ones to a tenth.
std::optional<Wind> parseWind(std::string_view group) {
    double factor = 1;
    std::string_view body;
    if (group.ends_with("KT")) {
        body = group.substr(0, group.size() - 2);
    } else if (group.ends_with("MPS")) {
        body = group.substr(0, group.size() - 3);
        factor = kKnotsPerMetrePerSecond;
    } else if (group.ends_with("KMH")) {
        body = group.substr(0, group.size() - 3);
        factor = kKnotsPerKilometrePerHour;
    } else {
        return std::nullopt;
    }
    if (body.size() < 5) return std::nullopt;
    Wind wind;
    const std::string_view direction = body.substr(0, 3);
    if (allDigits(direction)) {
        const int degrees = digitsValue(direction);
        if (degrees > 360) return std::nullopt;
        wind.direction = degrees;
    } else if (direction != "VRB" && direction != "///") {
        return std::nullopt;
    }
    // Reads ff(f) or //, removing it from `rest`; false when neither is there.
    const auto readSpeed = [factor](std::string_view& rest, std::optional<double>& speed) {
        if (rest.starts_with("//")) {
            rest.remove_prefix(2);
            return true;
        }
        if (rest.starts_with("P")) rest.remove_prefix(1);
        std::size_t digits = 0;
        while (digits < rest.size() && digits < 3 && isDigit(rest[digits])) ++digits;
        if (digits < 2) return false;
        speed = roundToTenth(digitsValue(rest.substr(0, digits)) * factor);
        rest.remove_prefix(digits);
        return true;
    };
    std::string_view rest = body.substr(3);
    if (!readSpeed(rest, wind.speed)) return std::nullopt;
    if (!rest.empty()) {
        if (rest[0] != 'G') return std::nullopt;
        rest.remove_prefix(1);
        if (!readSpeed(rest, wind.gust) || !rest.empty()) return std::nullopt;
    }
    return wind;
}

// dddVddd.
bool isVariableSector(std::string_view group) {
    return group.size() == 7 && allDigits(group.substr(0, 3)) && group[3] == 'V' &&
           allDigits(group.substr(4));
}

// ---------------------------------------------------------------- visibility

constexpr std::array<std::string_view, 8> kCompass = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};

// Four digits in metres, 9999 standing for 10 km or more; "NDV" may follow
// (no directional variation, from automatic stations).
std::optional<double> metricVisibility(std::string_view group) {
    if (group.size() != 4 && !(group.size() == 7 && group.ends_with("NDV"))) return std::nullopt;
    const std::string_view digits = group.substr(0, 4);
    if (!allDigits(digits)) return std::nullopt;
    const int metres = digitsValue(digits);
    return metres == 9999 ? 10000 : metres;
}

// Four digits and a compass point: the minimum visibility and its direction.
bool isMinimumVisibility(std::string_view group) {
    return group.size() > 4 && allDigits(group.substr(0, 4)) && isOneOf(group.substr(4), kCompass);
}

// A proper fraction "n/d" with 0 < n < d <= 99.
std::optional<double> properFraction(std::string_view text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view numerator = text.substr(0, slash);
    const std::string_view denominator = text.substr(slash + 1);
    if (!allDigits(numerator) || !allDigits(denominator) || numerator.size() > 2 ||
        denominator.size() > 2) {
        return std::nullopt;
    }
    const int n = digitsValue(numerator);
    const int d = digitsValue(denominator);
    if (n == 0 || n >= d) return std::nullopt;
    return static_cast<double>(n) / d;
}

// Statute miles: "10SM", "1/2SM", and "P6SM" or "M1/4SM" taken at their
// bound. `fractionOnly` accepts only a bare fraction, the second group of
// "1 1/2SM".
std::optional<double> statuteMiles(std::string_view group, bool fractionOnly = false) {
    if (!group.ends_with("SM")) return std::nullopt;
    std::string_view value = group.substr(0, group.size() - 2);
    if (!fractionOnly && (value.starts_with("P") || value.starts_with("M"))) value.remove_prefix(1);
    if (!fractionOnly && allDigits(value) && value.size() <= 2) return digitsValue(value);
    return properFraction(value);
}

// ---------------------------------------------------------------- runways

bool isRunwayDesignator(std::string_view text) {
    if (text.size() < 2 || !allDigits(text.substr(0, 2))) return false;
    const std::string_view side = text.substr(2);
    return side.empty() || side == "L" || side == "C" || side == "R" || side == "LL" ||
           side == "RR";
}

bool isDigitOrSlash(char c) {
    return isDigit(c) || c == '/';
}

// [PM]dddd[V[PM]dddd][FT][UDN]: the runway visual range after "Rnn/".
bool isRangeValue(std::string_view value) {
    std::size_t pos = 0;
    const auto bound = [&] {
        if (pos < value.size() && (value[pos] == 'P' || value[pos] == 'M')) ++pos;
    };
    const auto fourDigits = [&](bool slashesToo) {
        const std::string_view four = value.substr(pos, 4);
        if (four.size() != 4 || !(allDigits(four) || (slashesToo && allSlashes(four)))) {
            return false;
        }
        pos += 4;
        return true;
    };
    bound();
    if (!fourDigits(true)) return false;
    if (pos < value.size() && value[pos] == 'V') {
        ++pos;
        bound();
        if (!fourDigits(false)) return false;
    }
    if (value.substr(pos).starts_with("FT")) pos += 2;
    if (pos < value.size() &&
        (value[pos] == 'U' || value[pos] == 'D' || value[pos] == 'N' || value[pos] == '/')) {
        ++pos;
    }
    return pos == value.size();
}

// The six figures of a runway state after "Rnn/" (deposit, extent, depth,
// braking), or CLRD and the braking.
bool isRunwayStateValue(std::string_view value) {
    if (value.size() != 6) return false;
    const std::string_view figures = value.starts_with("CLRD") ? value.substr(4) : value;
    return std::all_of(figures.begin(), figures.end(), isDigitOrSlash);
}

// Rnn[LCR]/ with a visual range or a runway state, or the older eight
// figures of a runway state (runway, then the six).
bool isRunwayGroup(std::string_view group) {
    if (group.size() == 8 && allDigits(group.substr(0, 2))) {
        return std::all_of(group.begin(), group.end(), isDigitOrSlash);
    }
    const std::size_t slash = group.find('/');
    if (!group.starts_with("R") || slash == std::string_view::npos ||
        !isRunwayDesignator(group.substr(1, slash - 1))) {
        return false;
    }
    const std::string_view value = group.substr(slash + 1);
    return isRangeValue(value) || isRunwayStateValue(value);
}

// How many groups from `at` make a wind-shear group: "WS Rnn", "WS RWYnn",
// "WS TKOF RWYnn", "WS LDG RWYnn" or "WS ALL RWY"; 0 when none does.
std::size_t windShearLength(std::span<const std::string_view> groups, std::size_t at) {
    const auto isRunway = [](std::string_view text) {
        return (text.starts_with("RWY") && isRunwayDesignator(text.substr(3))) ||
               (text.starts_with("R") && isRunwayDesignator(text.substr(1)));
    };
    if (groups[at] != "WS" || at + 1 >= groups.size()) return 0;
    const std::string_view next = groups[at + 1];
    if (isRunway(next)) return 2;
    if (at + 2 >= groups.size()) return 0;
    const std::string_view last = groups[at + 2];
    if (next == "ALL" && last == "RWY") return 3;
    if ((next == "TKOF" || next == "LDG") && isRunway(last)) return 3;
    return 0;
}

// ---------------------------------------------------------------- weather

constexpr std::array<std::string_view, 8> kDescriptors = {"MI", "BC", "PR", "DR",
                                                          "BL", "SH", "TS", "FZ"};
constexpr std::array<std::string_view, 22> kPhenomena = {
    "DZ", "RA", "SN", "SG", "IC", "PL", "GR", "GS", "UP", "BR", "FG",
    "FU", "VA", "DU", "SA", "HZ", "PY", "PO", "SQ", "FC", "SS", "DS"};

// Two letters as one number, so that a code is looked up without a string
// comparison: every group of a report is tried as weather.
constexpr unsigned letterPair(std::string_view two) {
    return static_cast<unsigned char>(two[0]) << 8 | static_cast<unsigned char>(two[1]);
}
template <std::size_t N>
constexpr std::array<unsigned, N> letterPairs(const std::array<std::string_view, N>& codes) {
    std::array<unsigned, N> pairs{};
    for (std::size_t i = 0; i < N; ++i) pairs[i] = letterPair(codes[i]);
    return pairs;
}
constexpr auto kDescriptorPairs = letterPairs(kDescriptors);
constexpr auto kPhenomenonPairs = letterPairs(kPhenomena);
template <std::size_t N>
bool startsWithPairOf(std::string_view text, std::size_t at, const std::array<unsigned, N>& pairs) {
    if (text.size() < at + 2) return false;
    const unsigned p = letterPair(text.substr(at, 2));
    return std::find(pairs.begin(), pairs.end(), p) != pairs.end();
}

// [+-][VC][descriptor][phenomena], at least a descriptor or a phenomenon:
// "-RA", "+TSRA", "VCSH", "FZFG", "TS", "SHRASN".
bool isWeather(std::string_view group, bool intensity) {
    std::size_t pos = 0;
    if (intensity && pos < group.size() && (group[pos] == '+' || group[pos] == '-')) ++pos;
    if (group.substr(pos).starts_with("VC")) pos += 2;
    bool found = false;
    if (startsWithPairOf(group, pos, kDescriptorPairs)) {
        pos += 2;
        found = true;
    }
    for (int i = 0; i < 3 && startsWithPairOf(group, pos, kPhenomenonPairs); ++i) {
        pos += 2;
        found = true;
    }
    return found && pos == group.size();
}

// RE and the weather without intensity ("RETSRA"), or RE// from automatic
// stations.
bool isRecentWeather(std::string_view group) {
    if (group.size() <= 2 || !group.starts_with("RE")) return false;
    const std::string_view weather = group.substr(2);
    return allSlashes(weather) || isWeather(weather, false);
}

// ---------------------------------------------------------------- clouds

// A layer: FEW, SCT, BKN, OVC or /// for the amount, three digits or /// for
// the base in hundreds of feet, then nothing, CB, TCU or ///; or VV with the
// vertical visibility. Sets `ceiling` (feet) for BKN, OVC and VV with a base,
// and leaves it alone otherwise.
bool isCloudLayer(std::string_view group, std::optional<double>& ceiling) {
    if (group.starts_with("VV")) {
        const std::string_view height = group.substr(2);
        if (height.size() != 3) return false;
        if (allDigits(height)) {
            ceiling = digitsValue(height) * 100;
            return true;
        }
        return allSlashes(height);
    }
    if (group.size() < 6) return false;
    const std::string_view amount = group.substr(0, 3);
    const std::string_view height = group.substr(3, 3);
    const std::string_view type = group.substr(6);
    static constexpr std::array<std::string_view, 5> amounts = {"FEW", "SCT", "BKN", "OVC", "///"};
    if (!isOneOf(amount, amounts) || !(allDigits(height) || allSlashes(height)) ||
        !(type.empty() || type == "CB" || type == "TCU" || type == "///")) {
        return false;
    }
    if ((amount == "BKN" || amount == "OVC") && allDigits(height)) {
        ceiling = digitsValue(height) * 100;
    }
    return true;
}

// ---------------------------------------------------------------- the rest

// T'T'/T'dT'd: each two digits, after M when below zero, or // when missing;
// the dew point may be left out ("27/").
bool readTemperatures(std::string_view group, std::optional<double>& temperature,
                      std::optional<double>& dewPoint) {
    const auto value = [](std::string_view text, std::optional<double>& out) {
        if (text == "//") return true;
        const bool minus = text.starts_with("M");
        if (minus) text.remove_prefix(1);
        if (text.size() != 2 || !allDigits(text)) return false;
        // M00 is a temperature just below zero; it reads as 0.
        out = minus ? -digitsValue(text) : digitsValue(text);
        return true;
    };
    const std::size_t length = group.starts_with("M") ? 3 : 2;
    if (group.size() <= length || group[length] != '/') return false;
    std::optional<double> t;
    std::optional<double> d;
    const std::string_view dew = group.substr(length + 1);
    if (!value(group.substr(0, length), t) || (!dew.empty() && !value(dew, d))) return false;
    temperature = t;
    dewPoint = d;
    return true;
}

// Q and four digits in hectopascals, or A and four digits in hundredths of an
// inch of mercury; //// when missing. `pressure` gets hectopascals.
bool readPressure(std::string_view group, char unit, std::optional<double>& pressure) {
    if (group.size() != 5 || group[0] != unit) return false;
    const std::string_view figures = group.substr(1);
    if (allSlashes(figures)) return true;
    if (!allDigits(figures)) return false;
    const int value = digitsValue(figures);
    pressure = unit == 'Q' ? value : roundToTenth(value / 100.0 * kHectopascalsPerInch);
    return true;
}

std::string joined(const std::vector<std::string_view>& groups) {
    std::string out;
    for (const std::string_view group : groups) {
        if (!out.empty()) out += ' ';
        out += group;
    }
    return out;
}

}  // namespace

void decodeReport(std::span<const std::string_view> groups, Columns& out) {
    const auto end = std::find_if(groups.begin(), groups.end(), endsTheBody);
    const std::span<const std::string_view> body =
        groups.first(static_cast<std::size_t>(end - groups.begin()));
    if (std::find(body.begin(), body.end(), "NIL") != body.end()) return;

    bool haveWind = false;
    bool haveVisibility = false;
    bool haveTemperatures = false;
    bool haveQ = false;
    bool haveA = false;
    std::optional<double> q;
    std::optional<double> a;
    std::optional<double> ceiling;
    std::vector<std::string_view> weather;
    std::vector<std::string_view> clouds;
    std::vector<std::string_view> unknown;

    // The first group of a kind gives its value; a second one is reported as
    // not understood. Returns whether the value is free and takes it.
    const auto first = [](bool& taken) { return !std::exchange(taken, true); };

    for (std::size_t i = 0; i < body.size(); ++i) {
        const std::string_view group = body[i];
        if (allSlashes(group) || group == "AUTO" || group == "COR") continue;
        if (group == "NSC" || group == "NCD" || group == "SKC" || group == "CLR") continue;
        if (isVariableSector(group) || isMinimumVisibility(group) || isRunwayGroup(group) ||
            isRecentWeather(group)) {
            continue;
        }
        if (const std::size_t length = windShearLength(body, i)) {
            i += length - 1;
            continue;
        }
        if (const auto wind = parseWind(group)) {
            if (!first(haveWind)) {
                unknown.push_back(group);
                continue;
            }
            out.vento_direcao_graus = wind->direction;
            out.vento_velocidade_kt = wind->speed;
            out.rajada_kt = wind->gust;
            continue;
        }
        // The prevailing visibility, in one of its forms.
        std::optional<double> metres;
        std::size_t used = 1;
        if (group == "CAVOK") {
            metres = 10000;
        } else if (const auto m = metricVisibility(group)) {
            metres = *m;
        } else if (const auto miles = statuteMiles(group)) {
            metres = *miles * kMetresPerMile;
        } else if (group.size() <= 2 && allDigits(group) && i + 1 < body.size()) {
            if (const auto fraction = statuteMiles(body[i + 1], true)) {
                metres = (digitsValue(group) + *fraction) * kMetresPerMile;
                used = 2;
            }
        }
        if (metres) {
            if (!first(haveVisibility)) {
                unknown.push_back(group);
                continue;
            }
            out.visibilidade_m = metres;
            i += used - 1;
            continue;
        }
        std::optional<double> layer;
        if (isCloudLayer(group, layer)) {
            if (layer && (!ceiling || *layer < *ceiling)) ceiling = layer;
            clouds.push_back(group);
            continue;
        }
        if (isWeather(group, true)) {
            weather.push_back(group);
            continue;
        }
        std::optional<double> temperature;
        std::optional<double> dewPoint;
        if (readTemperatures(group, temperature, dewPoint)) {
            if (!first(haveTemperatures)) {
                unknown.push_back(group);
                continue;
            }
            out.temperatura_c = temperature;
            out.ponto_orvalho_c = dewPoint;
            continue;
        }
        std::optional<double> pressure;
        if (readPressure(group, 'Q', pressure)) {
            if (!first(haveQ))
                unknown.push_back(group);
            else
                q = pressure;
            continue;
        }
        if (readPressure(group, 'A', pressure)) {
            if (!first(haveA))
                unknown.push_back(group);
            else
                a = pressure;
            continue;
        }
        unknown.push_back(group);
    }

    out.tempo_presente = joined(weather);
    out.nuvens = joined(clouds);
    out.teto_pes = ceiling;
    if (out.temperatura_c && out.ponto_orvalho_c) {
        out.umidade_relativa_pct =
            roundToTenth(relativeHumidity(*out.temperatura_c, *out.ponto_orvalho_c));
    }
    // Stations that give both give Q as measured; A is then a conversion.
    out.qnh_hpa = q ? q : a;
    out.categoria_voo = flightCategory(out.visibilidade_m, ceiling);
    out.nao_decodificado = joined(unknown);
}

std::string flightCategory(std::optional<double> visibilityMetres,
                           std::optional<double> ceilingFeet) {
    // A visibility read from "3SM" is 3 * kMetresPerMile, the very product
    // the limits are, so it compares equal to them.
    const auto below = [&](double miles) {
        return visibilityMetres && *visibilityMetres < miles * kMetresPerMile;
    };
    const auto atMost = [&](double miles) {
        return visibilityMetres && *visibilityMetres <= miles * kMetresPerMile;
    };
    const auto ceilingBelow = [&](double feet) { return ceilingFeet && *ceilingFeet < feet; };
    if (ceilingBelow(500) || below(1)) return "LIFR";
    if (ceilingBelow(1000) || below(3)) return "IFR";
    if ((ceilingFeet && *ceilingFeet <= 3000) || atMost(5)) return "MVFR";
    return visibilityMetres ? "VFR" : "";
}

double relativeHumidity(double temperature, double dewPoint) {
    const auto saturation = [](double t) { return 6.112 * std::exp(17.67 * t / (t + 243.5)); };
    return 100 * saturation(dewPoint) / saturation(temperature);
}

}  // namespace solmara::decode
