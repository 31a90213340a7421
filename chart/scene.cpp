#include "chart/scene.h"

#include <cmath>
#include <cstdio>

#include "chart/time.h"

namespace solmara::chart {

std::string decimalText(double v) {
    const double rounded = std::round(v * 10) / 10;
    char text[32];
    if (rounded == std::floor(rounded)) {
        std::snprintf(text, sizeof text, "%.0f", rounded == 0 ? 0.0 : rounded);
    } else {
        std::snprintf(text, sizeof text, "%.1f", rounded);
    }
    std::string out = text;
    for (char& c : out)
        if (c == '.') c = ',';
    return out;
}

std::string percentText(std::size_t part, std::size_t whole) {
    if (whole == 0) return "0 %";
    return decimalText(100.0 * static_cast<double>(part) / static_cast<double>(whole)) + " %";
}

std::string tooFewReports(std::string_view locality, std::size_t reports) {
    if (reports == 0) return std::string(locality) + " não tem METAR nem SPECI no período.";
    return std::string(locality) + " tem um só informe no período: é pouco para um gráfico.";
}

Scene makeScene(const std::vector<Locality>& localities, std::string_view locality, const Period& p,
                View view, const SceneOptions& options) {
    Scene s;
    s.view = view;
    s.locality = std::string(locality);
    bool any = false;
    for (const Locality& l : localities) any = any || !l.reports.empty();
    if (!any) {
        s.sentence = std::string(kNoReports);
        return s;
    }
    const Locality* chosen = nullptr;
    for (const Locality& l : localities)
        if (l.name == locality) chosen = &l;
    if (!chosen) {
        s.sentence = tooFewReports(locality, 0);
        return s;
    }
    s.series = hourlySeries(chosen->reports, p, options.fetchedHours);
    if (s.series.reports < 2) {
        s.sentence = tooFewReports(locality, s.series.reports);
        return s;
    }
    if (view == View::Series && options.taf) addTaf(s.series, *options.taf);
    if (view == View::Climatology) s.grid = climatology(chosen->reports, p);
    if (view == View::Rose) s.rose = windRose(s.series.points, p, options.roseFilter);
    return s;
}

std::string accessibleName(const Scene& s) {
    if (s.locality.empty()) return "Gráfico";
    const char* kind = s.view == View::Series        ? "Gráfico: série de "
                       : s.view == View::Climatology ? "Gráfico: climatologia de "
                                                     : "Gráfico: rosa dos ventos de ";
    return kind + s.locality;
}

std::string cellText(const Climatology& c, int month, int hour) {
    char head[32];
    std::snprintf(head, sizeof head, "%s, %02dh UTC: ", monthAbbreviation(month), hour);
    const ClimatologyCell& cell =
        c.cells[static_cast<std::size_t>(month - 1)][static_cast<std::size_t>(hour)];
    if (cell.reports == 0) return std::string(head) + "sem informe";
    std::string text = std::string(head) + percentText(cell.belowVfr, cell.reports) +
                       " abaixo de VFR (" + std::to_string(cell.reports) +
                       (cell.reports == 1 ? " informe" : " informes");
    if (cell.reports < kFewCellReports)
        text += ", menos de " + std::to_string(kFewCellReports) + ": estimativa fraca";
    return text + ")";
}

namespace {

std::string roseDescription(const Scene& s);

}  // namespace

std::string roseCaption(const Scene& s) {
    const WindRose& r = s.rose;
    const HourlySeries& h = s.series;
    std::string out = std::string(roseFilterText(r.filter)) + " · " + std::to_string(r.counted()) +
                      (r.counted() == 1 ? " informe" : " informes") + " de " +
                      hourText(h.period.first) + " a " +
                      hourText(h.period.first + h.period.hours - 1) + " UTC";
    if (r.variable + r.untold > 0)
        out += " · fora da rosa: " + std::to_string(r.variable) + " VRB, " +
               std::to_string(r.untold) + " sem direção (/////)";
    return out;
}

namespace {

std::string roseDescription(const Scene& s) {
    const WindRose& r = s.rose;
    std::string out = "Rosa dos ventos de " + s.locality + ", " + roseCaption(s) + ".";
    if (r.counted() == 0) return out + " Nenhum informe na rosa.";
    if (r.filter != RoseFilter::Gusts) out += " Calmo: " + percentText(r.calms, r.counted()) + ".";
    std::size_t best = 0;
    for (std::size_t i = 1; i < kSectors; ++i)
        if (r.inSector(i) > r.inSector(best)) best = i;
    if (r.inSector(best) > 0)
        out += " O setor mais frequente é " + std::string(sectorName(best)) + " (" +
               percentText(r.inSector(best), r.counted()) + ").";
    return out;
}

}  // namespace

std::string description(const Scene& s) {
    if (!s.sentence.empty()) return s.sentence;
    const HourlySeries& h = s.series;
    if (s.view == View::Rose) return roseDescription(s);
    std::string out =
        (s.view == View::Series ? "Série de " : "Climatologia de ") + s.locality + ", de " +
        hourText(h.period.first) + " a " + hourText(h.period.first + h.period.hours - 1) +
        " UTC: " + std::to_string(h.reports) + (h.reports == 1 ? " informe" : " informes");
    if (const auto t = valueRange(h.points, {&Report::temperature})) {
        out += "; temperatura de " + decimalText(t->first) + " a " + decimalText(t->second) + " °C";
    } else {
        out += "; sem temperatura";
    }
    out += "; " + std::to_string(h.missingHours) + " de " + std::to_string(h.fetchedHours()) +
           " horas sem METAR (" + percentText(h.missingHours, h.fetchedHours()) + ")";
    if (h.pendingHours > 0)
        out += "; " + std::to_string(h.pendingHours) +
               (h.pendingHours == 1 ? " hora ainda não obtida" : " horas ainda não obtidas");
    if (h.categorised > 0) {
        out += "; " + percentText(h.belowVfr, h.categorised) +
               " dos informes com categoria abaixo de VFR.";
    } else {
        out += "; nenhum informe com categoria de voo.";
    }
    if (s.view == View::Series && h.tafHours > 0)
        out += " TAF: " + std::to_string(h.tafHours) + " horas com previsão, " +
               std::to_string(h.tafWorseHours) + " delas com uma alternativa de categoria pior.";
    if (s.view == View::Climatology) {
        int filled = 0, bestMonth = 0, bestHour = 0;
        double best = -1;
        for (int m = 1; m <= 12; ++m) {
            for (int hour = 0; hour < 24; ++hour) {
                const ClimatologyCell& c =
                    s.grid.cells[static_cast<std::size_t>(m - 1)][static_cast<std::size_t>(hour)];
                if (c.reports == 0) continue;
                ++filled;
                const double share = static_cast<double>(c.belowVfr) / c.reports;
                if (share > best) {
                    best = share;
                    bestMonth = m;
                    bestHour = hour;
                }
            }
        }
        out += " Grade de mês por hora UTC, parcela abaixo de VFR: " + std::to_string(filled) +
               " de 288 células com informe";
        if (filled > 0) out += "; a maior em " + cellText(s.grid, bestMonth, bestHour);
        out += ".";
    }
    return out;
}

}  // namespace solmara::chart
