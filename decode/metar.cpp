#include "decode/metar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "decode/conditions.h"
#include "decode/groups.h"
#include "decode/report_groups.h"

namespace solmara::decode {

namespace {

// Where the columns of a cloud layer go.
struct LayerColumns {
    std::string Columns::*amount;
    std::optional<double> Columns::*base;
    std::string Columns::*type;
};

constexpr std::array<LayerColumns, 4> kLayerColumns = {{
    {&Columns::camada1_cobertura, &Columns::camada1_base_pes, &Columns::camada1_tipo},
    {&Columns::camada2_cobertura, &Columns::camada2_base_pes, &Columns::camada2_tipo},
    {&Columns::camada3_cobertura, &Columns::camada3_base_pes, &Columns::camada3_tipo},
    {&Columns::camada4_cobertura, &Columns::camada4_base_pes, &Columns::camada4_tipo},
}};

// Appends a group to a column of groups, one blank between them.
void addGroup(std::string& column, std::string_view group) {
    if (!column.empty()) column += ' ';
    column += group;
}

void addGroups(std::string& column, std::span<const std::string_view> groups) {
    for (const std::string_view group : groups) addGroup(column, group);
}

}  // namespace

void decodeReport(std::span<const std::string_view> groups, Columns& out, bool corrected) {
    // The body, then the trend, then the remarks: each ends where the next
    // begins.
    const auto remarks = std::find(groups.begin(), groups.end(), "RMK");
    const auto trend = std::find_if(groups.begin(), remarks, endsTheBody);
    const std::span<const std::string_view> body =
        groups.first(static_cast<std::size_t>(trend - groups.begin()));
    out.automatica = false;
    out.correcao = corrected;
    out.nil = false;
    out.cavok = false;
    if (std::find(body.begin(), body.end(), "NIL") != body.end()) {
        out.nil = true;
        out.automatica = std::find(body.begin(), body.end(), "AUTO") != body.end();
        out.correcao = corrected || std::find(body.begin(), body.end(), "COR") != body.end();
        return;
    }
    addGroups(out.tendencia, std::span(trend, remarks));
    if (remarks != groups.end()) addGroups(out.observacoes, std::span(remarks + 1, groups.end()));

    bool haveWind = false;
    bool haveSector = false;
    bool haveVisibility = false;
    bool haveMinimum = false;
    bool haveVertical = false;
    bool haveTemperatures = false;
    bool haveQ = false;
    bool haveA = false;
    std::optional<double> q;
    std::optional<double> a;
    Ceiling ceiling;
    std::size_t layers = 0;

    // The first group of a kind gives its value; a second one is reported as
    // not understood. Returns whether the value is free and takes it.
    const auto first = [](bool& taken) { return !std::exchange(taken, true); };
    const auto unknown = [&out](std::string_view group) { addGroup(out.nao_decodificado, group); };

    // The groups every report has are tried first; no group matches two
    // readers, so the order only saves time.
    for (std::size_t i = 0; i < body.size(); ++i) {
        const std::string_view group = body[i];
        if (allSlashes(group)) continue;  // what the sensors could not give
        if (const auto wind = parseWind(group)) {
            if (!first(haveWind)) {
                unknown(group);
                continue;
            }
            out.vento_direcao_graus = wind->direction;
            out.vento_velocidade_kt = wind->speed;
            out.rajada_kt = wind->gust;
            out.vento_variavel = wind->variable;
            out.vento_mais_de = wind->speedAbove;
            continue;
        }
        // The prevailing visibility, in one of its forms.
        std::optional<double> metres;
        std::size_t used = 1;
        bool metric = false;
        if (group == "CAVOK") {
            metres = 10000;
        } else if (const auto v = prevailingVisibility(body, i)) {
            metres = v->metres;
            used = v->groups;
            metric = used == 1 && group.size() == 4 && metricVisibility(group);
        }
        if (metres) {
            if (first(haveVisibility)) {
                out.visibilidade_m = metres;
                if (group == "CAVOK") out.cavok = true;
                i += used - 1;
            } else if (metric && first(haveMinimum)) {
                // "0750 0450": a second figure without a direction is the
                // minimum visibility.
                out.visibilidade_minima_m = metres;
            } else {
                unknown(group);
            }
            continue;
        }
        if (const auto layer = parseCloudLayer(group)) {
            ceiling.add(*layer);
            addGroup(out.nuvens, group);
            if (layer->amount == "VV") {
                if (first(haveVertical)) out.vv_pes = layer->baseFeet;
            } else if (layers < kLayerColumns.size()) {
                const LayerColumns& to = kLayerColumns[layers++];
                (out.*to.amount).assign(layer->amount);
                out.*to.base = layer->baseFeet;
                (out.*to.type).assign(layer->type);
            }
            continue;
        }
        std::optional<double> temperature;
        std::optional<double> dewPoint;
        if (readTemperatures(group, temperature, dewPoint)) {
            if (!first(haveTemperatures)) {
                unknown(group);
                continue;
            }
            out.temperatura_c = temperature;
            out.ponto_orvalho_c = dewPoint;
            continue;
        }
        std::optional<double> pressure;
        if (readPressure(group, 'Q', pressure)) {
            if (!first(haveQ))
                unknown(group);
            else
                q = pressure;
            continue;
        }
        if (readPressure(group, 'A', pressure)) {
            if (!first(haveA))
                unknown(group);
            else
                a = pressure;
            continue;
        }
        if (isWeather(group, true)) {
            addGroup(out.tempo_presente, group);
            continue;
        }
        if (group == "NSC" || group == "NCD" || group == "SKC" || group == "CLR") {
            continue;
        }
        if (group == "AUTO") {
            out.automatica = true;
            continue;
        }
        if (group == "COR") {
            out.correcao = true;
            continue;
        }
        if (const auto sector = variableSector(group)) {
            if (!first(haveSector)) {
                unknown(group);
                continue;
            }
            out.vento_setor_de_graus = sector->from;
            out.vento_setor_ate_graus = sector->to;
            continue;
        }
        if (const auto minimum = minimumVisibility(group)) {
            if (!first(haveMinimum)) {
                unknown(group);
                continue;
            }
            out.visibilidade_minima_m = minimum->metres;
            out.visibilidade_minima_direcao.assign(minimum->direction);
            continue;
        }
        std::optional<double> lowestRange;
        if (const RunwayGroup runway = runwayGroup(group, lowestRange);
            runway != RunwayGroup::None) {
            if (runway == RunwayGroup::VisualRange) {
                addGroup(out.rvr, group);
                if (lowestRange && (!out.rvr_min_m || *lowestRange < *out.rvr_min_m))
                    out.rvr_min_m = lowestRange;
            }
            continue;
        }
        if (isRecentWeather(group)) {
            addGroup(out.tempo_recente, group);
            continue;
        }
        if (const std::size_t length = windShearLength(body, i)) {
            addGroups(out.cortante_vento, body.subspan(i, length));
            i += length - 1;
            continue;
        }
        if (isSeaState(group) || isRainfall(group) || isColourState(group)) continue;
        unknown(group);
    }

    out.teto_pes = ceiling.feet;
    // A dew point above the temperature is reported as it stands, but no
    // humidity above saturation is made of it.
    if (out.temperatura_c && out.ponto_orvalho_c && *out.ponto_orvalho_c <= *out.temperatura_c) {
        out.umidade_relativa_pct =
            roundToTenth(relativeHumidity(*out.temperatura_c, *out.ponto_orvalho_c));
    }
    // Stations that give both give Q as measured; A is then a conversion.
    out.qnh_hpa = q ? q : a;
    out.categoria_voo = flightCategory(out.visibilidade_m, ceiling.feet, ceiling.heightUnknown);
    out.condicao_visual = visualCondition(out.visibilidade_m, ceiling.feet, ceiling.heightUnknown);
}

}  // namespace solmara::decode
