#pragma once
// The "Verificação" view: for one locality, the hours of the period as
// columns, the strip of what the TAFs forecast above the strip of what was
// observed, the hours where the observation was worse than any TAF allowed
// marked between them, and the summary's all-hours figures in the caption.

#include <cairomm/context.h>

#include <optional>
#include <string>
#include <vector>

#include "chart/draw.h"
#include "chart/series.h"
#include "verify/taf_verification.h"

namespace solmara::chart {

struct VerificationChart {
    std::string locality;
    Period period;
    std::vector<verify::StripHour> hours;  // one per hour of `period`
    std::vector<std::string> caption;      // a line each
    // Not empty: drawn in place of the chart (no TAF or no METAR).
    std::string sentence;
};

// The chart of `locality` over `period` from the verification's rows and
// the aerodrome's summary lines: the sentence "<CCCC> não tem TAF no
// período." or "<CCCC> não tem METAR nem SPECI no período." when a side is
// missing, "O resultado não tem TAF para verificar." when no locality has
// one. `caption` is the two lines of all hours, one a scheme. `anyTaf`, when
// given, tells whether some locality has a TAF, for results that hold only
// `locality`'s; else it is whether `results` holds any row.
VerificationChart verificationChart(std::span<const verify::HourResult> results,
                                    const std::string& locality, const verify::Period& period,
                                    bool hasReports, std::vector<std::string> caption,
                                    std::optional<bool> anyTaf = std::nullopt);

// The layout: the forecast strip above the observed one, both over the
// same columns.
struct VerificationLayout {
    Rect forecast, busts, observed;
};
VerificationLayout verificationLayout(double width, double height, const Theme& theme);

void drawVerification(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height,
                      const VerificationChart& chart, const Theme& theme);

// What the drawing shows, for a screen reader: the locality, the period,
// the hours with a TAF, the hours observed and the busts, then the caption;
// the sentence when there is one.
std::string verificationDescription(const VerificationChart& chart);

}  // namespace solmara::chart
