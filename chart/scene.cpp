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
                View view) {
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
    s.series = hourlySeries(chosen->reports, p);
    if (s.series.reports < 2) {
        s.sentence = tooFewReports(locality, s.series.reports);
        return s;
    }
    if (view == View::Climatology) s.grid = climatology(chosen->reports, p);
    return s;
}

std::string accessibleName(const Scene& s) {
    if (s.locality.empty()) return "Gráfico";
    return std::string(s.view == View::Series ? "Gráfico: série de "
                                              : "Gráfico: climatologia de ") +
           s.locality;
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

std::string description(const Scene& s) {
    if (!s.sentence.empty()) return s.sentence;
    const HourlySeries& h = s.series;
    std::string out =
        (s.view == View::Series ? "Série de " : "Climatologia de ") + s.locality + ", de " +
        hourText(h.period.first) + " a " + hourText(h.period.first + h.period.hours - 1) +
        " UTC: " + std::to_string(h.reports) + (h.reports == 1 ? " informe" : " informes");
    if (const auto t = valueRange({&h.temperature})) {
        out += "; temperatura de " + decimalText(t->first) + " a " + decimalText(t->second) + " °C";
    } else {
        out += "; sem temperatura";
    }
    out += "; " + std::to_string(h.missingHours) + " de " + std::to_string(h.period.hours) +
           " horas sem METAR (" + percentText(h.missingHours, h.category.size()) + ")";
    if (h.categorised > 0) {
        out += "; " + percentText(h.belowVfr, h.categorised) +
               " dos informes com categoria abaixo de VFR.";
    } else {
        out += "; nenhum informe com categoria de voo.";
    }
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
