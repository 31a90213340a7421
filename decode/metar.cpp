#include "decode/metar.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "decode/groups.h"
#include "decode/report_groups.h"

namespace solmara::decode {

namespace {

std::string joined(const std::vector<std::string_view>& groups) {
    std::string out;
    for (const std::string_view group : groups) {
        if (!out.empty()) out += ' ';
        out += group;
    }
    return out;
}

}  // namespace

void decodeReport(std::span<const std::string_view> groups, Columns& out) {
    const auto end = std::find_if(groups.begin(), groups.end(), endsTheBody);
    const std::span<const std::string_view> body =
        groups.first(static_cast<std::size_t>(end - groups.begin()));
    if (std::find(body.begin(), body.end(), "NIL") != body.end()) return;

    bool haveWind = false;
    bool haveVisibility = false;
    bool haveTemperatures = false;
    bool haveQ = false;
    bool haveA = false;
    std::optional<double> q;
    std::optional<double> a;
    std::optional<double> ceiling;
    std::vector<std::string_view> weather;
    std::vector<std::string_view> clouds;
    std::vector<std::string_view> unknown;

    // The first group of a kind gives its value; a second one is reported as
    // not understood. Returns whether the value is free and takes it.
    const auto first = [](bool& taken) { return !std::exchange(taken, true); };

    for (std::size_t i = 0; i < body.size(); ++i) {
        const std::string_view group = body[i];
        if (allSlashes(group) || group == "AUTO" || group == "COR") continue;
        if (group == "NSC" || group == "NCD" || group == "SKC" || group == "CLR") continue;
        if (isVariableSector(group) || isMinimumVisibility(group) || isRunwayGroup(group) ||
            isRecentWeather(group)) {
            continue;
        }
        if (const std::size_t length = windShearLength(body, i)) {
            i += length - 1;
            continue;
        }
        if (const auto wind = parseWind(group)) {
            if (!first(haveWind)) {
                unknown.push_back(group);
                continue;
            }
            out.vento_direcao_graus = wind->direction;
            out.vento_velocidade_kt = wind->speed;
            out.rajada_kt = wind->gust;
            continue;
        }
        // The prevailing visibility, in one of its forms.
        std::optional<double> metres;
        std::size_t used = 1;
        if (group == "CAVOK") {
            metres = 10000;
        } else if (const auto m = metricVisibility(group)) {
            metres = *m;
        } else if (const auto miles = statuteMiles(group)) {
            metres = *miles * kMetresPerMile;
        } else if (group.size() <= 2 && allDigits(group) && i + 1 < body.size()) {
            if (const auto fraction = statuteMiles(body[i + 1], true)) {
                metres = (digitsValue(group) + *fraction) * kMetresPerMile;
                used = 2;
            }
        }
        if (metres) {
            if (!first(haveVisibility)) {
                unknown.push_back(group);
                continue;
            }
            out.visibilidade_m = metres;
            i += used - 1;
            continue;
        }
        std::optional<double> layer;
        if (isCloudLayer(group, layer)) {
            if (layer && (!ceiling || *layer < *ceiling)) ceiling = layer;
            clouds.push_back(group);
            continue;
        }
        if (isWeather(group, true)) {
            weather.push_back(group);
            continue;
        }
        std::optional<double> temperature;
        std::optional<double> dewPoint;
        if (readTemperatures(group, temperature, dewPoint)) {
            if (!first(haveTemperatures)) {
                unknown.push_back(group);
                continue;
            }
            out.temperatura_c = temperature;
            out.ponto_orvalho_c = dewPoint;
            continue;
        }
        std::optional<double> pressure;
        if (readPressure(group, 'Q', pressure)) {
            if (!first(haveQ))
                unknown.push_back(group);
            else
                q = pressure;
            continue;
        }
        if (readPressure(group, 'A', pressure)) {
            if (!first(haveA))
                unknown.push_back(group);
            else
                a = pressure;
            continue;
        }
        unknown.push_back(group);
    }

    out.tempo_presente = joined(weather);
    out.nuvens = joined(clouds);
    out.teto_pes = ceiling;
    if (out.temperatura_c && out.ponto_orvalho_c) {
        out.umidade_relativa_pct =
            roundToTenth(relativeHumidity(*out.temperatura_c, *out.ponto_orvalho_c));
    }
    // Stations that give both give Q as measured; A is then a conversion.
    out.qnh_hpa = q ? q : a;
    out.categoria_voo = flightCategory(out.visibilidade_m, ceiling);
    out.nao_decodificado = joined(unknown);
}

std::string flightCategory(std::optional<double> visibilityMetres,
                           std::optional<double> ceilingFeet) {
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
    if (ceilingBelow(1000) || below(3)) return "IFR";
    if ((ceilingFeet && *ceilingFeet <= 3000) || atMost(5)) return "MVFR";
    return visibilityMetres ? "VFR" : "";
}

std::string visualCondition(std::optional<double> visibilityMetres,
                            std::optional<double> ceilingFeet) {
    if (ceilingFeet && *ceilingFeet < 1500) return "IMC";
    if (!visibilityMetres) return "";
    return *visibilityMetres < 5000 ? "IMC" : "VMC";
}

double relativeHumidity(double temperature, double dewPoint) {
    const auto saturation = [](double t) { return 6.112 * std::exp(17.67 * t / (t + 243.5)); };
    return 100 * saturation(dewPoint) / saturation(temperature);
}

}  // namespace solmara::decode
