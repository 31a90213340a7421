#pragma once
// The wind rose: a locality's reports over a period counted by the
// direction the wind blows from and by its speed.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "chart/reports.h"
#include "chart/series.h"

namespace solmara::chart {

// Which reports a rose counts: all of them; those below VFR (MVFR, IFR or
// LIFR, as the climatology counts them); IFR or LIFR; IMC; or each report
// with a gust, by the gust's speed rather than the wind's.
enum class RoseFilter { All, BelowVfr, IfrOrWorse, Imc, Gusts };
inline constexpr std::array<RoseFilter, 5> kRoseFilters = {RoseFilter::All, RoseFilter::BelowVfr,
                                                           RoseFilter::IfrOrWorse, RoseFilter::Imc,
                                                           RoseFilter::Gusts};
// The command line's names: "todos", "abaixo-vfr", "ifr-ou-pior", "imc",
// "rajadas"; nullopt for any other.
std::optional<RoseFilter> roseFilterNamed(std::string_view name);
// The window's and the caption's words for a filter: "todos os informes",
// "abaixo de VFR", "IFR ou pior", "IMC", "rajadas".
std::string_view roseFilterText(RoseFilter f);

// 16 sectors of 22.5°, the first centred on north, clockwise.
inline constexpr std::size_t kSectors = 16;
// "N", "NNE", "NE", ..., "NNO": the sectors' names, east "L" and west "O".
std::string_view sectorName(std::size_t sector);
// The sector of a direction in true degrees (any value; 360 is north).
std::size_t sectorOf(float degrees);

// Speed classes, kt: 1–5, 6–10, 11–15, 16–20, 21–25 and above 25. A speed
// above 0 and at most 5 is the first; 25.5 is the last.
inline constexpr std::size_t kSpeedClasses = 6;
std::size_t speedClassOf(float knots);
// "1–5 kt", ..., "> 25 kt".
std::string_view speedClassText(std::size_t speedClass);

struct WindRose {
    RoseFilter filter = RoseFilter::All;
    // counts[sector][class]: the reports with a direction and a speed above 0.
    std::array<std::array<std::size_t, kSpeedClasses>, kSectors> counts{};
    std::size_t calms = 0;       // speed 0
    std::size_t variable = 0;    // VRB, left out
    std::size_t untold = 0;      // no direction or no speed ("/////"), left out
    std::size_t considered = 0;  // reports the filter kept, left out ones included
    // Reports on the rose: in a sector or calm.
    std::size_t counted() const;
    std::size_t inSector(std::size_t sector) const;
};
// The rose of `reports` in `p` under `filter`. With RoseFilter::Gusts only
// reports with a gust count, each in its direction's sector and its gust's
// class (never calm).
WindRose windRose(std::span<const Report> reports, const Period& p, RoseFilter filter);

}  // namespace solmara::chart
