#pragma once
// TAFs held against what was observed: each forecast hour's range of allowed
// conditions against the worst report of that hour, and the scores a
// verification desk reads (percent correct, Heidke skill score, POD, FAR,
// CSI), per aerodrome and per lead-time bin.
//
// Pure: the inputs are what the decoders give (a TAF's hourly rows, the
// reports' categories), the outputs values and lines of text.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "decode/message.h"
#include "decode/taf.h"
#include "decode/time.h"

namespace solmara::verify {

using decode::DateTime;

// The two schemes verified: the flight category (LIFR, IFR, MVFR, VFR) and
// the visual condition (IMC, VMC). An index into the per-scheme arrays below.
enum Scheme : std::size_t { kFlightCategory = 0, kVisualCondition = 1 };
inline constexpr std::size_t kSchemes = 2;

// What one TAF allowed for one scheme in one hour: the prevailing value and
// the range over it and every alternative touching the hour. Values are the
// decoders' texts ("IFR", "VMC", ...); empty when the TAF gave none.
struct Allowed {
    std::string prevailing;
    std::string worst;
    std::string best;
};

// One hour H of a TAF's validity, [H, H+1).
struct ForecastHour {
    DateTime hour;  // H, minute 0
    int leadHours;  // whole hours from the issue time to H, rounded down
    std::array<Allowed, kSchemes> allowed;
};

struct Taf {
    std::string localidade;
    DateTime issued;
    std::string emenda;  // "AMD", "COR" or empty
    DateTime validFrom;  // [validFrom, validTo)
    DateTime validTo;
    bool nilOrCancelled = false;      // NIL or CNL: nothing to verify
    std::vector<ForecastHour> hours;  // in time order
};

// A METAR or SPECI as the verification needs it.
struct Report {
    std::string localidade;
    bool speci = false;
    DateTime issued;
    std::array<std::string, kSchemes> value;  // categoria_voo, condicao_visual; empty: none
};

// The hours verified, both ends included, each at minute 0.
struct Period {
    DateTime first;
    DateTime last;
};

enum class Outcome { Hit, Worse, Better, NoObservation, NoForecast };

// The text of an outcome in the table: "acerto", "pior_que_previsto",
// "melhor_que_previsto", "sem observação"; empty for NoForecast.
std::string outcomeText(Outcome outcome);

struct HourResult {
    std::string localidade;
    DateTime issued;
    std::string emenda;
    ForecastHour forecast;
    // Per scheme: the METAR da hora's value and the worst of the hour (empty
    // when there is none), and the outcome.
    std::array<std::string, kSchemes> observedMetar;
    std::array<std::string, kSchemes> observedWorst;
    std::array<Outcome, kSchemes> outcome{};
};

// A decoded TAF as the verification takes it, its hours from tafHours;
// nullopt without a location or an issue time, or (unless NIL) a validity.
std::optional<Taf> tafOf(const decode::Taf& taf);
// A decoded METAR or SPECI with a location and an issue time; nullopt for
// any other message.
std::optional<Report> reportOf(const decode::Decoded& message);

// Pairs every TAF with the reports of its aerodrome.
//
// A TAF that is not NIL or CNL is verified over its hours H from its issue
// time rounded up to the hour (or its validity start, if later) to the hour
// before its validity end, and only within `period`. An AMD (a CNL included)
// ends the verification of the latest TAF of its aerodrome issued before it,
// from the amendment's issue time rounded up to the hour. A COR takes the
// place, for all its hours, of the latest TAF of its aerodrome with the same
// validity issued at or before it.
//
// For hour H and a scheme, the METAR da hora is the latest METAR (not SPECI)
// with a value for that scheme issued in [H-10 min, H+10 min]; the worst of
// the hour is the worst value among it and every report with a value issued
// in [H, H+1). With neither, the outcome is NoObservation. The worst value is
// compared with the TAF's range: within it a Hit, worse than its worst
// Worse, better than its best Better.
//
// Rows come TAF by TAF in the order given, each TAF's hours in time order.
std::vector<HourResult> verifyTafs(std::span<const Taf> tafs, std::span<const Report> reports,
                                   const Period& period);

// The lead-time bins of the summary: [0,6), [6,12), [12,18), [18,24),
// [24,30) and 30 or more hours.
inline constexpr std::size_t kLeadBins = 6;
std::size_t leadBin(int leadHours);

// Counts for one scheme and one set of hours.
struct Counts {
    std::int64_t verified = 0;  // hours with an observation (and a forecast)
    std::int64_t hits = 0, worse = 0, better = 0;
    // Prevailing forecast (row) against the METAR da hora (column), worst
    // first: LIFR IFR MVFR VFR, or IMC VMC in the first two cells.
    std::array<std::array<std::int64_t, 4>, 4> table{};
};

struct AerodromeSummary {
    std::string localidade;
    std::int64_t hoursVerified = 0;  // by the flight category
    std::int64_t hoursWithoutObservation = 0;
    // [scheme][0] all hours, [scheme][1 + bin] each lead-time bin.
    std::array<std::array<Counts, 1 + kLeadBins>, kSchemes> counts{};
};

// The results summed per aerodrome, in the order of `aerodromes`; an
// aerodrome of the results not named there follows in order of first
// appearance.
std::vector<AerodromeSummary> summarise(std::span<const HourResult> results,
                                        std::span<const std::string> aerodromes);

// Scores of a 2x2 event: hits a, false alarms b, misses c, correct negatives d.
struct EventCounts {
    std::int64_t hits = 0, misses = 0, falseAlarms = 0, correctNegatives = 0;
};
// The event "IFR or worse" (flight category) or "IMC" (visual condition):
// the prevailing forecast against the METAR da hora.
EventCounts eventCounts(const Counts& counts, Scheme scheme);

// A score as a fraction num/den, so that the rounding is exact.
struct Fraction {
    std::int64_t num = 0;
    std::int64_t den = 0;  // zero: undefined
};
Fraction percentCorrect(const Counts& counts);  // of the 4x4 table
Fraction heidkeSkill(const Counts& counts);     // (PC - E) / (1 - E)
Fraction probabilityOfDetection(const EventCounts& e);
Fraction falseAlarmRatio(const EventCounts& e);
Fraction criticalSuccessIndex(const EventCounts& e);

// `value` with `decimals` decimals, rounded half away from zero; "–" when
// the denominator is zero. `scale` multiplies first (100 for a percentage).
std::string formatFraction(const Fraction& value, int decimals, std::int64_t scale = 1);

// The summary's lines, without line ends: the aerodrome's line, then for
// categoria_voo and for condicao_visual the line of all hours and one per
// bin, then the flight category's table.
std::vector<std::string> summaryLines(const AerodromeSummary& summary);

// The summary's lines of all hours for `locality` (categoria_voo's, then
// condicao_visual's), as a view's caption.
std::vector<std::string> allHoursLines(std::span<const HourResult> results,
                                       const std::string& locality);

// One hour of a locality as the verification view draws it: the latest TAF
// issued before the hour (its prevailing category and the worst it
// allowed), the worst category observed in the hour, and whether that was
// worse than the TAF allowed. Empty texts where there is none.
struct StripHour {
    std::string prevailing;
    std::string worstAllowed;
    std::string observed;
    bool bust = false;
};
// The hours of `period` for `locality`, in order, from the results of
// verifyTafs (each hour from the row of the latest-issued TAF verified then).
std::vector<StripHour> verificationStrip(std::span<const HourResult> results,
                                         const std::string& locality, const Period& period);

// The hourly table: its column names and one row's values (empty text for a
// missing value; times "AAAA-MM-DDThh:mmZ").
const std::vector<std::string>& verificationColumns();
std::vector<std::string> verificationRow(const HourResult& result);

}  // namespace solmara::verify
