#include "chart/rose.h"

#include <cmath>

namespace solmara::chart {

std::optional<RoseFilter> roseFilterNamed(std::string_view name) {
    if (name == "todos") return RoseFilter::All;
    if (name == "abaixo-vfr") return RoseFilter::BelowVfr;
    if (name == "ifr-ou-pior") return RoseFilter::IfrOrWorse;
    if (name == "imc") return RoseFilter::Imc;
    if (name == "rajadas") return RoseFilter::Gusts;
    return std::nullopt;
}

std::string_view roseFilterText(RoseFilter f) {
    switch (f) {
        case RoseFilter::All:
            return "todos os informes";
        case RoseFilter::BelowVfr:
            return "abaixo de VFR";
        case RoseFilter::IfrOrWorse:
            return "IFR ou pior";
        case RoseFilter::Imc:
            return "IMC";
        case RoseFilter::Gusts:
            return "rajadas";
    }
    return {};
}

std::string_view sectorName(std::size_t sector) {
    static constexpr std::string_view names[kSectors] = {"N",  "NNE", "NE", "ENE", "L",  "ESE",
                                                         "SE", "SSE", "S",  "SSO", "SO", "OSO",
                                                         "O",  "ONO", "NO", "NNO"};
    return sector < kSectors ? names[sector] : std::string_view{};
}

std::size_t sectorOf(float degrees) {
    double d = std::fmod(static_cast<double>(degrees) + 11.25, 360.0);
    if (d < 0) d += 360;
    return static_cast<std::size_t>(d / 22.5) % kSectors;
}

std::size_t speedClassOf(float knots) {
    if (knots <= 5) return 0;
    if (knots > 25) return kSpeedClasses - 1;
    return static_cast<std::size_t>(std::ceil(knots / 5)) - 1;
}

std::string_view speedClassText(std::size_t c) {
    static constexpr std::string_view names[kSpeedClasses] = {"1–5 kt",   "6–10 kt",  "11–15 kt",
                                                              "16–20 kt", "21–25 kt", "> 25 kt"};
    return c < kSpeedClasses ? names[c] : std::string_view{};
}

std::size_t WindRose::inSector(std::size_t sector) const {
    std::size_t n = 0;
    for (const std::size_t c : counts[sector]) n += c;
    return n;
}

std::size_t WindRose::counted() const {
    std::size_t n = calms;
    for (std::size_t s = 0; s < kSectors; ++s) n += inSector(s);
    return n;
}

WindRose windRose(std::span<const Report> reports, const Period& p, RoseFilter filter) {
    WindRose rose;
    rose.filter = filter;
    const std::int64_t from = p.first * 60, to = (p.first + p.hours) * 60;
    for (const Report& r : reports) {
        if (r.minute < from || r.minute >= to) continue;
        bool kept = true;
        switch (filter) {
            case RoseFilter::All:
                break;
            case RoseFilter::BelowVfr:
                kept = belowVfr(r.category);
                break;
            case RoseFilter::IfrOrWorse:
                kept = r.category == Category::IFR || r.category == Category::LIFR;
                break;
            case RoseFilter::Imc:
                kept = r.visual == Visual::IMC;
                break;
            case RoseFilter::Gusts:
                kept = !std::isnan(r.gust);
                break;
        }
        if (!kept) continue;
        ++rose.considered;
        const float speed = filter == RoseFilter::Gusts ? r.gust : r.wind;
        if (r.variable) {
            ++rose.variable;
        } else if (std::isnan(speed)) {
            ++rose.untold;
        } else if (speed <= 0 && filter != RoseFilter::Gusts) {
            ++rose.calms;
        } else if (std::isnan(r.direction)) {
            ++rose.untold;
        } else {
            ++rose.counts[sectorOf(r.direction)][speedClassOf(speed)];
        }
    }
    return rose;
}

}  // namespace solmara::chart
