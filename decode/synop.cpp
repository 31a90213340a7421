#include "decode/synop.h"

#include <algorithm>
#include <vector>

#include "decode/conditions.h"
#include "decode/groups.h"
#include "decode/message.h"
#include "decode/report_groups.h"

namespace solmara::decode {

namespace {

using Groups = std::span<const std::string_view>;

// Five figures or slashes: the shape of every coded group.
bool isCodeGroup(std::string_view group) {
    return group.size() == 5 &&
           std::all_of(group.begin(), group.end(), [](char c) { return isDigit(c) || c == '/'; });
}

// The value of `count` figures at `at`; nullopt when any is not a digit.
std::optional<int> figures(std::string_view group, std::size_t at, std::size_t count) {
    const std::string_view part = group.substr(at, count);
    if (part.size() != count || !allDigits(part)) return std::nullopt;
    return digitsValue(part);
}

bool slashes(std::string_view group, std::size_t at, std::size_t count) {
    const std::string_view part = group.substr(at, count);
    return part.size() == count && allSlashes(part);
}

// `count` figures at `at` read into `out`; true when they were figures or
// slashes (missing), false when they are neither.
bool readFigures(std::string_view group, std::size_t at, std::size_t count,
                 std::optional<int>& out) {
    if (const auto value = figures(group, at, count)) {
        out = value;
        return true;
    }
    return slashes(group, at, count);
}

// snTTT: a sign figure (0 above zero, 1 below) and tenths of a degree.
bool readSignedTenths(std::string_view group, std::optional<double>& out) {
    if (slashes(group, 1, 4)) return true;
    const auto value = figures(group, 2, 3);
    if ((group[1] != '0' && group[1] != '1') || !value) return false;
    out = (group[1] == '1' ? -*value : *value) / 10.0;
    return true;
}

// PPPP: tenths of a hectopascal, the thousand left out.
bool readPressure(std::string_view group, std::optional<double>& out) {
    if (slashes(group, 1, 4)) return true;
    const auto value = figures(group, 1, 4);
    if (!value) return false;
    const double hpa = *value / 10.0;
    out = hpa < 500 ? hpa + 1000 : hpa;
    return true;
}

// Code table 4377, each code as the lower bound of its range, in metres.
std::optional<double> visibilityMetres(int vv) {
    if (vv <= 50) return vv * 100.0;
    if (vv <= 55) return std::nullopt;  // not used
    if (vv <= 80) return (vv - 50) * 1000.0;
    if (vv <= 88) return (30 + (vv - 80) * 5) * 1000.0;
    if (vv == 89) return 70000.0;
    static constexpr double kNineties[] = {0, 50, 200, 500, 1000, 2000, 4000, 10000, 20000, 50000};
    return kNineties[vv - 90];
}

// Code table 1600, the lower bound of each range in metres.
constexpr double kCloudBase[] = {0, 50, 100, 200, 300, 600, 1000, 1500, 2000, 2500};

// Code table 4019: the hours tR stands for (0 is not a period).
constexpr int kPeriodHours[] = {0, 6, 12, 18, 24, 1, 2, 3, 9, 15};

struct Precipitation {
    std::optional<double> millimetres;
    std::optional<double> hours;
};

// 6RRRtR by code tables 3590 and 4019; false when it is not of that shape.
bool readPrecipitation(std::string_view group, Precipitation& out) {
    std::optional<int> amount;
    std::optional<int> period;
    if (!readFigures(group, 1, 3, amount) || !readFigures(group, 4, 1, period)) return false;
    if (amount) out.millimetres = *amount >= 990 ? (*amount - 990) / 10.0 : *amount;
    if (period && *period > 0) out.hours = kPeriodHours[*period];
    return true;
}

std::string joined(const std::vector<std::string_view>& groups) {
    std::string out;
    for (const std::string_view group : groups) {
        if (!out.empty()) out += ' ';
        out += group;
    }
    return out;
}

// Where each section of a report begins: 222Dsvs, 333, 444, 555.
bool isSectionMark(std::string_view group) {
    return group == "333" || group == "444" || group == "555" ||
           (group.size() == 5 && group.starts_with("222"));
}

struct Reading {
    SynopReport& out;
    std::vector<std::string_view> unknown;
    std::optional<int> precipitationIndicator;  // iR
    bool precipitationRead = false;
};

// iRixhVV and Nddff, by position, and the 00fff that follows ff 99; returns
// the index of the first group after them.
std::size_t readFixedGroups(Reading& r, Groups g) {
    // A report may have no section 1; a 222 group here is iRixhVV or Nddff.
    const auto sectionThreeToFive = [](std::string_view group) {
        return group == "333" || group == "444" || group == "555";
    };
    if (g.empty() || sectionThreeToFive(g[0])) return 0;
    {
        const std::string_view group = g[0];
        if (isCodeGroup(group)) {
            std::optional<int> ir, h, vv;
            readFigures(group, 0, 1, ir);
            readFigures(group, 2, 1, h);
            readFigures(group, 3, 2, vv);
            if (ir && *ir <= 4) r.precipitationIndicator = ir;
            if (h) r.out.base_nuvem_baixa = kCloudBase[*h];
            if (vv) r.out.visibilidade_m = visibilityMetres(*vv);
        } else {
            r.unknown.push_back(group);
        }
    }
    if (g.size() < 2 || sectionThreeToFive(g[1])) return 1;
    const std::string_view group = g[1];
    if (!isCodeGroup(group)) {
        r.unknown.push_back(group);
        return 2;
    }
    std::optional<int> n, dd, ff;
    readFigures(group, 0, 1, n);
    readFigures(group, 1, 2, dd);
    readFigures(group, 3, 2, ff);
    r.out.nuvens_total_oitavos = n;
    if (dd && *dd <= 36) r.out.vento_direcao_graus = *dd * 10;
    if (ff) r.out.vento_velocidade = *ff;
    if (ff == 99 && g.size() > 2 && g[2].starts_with("00") && isCodeGroup(g[2])) {
        if (const auto fff = figures(g[2], 2, 3)) r.out.vento_velocidade = *fff;
        return 3;
    }
    return 2;
}

// One group of section 1 after the fixed ones, by its indicator; false when
// it does not read.
bool readSectionOneGroup(Reading& r, std::string_view group) {
    SynopReport& o = r.out;
    switch (group[0]) {
        case '1':
            return readSignedTenths(group, o.temperatura_c);
        case '2':
            if (group[1] == '9') {
                std::optional<int> humidity;
                if (!readFigures(group, 2, 3, humidity) || (humidity && *humidity > 100)) {
                    return false;
                }
                if (humidity) o.umidade_relativa_pct = *humidity;
                return true;
            }
            return readSignedTenths(group, o.ponto_orvalho_c);
        case '3':
            return readPressure(group, o.pressao_estacao_hpa);
        case '4':
            if (std::string_view("12578").find(group[1]) != std::string_view::npos) {
                o.geopotencial = std::string(group.substr(1));
                return true;
            }
            if (group[1] != '0' && group[1] != '9' && !slashes(group, 1, 4)) return false;
            return readPressure(group, o.pressao_mar_hpa);
        case '5': {
            std::optional<int> a, ppp;
            if (!readFigures(group, 1, 1, a) || !readFigures(group, 2, 3, ppp) || (a && *a > 8)) {
                return false;
            }
            o.tendencia_caracteristica = a;
            if (ppp) o.tendencia_hpa = (a && *a >= 5 ? -*ppp : *ppp) / 10.0;
            return true;
        }
        case '6': {
            Precipitation p;
            if (!readPrecipitation(group, p)) return false;
            o.precipitacao_mm = p.millimetres;
            o.precipitacao_periodo_h = p.hours;
            r.precipitationRead = true;
            return true;
        }
        case '7':
            return readFigures(group, 1, 2, o.tempo_presente) &&
                   readFigures(group, 3, 1, o.tempo_passado1) &&
                   readFigures(group, 4, 1, o.tempo_passado2);
        case '8':
            return readFigures(group, 1, 1, o.nuvens_baixas_oitavos) &&
                   readFigures(group, 2, 1, o.nuvem_baixa) &&
                   readFigures(group, 3, 1, o.nuvem_media) &&
                   readFigures(group, 4, 1, o.nuvem_alta);
        default:  // 9GGgg has no column; 0 is no group of section 1
            return false;
    }
}

// Section 1 after its fixed groups, `from` on.
void readSectionOne(Reading& r, Groups g, std::size_t from) {
    char last = '0';
    for (std::size_t at = from; at < g.size(); ++at) {
        const std::string_view group = g[at];
        if (!isCodeGroup(group) || group[0] <= last || group[0] == '/' ||
            !readSectionOneGroup(r, group)) {
            r.unknown.push_back(group);
            continue;
        }
        last = group[0];
    }
}

void readSectionThree(Reading& r, Groups g) {
    SynopReport& o = r.out;
    const bool precipitationHere = r.precipitationIndicator == 0 || r.precipitationIndicator == 2;
    std::optional<std::size_t> lastSix;
    for (std::size_t at = 0; at < g.size(); ++at) {
        if (isCodeGroup(g[at]) && g[at][0] == '6') lastSix = at;
    }
    char highest = '0';  // the highest indicator so far
    bool haveMax = false, haveMin = false, haveSunshine = false, have24h = false;
    for (std::size_t at = 0; at < g.size(); ++at) {
        const std::string_view group = g[at];
        bool read = false;
        if (isCodeGroup(group) && group[0] != '/') {
            const char indicator = group[0];
            if (indicator == '1' && highest <= '1' && !haveMax) {
                read = haveMax = readSignedTenths(group, o.temp_max_c);
            } else if (indicator == '2' && highest <= '2' && !haveMin) {
                read = haveMin = readSignedTenths(group, o.temp_min_c);
            } else if (group.starts_with("55") && highest <= '5' && !haveSunshine) {
                std::optional<int> tenths;
                if (readFigures(group, 2, 3, tenths) && (!tenths || *tenths <= 240)) {
                    if (tenths) o.insolacao_h = *tenths / 10.0;
                    read = haveSunshine = true;
                }
            } else if (indicator == '6' && at == lastSix && precipitationHere &&
                       !r.precipitationRead) {
                Precipitation p;
                if (readPrecipitation(group, p)) {
                    o.precipitacao_mm = p.millimetres;
                    o.precipitacao_periodo_h = p.hours;
                    read = r.precipitationRead = true;
                }
            } else if (indicator == '7' && highest <= '7' && !have24h) {
                std::optional<int> tenths;
                if (readFigures(group, 1, 4, tenths)) {
                    if (tenths) o.precipitacao_24h_mm = *tenths == 9999 ? 0 : *tenths / 10.0;
                    read = have24h = true;
                }
            }
            highest = std::max(highest, indicator);
        }
        if (!read) r.unknown.push_back(group);
    }
}

}  // namespace

Row synopRow(const SynopReport& r) {
    Row row;
    row.reserve(33);
    addText(row, "prefixo", r.prefixo);
    addText(row, "estacao", r.estacao);
    addText(row, "observacao", r.observacao);
    addText(row, "vento_unidade", r.vento_unidade);
    addBoolean(row, "vento_estimado", r.vento_estimado);
    addNumber(row, "nuvens_total_oitavos", r.nuvens_total_oitavos);
    addNumber(row, "vento_direcao_graus", r.vento_direcao_graus);
    addNumber(row, "vento_velocidade", r.vento_velocidade);
    addNumber(row, "visibilidade_m", r.visibilidade_m);
    addNumber(row, "base_nuvem_baixa", r.base_nuvem_baixa);
    addNumber(row, "temperatura_c", r.temperatura_c);
    addNumber(row, "ponto_orvalho_c", r.ponto_orvalho_c);
    addNumber(row, "umidade_relativa_pct", r.umidade_relativa_pct);
    addNumber(row, "pressao_estacao_hpa", r.pressao_estacao_hpa);
    addNumber(row, "pressao_mar_hpa", r.pressao_mar_hpa);
    addText(row, "geopotencial", r.geopotencial);
    addNumber(row, "tendencia_caracteristica", r.tendencia_caracteristica);
    addNumber(row, "tendencia_hpa", r.tendencia_hpa);
    addNumber(row, "precipitacao_mm", r.precipitacao_mm);
    addNumber(row, "precipitacao_periodo_h", r.precipitacao_periodo_h);
    addNumber(row, "tempo_presente", r.tempo_presente);
    addNumber(row, "tempo_passado1", r.tempo_passado1);
    addNumber(row, "tempo_passado2", r.tempo_passado2);
    addNumber(row, "nuvens_baixas_oitavos", r.nuvens_baixas_oitavos);
    addNumber(row, "nuvem_baixa", r.nuvem_baixa);
    addNumber(row, "nuvem_media", r.nuvem_media);
    addNumber(row, "nuvem_alta", r.nuvem_alta);
    addNumber(row, "temp_max_c", r.temp_max_c);
    addNumber(row, "temp_min_c", r.temp_min_c);
    addNumber(row, "precipitacao_24h_mm", r.precipitacao_24h_mm);
    addNumber(row, "insolacao_h", r.insolacao_h);
    addText(row, "secoes_outras", r.secoes_outras);
    addText(row, "nao_decodificado", r.nao_decodificado);
    return row;
}

SynopReport decodeSynopStation(std::string_view prefixo, std::string_view dayHour,
                               std::span<const std::string_view> groups,
                               const DateTime& reference) {
    SynopReport out;
    out.prefixo = std::string(prefixo);
    if (!groups.empty()) out.estacao = std::string(groups[0]);
    if (dayHour.size() == 5) {
        const auto day = figures(dayHour, 0, 2);
        const auto hour = figures(dayHour, 2, 2);
        if (day && hour) {
            if (const auto placed = placeDay(*day, *hour, 0, reference)) {
                out.observacao = formatTime(*placed);
            }
        }
        const char iw = dayHour[4];
        if (iw == '0' || iw == '1') out.vento_unidade = "MPS";
        if (iw == '3' || iw == '4') out.vento_unidade = "KT";
        if (std::find(groups.begin(), groups.end(), "NIL") != groups.end()) return out;
        if (!out.vento_unidade.empty()) out.vento_estimado = iw == '0' || iw == '3';
    } else if (std::find(groups.begin(), groups.end(), "NIL") != groups.end()) {
        return out;
    }

    Reading r{out, {}, {}, false};
    const Groups report = groups.empty() ? Groups() : Groups(groups).subspan(1);
    // The sections, each from its mark to the next. The fixed groups come
    // first: an Nddff of 222ff is a wind, not section 2.
    const std::size_t fixed = readFixedGroups(r, report);
    std::size_t end =
        std::find_if(report.begin() + fixed, report.end(), isSectionMark) - report.begin();
    readSectionOne(r, report.first(end), fixed);
    bool sectionThreeRead = false;
    std::vector<std::string_view> other;
    while (end < report.size()) {
        const std::size_t begin = end;
        end =
            std::find_if(report.begin() + begin + 1, report.end(), isSectionMark) - report.begin();
        const Groups section = report.subspan(begin, end - begin);
        if (section[0] == "333" && !sectionThreeRead) {
            sectionThreeRead = true;
            readSectionThree(r, section.subspan(1));
        } else if (section[0] == "333") {
            r.unknown.insert(r.unknown.end(), section.begin(), section.end());
        } else {
            other.insert(other.end(), section.begin(), section.end());
        }
    }
    if (!r.precipitationRead && r.precipitationIndicator == 3) out.precipitacao_mm = 0;
    if (!out.umidade_relativa_pct && out.temperatura_c && out.ponto_orvalho_c) {
        out.umidade_relativa_pct =
            roundToTenth(relativeHumidity(*out.temperatura_c, *out.ponto_orvalho_c));
    }
    out.secoes_outras = joined(other);
    out.nao_decodificado = joined(r.unknown);
    return out;
}

std::optional<SynopReport> SynopReader::line(std::string_view line, const DateTime& reference) {
    std::string_view text = trimBlanks(line);
    if (text.ends_with('=')) text.remove_suffix(1);
    const std::vector<std::string_view> groups = splitGroups(text);
    const auto isStation = [](std::string_view g) { return g.size() == 5 && allDigits(g); };
    const auto isDayHour = [](std::string_view g) {
        return g.size() == 5 && allDigits(g.substr(0, 4)) && (isDigit(g[4]) || g[4] == '/');
    };
    for (std::size_t at = 0; at + 2 < groups.size(); ++at) {
        if (groups[at] != "AAXX" || !isDayHour(groups[at + 1]) || !isStation(groups[at + 2])) {
            continue;
        }
        const auto offset = static_cast<std::size_t>(groups[at].data() - line.data());
        state_ = {true, std::string(trimBlanks(line.substr(0, offset))),
                  std::string(groups[at + 1]), referenceFor(line, reference)};
        return decodeSynopStation(state_.prefixo, state_.dayHour, Groups(groups).subspan(at + 2),
                                  state_.reference);
    }
    if (state_.open && !groups.empty() && isStation(groups[0])) {
        return decodeSynopStation(state_.prefixo, state_.dayHour, groups, state_.reference);
    }
    state_.open = false;
    return std::nullopt;
}

}  // namespace solmara::decode
