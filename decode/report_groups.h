#pragma once
// The groups of a METAR or SPECI body, one kind at a time: each reader says
// whether a group is of its kind and, where it has one, gives its value.

#include <cmath>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace solmara::decode {

// `value` rounded to a tenth, halves away from zero.
inline double roundToTenth(double value) {
    return std::round(value * 10) / 10;
}

// Whether `group` ends the body: RMK, or a trend group (NOSIG, BECMG, TEMPO,
// FM followed by digits).
bool endsTheBody(std::string_view group);

// A wind group in knots: direction in degrees (none for VRB or ///), speed
// and gust (none when missing).
struct Wind {
    std::optional<double> direction;
    std::optional<double> speed;
    std::optional<double> gust;
};

// dddff(f)[Gff(f)] with KT, MPS or KMH: ddd is degrees, VRB or ///; ff is
// two or three digits (after a P for "more than") or //. Speeds in knots,
// converted ones to a tenth.
std::optional<Wind> parseWind(std::string_view group);

// dddVddd.
bool isVariableSector(std::string_view group);

// Four digits in metres, 9999 standing for 10 km or more; "NDV" may follow
// (no directional variation, from automatic stations).
std::optional<double> metricVisibility(std::string_view group);

// Four digits and a compass point: the minimum visibility and its direction.
bool isMinimumVisibility(std::string_view group);

// Statute miles: "10SM", "1/2SM", and "P6SM" or "M1/4SM" taken at their
// bound. `fractionOnly` accepts only a bare fraction, the second group of
// "1 1/2SM".
std::optional<double> statuteMiles(std::string_view group, bool fractionOnly = false);

// Rnn[LCR]/ with a visual range or a runway state, or the older eight
// figures of a runway state (runway, then the six).
bool isRunwayGroup(std::string_view group);

// How many groups from `at` make a wind-shear group: "WS Rnn", "WS RWYnn",
// "WS TKOF RWYnn", "WS LDG RWYnn" or "WS ALL RWY"; 0 when none does.
std::size_t windShearLength(std::span<const std::string_view> groups, std::size_t at);

// [+-][VC][descriptor][phenomena], at least a descriptor or a phenomenon:
// "-RA", "+TSRA", "VCSH", "FZFG", "TS", "SHRASN".
bool isWeather(std::string_view group, bool intensity);

// RE and the weather without intensity ("RETSRA"), or RE// from automatic
// stations.
bool isRecentWeather(std::string_view group);

// A cloud layer or a vertical visibility, as its group gives it.
struct CloudLayer {
    // FEW, SCT, BKN or OVC; "///" when the amount is unknown; "VV" for a
    // vertical visibility.
    std::string_view amount;
    std::optional<double> baseFeet;  // none when the group gives /// for it
    std::string_view type;           // CB, TCU, "///" or empty
};

// A layer: FEW, SCT, BKN, OVC or /// for the amount, three digits or /// for
// the base in hundreds of feet, then nothing, CB, TCU or ///; /// and a type
// alone ("///TCU", a layer whose amount and base are both unknown); or VV and
// three digits or ///. A bare "//////" is no layer: it says nothing.
std::optional<CloudLayer> parseCloudLayer(std::string_view group);

// What the layers of a report or a forecast say of the ceiling, fed one
// layer at a time.
struct Ceiling {
    // The lowest base of a BKN, OVC or VV layer, in feet; none when there is
    // no such layer with a known base.
    std::optional<double> feet;
    // Some BKN, OVC or VV layer has an unknown base (BKN///, VV///), so the
    // ceiling may be lower than `feet`, or there may be one where `feet` is
    // none. A layer of unknown amount (///015) is not taken as a ceiling.
    bool heightUnknown = false;
    void add(const CloudLayer& layer);
};

// T'T'/T'dT'd: each two digits, after M when below zero, or // when missing;
// the dew point may be left out ("27/").
bool readTemperatures(std::string_view group, std::optional<double>& temperature,
                      std::optional<double>& dewPoint);

// Q and four digits in hectopascals, or A and four digits in hundredths of an
// inch of mercury; //// when missing. `pressure` gets hectopascals.
bool readPressure(std::string_view group, char unit, std::optional<double>& pressure);

}  // namespace solmara::decode
