#include "decode/conditions.h"

#include <cmath>

#include "decode/report_groups.h"

namespace solmara::decode {

std::string flightCategory(std::optional<double> visibilityMetres,
                           std::optional<double> ceilingFeet, bool ceilingHeightUnknown) {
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
    if (ceilingHeightUnknown) return "";
    if (ceilingBelow(1000) || below(3)) return "IFR";
    if ((ceilingFeet && *ceilingFeet <= 3000) || atMost(5)) return "MVFR";
    return visibilityMetres ? "VFR" : "";
}

std::string visualCondition(std::optional<double> visibilityMetres,
                            std::optional<double> ceilingFeet, bool ceilingHeightUnknown) {
    if ((ceilingFeet && *ceilingFeet < 1500) || (visibilityMetres && *visibilityMetres < 5000))
        return "IMC";
    return visibilityMetres && !ceilingHeightUnknown ? "VMC" : "";
}

double relativeHumidity(double temperature, double dewPoint) {
    const auto saturation = [](double t) { return 6.112 * std::exp(17.67 * t / (t + 243.5)); };
    return 100 * saturation(dewPoint) / saturation(temperature);
}

}  // namespace solmara::decode
