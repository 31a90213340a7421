#pragma once
// A TAF read group by group (the base and each change group, as periods),
// and hour by hour (what prevails and the range the forecaster allowed).

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "decode/message.h"
#include "decode/time.h"

namespace solmara::decode {

// What one group of a TAF gives, as written: a member is empty (nullopt)
// when the group does not give that element.
struct TafElements {
    struct Wind {
        std::optional<double> direction;  // true degrees; none for VRB
        std::optional<double> speed;      // knots
        std::optional<double> gust;       // knots
        bool variable = false;            // VRB
    };
    std::optional<Wind> wind;
    std::optional<double> visibility;  // metres; CAVOK is 10000
    // CAVOK: true; false when the group gives a visibility or clouds without
    // it; empty when it gives neither.
    std::optional<bool> cavok;
    std::optional<std::string> weather;  // the groups, blank-separated; "NSW" as written
    std::optional<std::string> clouds;   // the layers, blank-separated; "NSC", "SKC" as written
    // The lowest BKN, OVC or VV base in feet, of the clouds given (none when
    // they make no ceiling).
    std::optional<double> ceiling;
    // Some BKN, OVC or VV layer given has an unknown base (BKN///).
    bool ceilingHeightUnknown = false;
    std::optional<std::string> windShear;  // "WS020/23030KT"
};

// The conditions at some time: every element as it then stands, inherited
// values filled in. Weather after NSW or CAVOK is empty, and so are clouds
// after CAVOK.
struct TafConditions {
    std::optional<double> windDirection;
    std::optional<double> windSpeed;
    std::optional<double> gust;
    std::optional<double> visibility;  // metres
    std::string weather;
    std::string clouds;
    std::optional<double> ceiling;      // feet
    bool ceilingHeightUnknown = false;  // a BKN///, OVC/// or VV///
};

// `conditions` with what `given` gives put in its place.
TafConditions overlay(TafConditions conditions, const TafElements& given);

// The categories of some conditions, by the METAR's rules (flightCategory,
// visualCondition).
std::string flightCategoryOf(const TafConditions& c);
std::string visualConditionOf(const TafConditions& c);

enum class TafChange {
    Base,
    From,
    Becoming,
    Tempo,
    Prob30,
    Prob40,
    Prob30Tempo,
    Prob40Tempo,
    Inter
};

// "BASE", "FM", "BECMG", "TEMPO", "PROB30", "PROB40", "PROB30 TEMPO",
// "PROB40 TEMPO", "INTER".
std::string_view changeName(TafChange change);

// A group of a TAF: the base, or a change group.
struct TafGroup {
    TafChange change = TafChange::Base;
    std::optional<int> probability;  // percent, for PROB30 and PROB40
    // [start, end): the base and an FM run to the validity's end (an FM to
    // the next FM); empty when a time could not be placed.
    std::optional<DateTime> start;
    std::optional<DateTime> end;
    TafElements given;
    std::string text;     // the group's words as in the message (RMK and after left out)
    std::string unknown;  // groups not understood, blank-separated
};

// A TAF read. Times are placed on the date with their day nearest the issue
// time (the reference when there is none); hour 24 is 00:00 of the next day.
struct Taf {
    bool isTaf = false;  // false: the line is no TAF, and nothing else is set
    std::string prefixo;
    std::string localidade;
    std::optional<DateTime> issued;
    std::optional<DateTime> validFrom;
    std::optional<DateTime> validUntil;
    std::string emenda;                    // "AMD", "COR" or empty
    bool nil = false;                      // TAF CCCC DDHHMMZ NIL
    bool cancelled = false;                // ... CNL
    std::vector<TafGroup> groups;          // the base first, then the change groups in order
    std::optional<double> maxTemperature;  // Celsius, the first TX
    std::optional<DateTime> maxTemperatureAt;
    std::optional<double> minTemperature;  // the first TN
    std::optional<DateTime> minTemperatureAt;
    std::string remarks;  // RMK and what follows it, "AMD NOT SKED" and the like
};

// A TAF's validity, D1H1/D2H2 or the older D1H1H2, placed against
// `reference`; nullopt for another group or a time that cannot exist.
std::optional<std::pair<DateTime, DateTime>> tafValidity(std::string_view group,
                                                         const DateTime& reference);

// Reads the TAF of `line` (a message line, its final "=" present or not).
//
// Header: TAF [AMD|COR] CCCC [DDHHMMZ] then the validity D1H1/D2H2, or the
// older D1H1H2 (010606: the first to the second hour of day 01, the end on the
// next day when it is not later); then NIL, or CNL, or the body.
// Body: the base's elements, then change groups, each an indicator with its
// time: FMDDHHMM (FMHHMM in the old form), BECMG, TEMPO, PROB30, PROB40,
// PROB30 TEMPO, PROB40 TEMPO or INTER with D1H1/D2H2 (H1H2 in the old form,
// placed within the validity). Elements: wind (as METAR, VRB and gusts),
// visibility (metres, CAVOK, statute miles with P6SM and "1 1/2SM"), weather
// (NSW), clouds (NSC, SKC, layers with CB or TCU, VV), WShhh/dddffKT,
// TX[M]nn/DDHHZ and TN[M]nn/DDHHZ. A group that fits none, or a time group
// that names no time (FM256300), goes to the group's `unknown`. RMK, and
// "AMD NOT SKED", "NXT FCST", "AMD LTD" and the like, end the body: they and
// what follows go to `remarks`.
Taf decodeTaf(std::string_view line, const DateTime& reference);
// The same, from what decode() read of `line` against `reference` (the
// header's columns and times are taken from it).
Taf decodeTaf(std::string_view line, const Decoded& header, const DateTime& reference);

// The conditions prevailing at `at`: the base, as changed by every FM that
// starts at or before `at` and every BECMG that ends at or before it, in the
// message's order.
TafConditions prevailingAt(const Taf& taf, const DateTime& at);

// The conditions that hold under group `index` at its start: those
// prevailing then with what the group gives put in their place. Empty
// conditions for a group without a start.
TafConditions conditionsUnder(const Taf& taf, std::size_t index);

// One hour [H, H+1) of a TAF's validity.
struct TafHour {
    DateTime hour;  // H, minute 0
    // Whole hours from the issue time to H, rounded down (-1 for an hour
    // that starts before the issue); none without an issue time.
    std::optional<int> leadHours;
    TafConditions prevailing;
    std::string category;  // categoria_voo of the prevailing conditions
    std::string visual;    // condicao_visual of them
    // The range over the prevailing conditions and every alternative that
    // touches the hour: TEMPO, PROB and INTER groups, a BECMG in its
    // transition, and an FM that starts after H and before H+1 (each as the
    // prevailing conditions with what the group gives in their place).
    // Categories that are empty take no part; an empty result when none has
    // one.
    std::string worstCategory;
    std::string bestCategory;
    std::string worstVisual;
    std::string bestVisual;
    std::optional<double> lowestCeiling;     // feet
    std::optional<double> lowestVisibility;  // metres
    std::optional<double> highestGust;       // knots
    std::vector<std::size_t> alternatives;   // indices into taf.groups, in order
};

// The most hours tafHours gives: a TAF is valid for at most 30 hours, and a
// validity that claims more is cut there.
inline constexpr int kMaxTafHours = 48;

// The hours of the validity, from the hour of its start while H is before
// its end, in order; none for a NIL or cancelled TAF, or one without a
// validity.
std::vector<TafHour> tafHours(const Taf& taf);

// Flight categories from worst to best: LIFR 0, IFR 1, MVFR 2, VFR 3; -1 for
// anything else. Visual conditions: IMC 0, VMC 1, -1 otherwise.
int categoryRank(std::string_view category);
int visualRank(std::string_view condition);

}  // namespace solmara::decode
