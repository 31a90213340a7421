#pragma once
// The groups of a METAR or SPECI body, which TAF and SYNOP share where they
// write the same groups, one kind at a time: each reader says whether a
// group is of its kind and, where it has one, gives its value.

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
    // VRB: true; a direction in degrees: false; ///: none.
    std::optional<bool> variable;
    // A P before the speed: the speed given is a lower bound. A P before the
    // gust alone does not set it.
    bool speedAbove = false;
};

// dddff(f)[Gff(f)] with KT, MPS or KMH: ddd is degrees, VRB or ///; ff is
// two or three digits (after a P for "more than") or //. Speeds in knots,
// converted ones to a tenth.
std::optional<Wind> parseWind(std::string_view group);

// dddVddd: the sector the wind direction varies in, from and to, degrees.
struct Sector {
    int from = 0;
    int to = 0;
};
std::optional<Sector> variableSector(std::string_view group);

// Four digits in metres, 9999 standing for 10 km or more; "NDV" may follow
// (no directional variation, from automatic stations).
std::optional<double> metricVisibility(std::string_view group);

// Four digits and a compass point ("1200SW"): the minimum visibility and its
// direction.
struct DirectedVisibility {
    double metres = 0;
    std::string_view direction;
};
std::optional<DirectedVisibility> minimumVisibility(std::string_view group);

// Metres in a statute mile.
inline constexpr double kMetresPerMile = 1609.344;

// Statute miles: "10SM", "1/2SM", and "P6SM" or "M1/4SM" taken at their
// bound. `fractionOnly` accepts only a bare fraction, the second group of
// "1 1/2SM".
std::optional<double> statuteMiles(std::string_view group, bool fractionOnly = false);

// A prevailing visibility at `groups[at]`, as METAR and TAF write it: metres
// (metricVisibility), statute miles (statuteMiles), or whole miles then a
// fraction ("1 1/2SM", two groups). CAVOK is the caller's.
struct PrevailingVisibility {
    double metres = 0;
    std::size_t used = 1;     // groups it took
    bool fourDigits = false;  // the plain metric form, "0750"
};
std::optional<PrevailingVisibility> prevailingVisibility(std::span<const std::string_view> groups,
                                                         std::size_t at);

// What a runway group is. A visual range: Rnn[LCR]/ then [PM]dddd, a
// [PM]ddddV[PM]dddd range or ////, FT for feet, then an optional trend (U,
// D or N, after a slash or not). A runway state: Rnn/ then six digits or
// slashes, or CLRD and two; Rnn/SNOCLO, R/SNOCLO and SNOCLO (closed by snow);
// or the older eight figures (runway, then the six).
enum class RunwayGroup { None, VisualRange, State };
// `lowestMetres` gets a visual range's lowest value (the lower end of a
// range) in metres, feet at 0.3048 m, a P or M prefix taken as the value
// written; it is left alone for //// and for every other group.
RunwayGroup runwayGroup(std::string_view group, std::optional<double>& lowestMetres);

// Groups understood without a value: sea state (W, the sea's temperature,
// then /S and a state or /H and a wave height: "W08/S3", "WM01/H12"),
// rainfall ("RF00.0/000.0", Australia's), and the colour states (BLU, WHT,
// GRN, YLO1, YLO2, AMB, RED, after BLACK or not, a + after or not).
bool isSeaState(std::string_view group);
bool isRainfall(std::string_view group);
bool isColourState(std::string_view group);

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
