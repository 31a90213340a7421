#include "decode/report_groups.h"

#include <algorithm>
#include <array>

#include "decode/groups.h"
#include "decode/metar.h"

namespace solmara::decode {

namespace {

constexpr double kKnotsPerMetrePerSecond = 1.943844;

constexpr double kKnotsPerKilometrePerHour = 0.539957;

constexpr double kHectopascalsPerInch = 33.8639;

template <std::size_t N>
bool isOneOf(std::string_view text, const std::array<std::string_view, N>& choices) {
    return std::find(choices.begin(), choices.end(), text) != choices.end();
}

constexpr std::array<std::string_view, 8> kCompass = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};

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
    if (pos < value.size() && value[pos] == '/') ++pos;
    if (pos < value.size() && (value[pos] == 'U' || value[pos] == 'D' || value[pos] == 'N')) ++pos;
    return pos == value.size();
}

// The lowest value of a visual range isRangeValue accepted, in metres.
std::optional<double> lowestRange(std::string_view value) {
    if (value.starts_with("P") || value.starts_with("M")) value.remove_prefix(1);
    const std::string_view four = value.substr(0, 4);
    if (!allDigits(four)) return std::nullopt;
    const bool feet = value.find("FT") != std::string_view::npos;
    const int first = digitsValue(four);
    return feet ? first * 0.3048 : first;
}

// The six figures of a runway state after "Rnn/" (deposit, extent, depth,
// braking), or CLRD and the braking.
bool isRunwayStateValue(std::string_view value) {
    if (value.size() != 6) return false;
    const std::string_view figures = value.starts_with("CLRD") ? value.substr(4) : value;
    return std::all_of(figures.begin(), figures.end(), isDigitOrSlash);
}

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

}  // namespace

bool endsTheBody(std::string_view group) {
    return group == "RMK" || group == "NOSIG" || group == "BECMG" || group == "TEMPO" ||
           (group.size() > 2 && group.starts_with("FM") && allDigits(group.substr(2)));
}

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
        wind.variable = false;
    } else if (direction == "VRB") {
        wind.variable = true;
    } else if (direction != "///") {
        return std::nullopt;
    }
    // Reads ff(f) or //, removing it from `rest`; false when neither is there.
    const auto readSpeed = [factor](std::string_view& rest, std::optional<double>& speed,
                                    bool* above) {
        if (rest.starts_with("//")) {
            rest.remove_prefix(2);
            return true;
        }
        if (rest.starts_with("P")) {
            rest.remove_prefix(1);
            if (above) *above = true;
        }
        std::size_t digits = 0;
        while (digits < rest.size() && digits < 3 && isDigit(rest[digits])) ++digits;
        if (digits < 2) return false;
        speed = roundToTenth(digitsValue(rest.substr(0, digits)) * factor);
        rest.remove_prefix(digits);
        return true;
    };
    std::string_view rest = body.substr(3);
    if (!readSpeed(rest, wind.speed, &wind.speedAbove)) return std::nullopt;
    if (!rest.empty()) {
        if (rest[0] != 'G') return std::nullopt;
        rest.remove_prefix(1);
        if (!readSpeed(rest, wind.gust, nullptr) || !rest.empty()) return std::nullopt;
    }
    return wind;
}

std::optional<Sector> variableSector(std::string_view group) {
    if (group.size() != 7 || group[3] != 'V' || !allDigits(group.substr(0, 3)) ||
        !allDigits(group.substr(4))) {
        return std::nullopt;
    }
    const Sector sector{digitsValue(group.substr(0, 3)), digitsValue(group.substr(4))};
    if (sector.from > 360 || sector.to > 360) return std::nullopt;
    return sector;
}

std::optional<double> metricVisibility(std::string_view group) {
    if (group.size() != 4 && !(group.size() == 7 && group.ends_with("NDV"))) return std::nullopt;
    const std::string_view digits = group.substr(0, 4);
    if (!allDigits(digits)) return std::nullopt;
    const int metres = digitsValue(digits);
    return metres == 9999 ? 10000 : metres;
}

std::optional<DirectedVisibility> minimumVisibility(std::string_view group) {
    if (group.size() <= 4 || group.size() > 6 || !allDigits(group.substr(0, 4)) ||
        !isOneOf(group.substr(4), kCompass)) {
        return std::nullopt;
    }
    return DirectedVisibility{static_cast<double>(digitsValue(group.substr(0, 4))),
                              group.substr(4)};
}

std::optional<PrevailingVisibility> prevailingVisibility(std::span<const std::string_view> groups,
                                                         std::size_t at) {
    const std::string_view group = groups[at];
    if (const auto m = metricVisibility(group))
        return PrevailingVisibility{*m, 1, group.size() == 4};
    if (const auto miles = statuteMiles(group))
        return PrevailingVisibility{*miles * kMetresPerMile, 1, false};
    if (group.size() <= 2 && allDigits(group) && at + 1 < groups.size()) {
        if (const auto fraction = statuteMiles(groups[at + 1], true))
            return PrevailingVisibility{(digitsValue(group) + *fraction) * kMetresPerMile, 2,
                                        false};
    }
    return std::nullopt;
}

std::optional<double> statuteMiles(std::string_view group, bool fractionOnly) {
    if (!group.ends_with("SM")) return std::nullopt;
    std::string_view value = group.substr(0, group.size() - 2);
    if (!fractionOnly && (value.starts_with("P") || value.starts_with("M"))) value.remove_prefix(1);
    if (!fractionOnly && allDigits(value) && value.size() <= 2) return digitsValue(value);
    return properFraction(value);
}

RunwayGroup runwayGroup(std::string_view group, std::optional<double>& lowestMetres) {
    if (group.size() == 8 && allDigits(group.substr(0, 2))) {
        return std::all_of(group.begin(), group.end(), isDigitOrSlash) ? RunwayGroup::State
                                                                       : RunwayGroup::None;
    }
    if (group == "SNOCLO" || group == "R/SNOCLO") return RunwayGroup::State;
    const std::size_t slash = group.find('/');
    if (!group.starts_with("R") || slash == std::string_view::npos ||
        !isRunwayDesignator(group.substr(1, slash - 1))) {
        return RunwayGroup::None;
    }
    const std::string_view value = group.substr(slash + 1);
    if (isRunwayStateValue(value) || value == "SNOCLO") return RunwayGroup::State;
    if (!isRangeValue(value)) return RunwayGroup::None;
    if (const auto lowest = lowestRange(value)) lowestMetres = lowest;
    return RunwayGroup::VisualRange;
}

bool isSeaState(std::string_view group) {
    if (!group.starts_with("W")) return false;
    std::string_view rest = group.substr(1);
    if (rest.starts_with("M")) rest.remove_prefix(1);
    if (rest.size() < 5 || !std::all_of(rest.begin(), rest.begin() + 2, isDigitOrSlash) ||
        rest[2] != '/') {
        return false;
    }
    const std::string_view sea = rest.substr(3);
    const std::string_view figures = sea.substr(1);
    if (!std::all_of(figures.begin(), figures.end(), isDigitOrSlash)) return false;
    return (sea[0] == 'S' && figures.size() == 1) ||
           (sea[0] == 'H' && !figures.empty() && figures.size() <= 3);
}

bool isRainfall(std::string_view group) {
    // RF, the last ten minutes' rain, then the day's so far, in millimetres.
    static constexpr std::string_view shape = "RF##.#/###.#";
    if (group.size() != shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == '#' ? !isDigitOrSlash(group[i]) : group[i] != shape[i]) return false;
    }
    return true;
}

bool isColourState(std::string_view group) {
    static constexpr std::array<std::string_view, 7> colours = {"BLU",  "WHT", "GRN", "YLO1",
                                                                "YLO2", "AMB", "RED"};
    if (group.starts_with("BLACK")) group.remove_prefix(5);
    if (group.ends_with("+")) group.remove_suffix(1);
    return isOneOf(group, colours);
}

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

bool isRecentWeather(std::string_view group) {
    if (group.size() <= 2 || !group.starts_with("RE")) return false;
    const std::string_view weather = group.substr(2);
    return allSlashes(weather) || isWeather(weather, false);
}

std::optional<CloudLayer> parseCloudLayer(std::string_view group) {
    const auto isType = [](std::string_view type) {
        return type == "CB" || type == "TCU" || type == "///";
    };
    const auto base = [](std::string_view height) -> std::optional<double> {
        if (allDigits(height)) return digitsValue(height) * 100;
        return std::nullopt;
    };
    if (group.starts_with("VV")) {
        const std::string_view height = group.substr(2);
        if (height.size() != 3 || !(allDigits(height) || allSlashes(height))) return std::nullopt;
        return CloudLayer{"VV", base(height), {}};
    }
    if (group.size() < 5) return std::nullopt;
    const std::string_view amount = group.substr(0, 3);
    if (amount == "///" && (group.substr(3) == "CB" || group.substr(3) == "TCU")) {
        return CloudLayer{amount, std::nullopt, group.substr(3)};
    }
    if (group.size() < 6) return std::nullopt;
    const std::string_view height = group.substr(3, 3);
    const std::string_view type = group.substr(6);
    static constexpr std::array<std::string_view, 5> amounts = {"FEW", "SCT", "BKN", "OVC", "///"};
    if (!isOneOf(amount, amounts) || !(allDigits(height) || allSlashes(height)) ||
        !(type.empty() || isType(type))) {
        return std::nullopt;
    }
    if (amount == "///" && allSlashes(height) && type.empty()) return std::nullopt;
    return CloudLayer{amount, base(height), type};
}

void Ceiling::add(const CloudLayer& layer) {
    if (layer.amount != "BKN" && layer.amount != "OVC" && layer.amount != "VV") return;
    if (!layer.baseFeet) {
        heightUnknown = true;
    } else if (!feet || *layer.baseFeet < *feet) {
        feet = layer.baseFeet;
    }
}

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

bool readPressure(std::string_view group, char unit, std::optional<double>& pressure) {
    if (group.size() != 5 || group[0] != unit) return false;
    const std::string_view figures = group.substr(1);
    if (allSlashes(figures)) return true;
    if (!allDigits(figures)) return false;
    const int value = digitsValue(figures);
    pressure = unit == 'Q' ? value : roundToTenth(value / 100.0 * kHectopascalsPerInch);
    return true;
}

}  // namespace solmara::decode
