#pragma once
// What a view shows of a result: the chart of one locality, or the sentence
// that stands in its place, and the text that tells it to a screen reader.

#include <string>
#include <string_view>
#include <vector>

#include "chart/rose.h"
#include "chart/series.h"

namespace solmara::chart {

enum class View { Series, Climatology, Rose };

// The sentences shown in place of a chart.
inline constexpr std::string_view kNoReports =
    "O resultado não tem METAR nem SPECI com informe para desenhar.";
// "<CCCC> tem um só informe no período: é pouco para um gráfico." and, for a
// locality without any, "<CCCC> não tem METAR nem SPECI no período."
std::string tooFewReports(std::string_view locality, std::size_t reports);

struct Scene {
    View view = View::Series;
    std::string locality;
    // Not empty: shown in place of the chart, and the chart's description.
    std::string sentence;
    HourlySeries series;
    Climatology grid;  // for View::Climatology
    WindRose rose;     // for View::Rose
};

// What a scene is made with besides its data: the hours of the period a
// run has fetched so far (the first fetchedHours; all of them after a run),
// and the rose's filter.
struct SceneOptions {
    std::int64_t fetchedHours = INT64_MAX;
    RoseFilter roseFilter = RoseFilter::All;
    // The locality's TAF hours (Collector::tafHours), for the "Série" strip.
    const std::vector<TafHourRecord>* taf = nullptr;
};

// The scene of `view` for `locality` over `p`: the sentence kNoReports when
// no locality has a report, tooFewReports when `locality` has fewer than two
// in the period (or none at all).
Scene makeScene(const std::vector<Locality>& localities, std::string_view locality, const Period& p,
                View view, const SceneOptions& options = {});

// The accessible name of a view's drawing: "Gráfico: série de <CCCC>",
// "Gráfico: climatologia de <CCCC>" or "Gráfico: rosa dos ventos de <CCCC>"
// ("Gráfico" alone without a locality).
std::string accessibleName(const Scene& s);
// What the drawing shows, in a few sentences: the locality, the period, the
// temperature range, the hours without a report (count and share of the
// hours fetched), the hours not fetched yet when there are, and the share
// of reports with a category below VFR; for the climatology also the cells
// with reports and the cell with the largest share; for the rose its filter,
// the reports on it, the calms, the sector most reports come from and the
// reports left out. The sentence when there is one.
std::string description(const Scene& s);
// The rose's caption: "<filtro> · <n> informes de <ini> a <fim> UTC", then
// " · fora da rosa: <v> VRB, <u> sem direção (/////)" when any was left out.
std::string roseCaption(const Scene& s);
// A climatology cell of fewer reports than this is drawn lighter and striped:
// its share is a weak estimate.
inline constexpr unsigned kFewCellReports = 5;

// The tooltip of a climatology cell: "mar, 14h UTC: 25 % abaixo de VFR (8
// informes)", "mar, 14h UTC: 33 % abaixo de VFR (3 informes, menos de 5:
// estimativa fraca)" below kFewCellReports, or "mar, 14h UTC: sem informe".
std::string cellText(const Climatology& c, int month, int hour);

// A share as the charts write it: percent with one decimal and a decimal
// comma, "1,6 %"; a whole percent without decimals, "25 %"; "0 %" for part 0
// and whole 0.
std::string percentText(std::size_t part, std::size_t whole);
// A value with at most one decimal and a decimal comma: "18", "-3,5".
std::string decimalText(double v);

}  // namespace solmara::chart
