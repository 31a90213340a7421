#include "decode/metar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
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

namespace {

// A report's body read group by group into `out`. The first group of a kind
// gives its value; a second one is reported as not understood.
class BodyReader {
  public:
    explicit BodyReader(Columns& out) : out_(out) {}

    // Reads the group at `i` of `body`, with those that belong to it: how
    // many groups that took (at least 1). The groups every report has are
    // tried first; no group matches two readers, so the order only saves
    // time.
    std::size_t read(std::span<const std::string_view> body, std::size_t i) {
        const std::string_view group = body[i];
        if (allSlashes(group)) return 1;  // what the sensors could not give
        if (takeWind(group)) return 1;
        if (const std::size_t used = takeVisibility(body, i)) return used;
        if (takeCloud(group) || takeTemperatures(group) || takePressure(group) || takeWord(group) ||
            takeSector(group) || takeMinimum(group) || takeRunway(group))
            return 1;
        if (isRecentWeather(group)) {
            addGroup(out_.tempo_recente, group);
            return 1;
        }
        if (const std::size_t length = windShearLength(body, i)) {
            addGroups(out_.cortante_vento, body.subspan(i, length));
            return length;
        }
        if (!isSeaState(group) && !isRainfall(group) && !isColourState(group)) unknown(group);
        return 1;
    }

    // What the groups read make together: the ceiling, the humidity, the
    // QNH, the flight category and the visual condition.
    void finish() {
        out_.teto_pes = ceiling_.feet;
        // A dew point above the temperature is reported as it stands, but no
        // humidity above saturation is made of it.
        if (out_.temperatura_c && out_.ponto_orvalho_c &&
            *out_.ponto_orvalho_c <= *out_.temperatura_c) {
            out_.umidade_relativa_pct =
                roundToTenth(relativeHumidity(*out_.temperatura_c, *out_.ponto_orvalho_c));
        }
        // Stations that give both give Q as measured; A is then a conversion.
        out_.qnh_hpa = q_ ? q_ : a_;
        out_.categoria_voo =
            flightCategory(out_.visibilidade_m, ceiling_.feet, ceiling_.heightUnknown);
        out_.condicao_visual =
            visualCondition(out_.visibilidade_m, ceiling_.feet, ceiling_.heightUnknown);
    }

  private:
    // Whether the value of a kind is still free, taking it.
    static bool first(bool& taken) { return !std::exchange(taken, true); }
    void unknown(std::string_view group) { addGroup(out_.nao_decodificado, group); }

    bool takeWind(std::string_view group) {
        const auto wind = parseWind(group);
        if (!wind) return false;
        if (!first(haveWind_)) {
            unknown(group);
            return true;
        }
        out_.vento_direcao_graus = wind->direction;
        out_.vento_velocidade_kt = wind->speed;
        out_.rajada_kt = wind->gust;
        out_.vento_variavel = wind->variable;
        out_.vento_mais_de = wind->speedAbove;
        return true;
    }

    // The prevailing visibility, in one of its forms, or a second metric
    // figure as the minimum: the groups it took, 0 when it is none.
    std::size_t takeVisibility(std::span<const std::string_view> body, std::size_t i) {
        const std::string_view group = body[i];
        const auto seen = group == "CAVOK" ? PrevailingVisibility{.metres = 10000}
                                           : prevailingVisibility(body, i);
        if (!seen) return 0;
        if (first(haveVisibility_)) {
            out_.visibilidade_m = seen->metres;
            if (group == "CAVOK") out_.cavok = true;
            return seen->used;
        }
        if (seen->fourDigits && first(haveMinimum_)) {
            // "0750 0450": a second figure without a direction is the
            // minimum visibility.
            out_.visibilidade_minima_m = seen->metres;
        } else {
            unknown(group);
        }
        return 1;
    }

    bool takeCloud(std::string_view group) {
        const auto layer = parseCloudLayer(group);
        if (!layer) return false;
        ceiling_.add(*layer);
        addGroup(out_.nuvens, group);
        if (layer->amount == "VV") {
            if (first(haveVertical_)) out_.vv_pes = layer->baseFeet;
        } else if (layers_ < kLayerColumns.size()) {
            const LayerColumns& to = kLayerColumns[layers_++];
            (out_.*to.amount).assign(layer->amount);
            out_.*to.base = layer->baseFeet;
            (out_.*to.type).assign(layer->type);
        }
        return true;
    }

    bool takeTemperatures(std::string_view group) {
        std::optional<double> temperature;
        std::optional<double> dewPoint;
        if (!readTemperatures(group, temperature, dewPoint)) return false;
        if (!first(haveTemperatures_)) {
            unknown(group);
            return true;
        }
        out_.temperatura_c = temperature;
        out_.ponto_orvalho_c = dewPoint;
        return true;
    }

    // QNH in hectopascals (Q) or inches of mercury (A).
    bool takePressure(std::string_view group) {
        std::optional<double> pressure;
        for (const auto& [letter, taken, value] :
             {std::tuple{'Q', &haveQ_, &q_}, std::tuple{'A', &haveA_, &a_}}) {
            if (!readPressure(group, letter, pressure)) continue;
            if (!first(*taken))
                unknown(group);
            else
                *value = pressure;
            return true;
        }
        return false;
    }

    // Present weather, and the words that stand alone.
    bool takeWord(std::string_view group) {
        if (isWeather(group, true)) {
            addGroup(out_.tempo_presente, group);
            return true;
        }
        if (group == "NSC" || group == "NCD" || group == "SKC" || group == "CLR") return true;
        if (group == "AUTO") {
            out_.automatica = true;
            return true;
        }
        if (group == "COR") {
            out_.correcao = true;
            return true;
        }
        return false;
    }

    bool takeSector(std::string_view group) {
        const auto sector = variableSector(group);
        if (!sector) return false;
        if (!first(haveSector_)) {
            unknown(group);
            return true;
        }
        out_.vento_setor_de_graus = sector->from;
        out_.vento_setor_ate_graus = sector->to;
        return true;
    }

    bool takeMinimum(std::string_view group) {
        const auto minimum = minimumVisibility(group);
        if (!minimum) return false;
        if (!first(haveMinimum_)) {
            unknown(group);
            return true;
        }
        out_.visibilidade_minima_m = minimum->metres;
        out_.visibilidade_minima_direcao.assign(minimum->direction);
        return true;
    }

    bool takeRunway(std::string_view group) {
        std::optional<double> lowestRange;
        const RunwayGroup runway = runwayGroup(group, lowestRange);
        if (runway == RunwayGroup::None) return false;
        if (runway == RunwayGroup::VisualRange) {
            addGroup(out_.rvr, group);
            if (lowestRange && (!out_.rvr_min_m || *lowestRange < *out_.rvr_min_m))
                out_.rvr_min_m = lowestRange;
        }
        return true;
    }

    Columns& out_;
    bool haveWind_ = false;
    bool haveSector_ = false;
    bool haveVisibility_ = false;
    bool haveMinimum_ = false;
    bool haveVertical_ = false;
    bool haveTemperatures_ = false;
    bool haveQ_ = false;
    bool haveA_ = false;
    std::optional<double> q_;
    std::optional<double> a_;
    Ceiling ceiling_;
    std::size_t layers_ = 0;
};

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

    BodyReader reader(out);
    for (std::size_t i = 0; i < body.size();) i += reader.read(body, i);
    reader.finish();
}

}  // namespace solmara::decode
