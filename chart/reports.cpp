#include "chart/reports.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "chart/time.h"
#include "decode/report_groups.h"
#include "decode/taf.h"

namespace solmara::chart {

namespace {

float value(const std::optional<double>& v) {
    return v ? static_cast<float>(*v) : std::numeric_limits<float>::quiet_NaN();
}

// Whether the report's wind group (the first group of its text that reads
// as one) gives its direction as VRB.
bool variableWind(std::string_view message) {
    std::size_t at = 0;
    while (at < message.size()) {
        while (at < message.size() && static_cast<unsigned char>(message[at]) <= 32) ++at;
        std::size_t end = at;
        while (end < message.size() && static_cast<unsigned char>(message[end]) > 32) ++end;
        std::string_view group = message.substr(at, end - at);
        if (group.ends_with("=")) group.remove_suffix(1);
        if (decode::parseWind(group)) return group.starts_with("VRB");
        at = end;
    }
    return false;
}

// The decoder's condicao_visual, by Brazil's VMC minima.
Visual visualOf(const decode::Columns& c) {
    if (c.condicao_visual == "IMC") return Visual::IMC;
    if (c.condicao_visual == "VMC") return Visual::VMC;
    return Visual::Unknown;
}

}  // namespace

Category categoryOf(std::string_view c) {
    if (c == "VFR") return Category::VFR;
    if (c == "MVFR") return Category::MVFR;
    if (c == "IFR") return Category::IFR;
    if (c == "LIFR") return Category::LIFR;
    return Category::Unknown;
}

std::optional<Report> reportOf(const decode::Decoded& d) {
    const decode::Columns& c = d.columns;
    if ((c.tipo != "METAR" && c.tipo != "SPECI") || c.localidade.empty() || !d.issued ||
        !decode::isValid(*d.issued))
        return std::nullopt;
    const bool anything = c.vento_direcao_graus || c.vento_velocidade_kt || c.visibilidade_m ||
                          c.teto_pes || c.temperatura_c || c.ponto_orvalho_c || c.qnh_hpa ||
                          !c.tempo_presente.empty() || !c.nuvens.empty() ||
                          !c.categoria_voo.empty() || !c.nao_decodificado.empty();
    if (!anything) return std::nullopt;
    return Report{
        .minute = minuteNumber(*d.issued),
        .temperature = value(c.temperatura_c),
        .dewPoint = value(c.ponto_orvalho_c),
        .qnh = value(c.qnh_hpa),
        .wind = value(c.vento_velocidade_kt),
        .gust = value(c.rajada_kt),
        .direction = value(c.vento_direcao_graus),
        .category = categoryOf(c.categoria_voo),
        .variable = !c.vento_direcao_graus && c.vento_velocidade_kt && variableWind(c.mensagem),
        .visual = visualOf(c)};
}

std::vector<TafHourRecord> tafHoursOf(const decode::Decoded& d) {
    std::vector<TafHourRecord> hours;
    if (d.columns.tipo != "TAF" || d.columns.localidade.empty() || !d.issued ||
        !decode::isValid(*d.issued))
        return hours;
    const decode::Taf taf = decode::decodeTaf(d.columns.mensagem, d, *d.issued);
    const std::int64_t issued = minuteNumber(*d.issued);
    for (const decode::TafHour& h : decode::tafHours(taf)) {
        if (!decode::isValid(h.hour)) continue;
        hours.push_back({.hour = hourNumber(h.hour),
                         .issued = issued,
                         .prevailing = categoryOf(h.category),
                         .worst = categoryOf(h.worstCategory)});
    }
    return hours;
}

void Collector::add(const decode::Decoded& d) {
    if (auto r = reportOf(d)) {
        staged_.emplace_back(d.columns.localidade, *r);
    } else if (d.columns.tipo == "TAF") {
        if (auto hours = tafHoursOf(d); !hours.empty())
            stagedTafs_.emplace_back(d.columns.localidade, std::move(hours));
    }
}

const std::vector<TafHourRecord>* Collector::tafHours(std::string_view name) const {
    const auto at = tafs_.find(name);
    return at == tafs_.end() ? nullptr : &at->second;
}

void Collector::commit() {
    for (auto& [name, report] : staged_) {
        const auto [at, added] = index_.try_emplace(name, localities_.size());
        if (added) localities_.push_back(Locality{std::move(name), {}});
        localities_[at->second].reports.push_back(report);
        minutes_ = minutes_ ? std::pair{std::min(minutes_->first, report.minute),
                                        std::max(minutes_->second, report.minute)}
                            : std::pair{report.minute, report.minute};
    }
    staged_.clear();
    for (auto& [name, hours] : stagedTafs_) {
        auto& kept = tafs_[name];
        kept.insert(kept.end(), hours.begin(), hours.end());
    }
    stagedTafs_.clear();
}

void Collector::drop() {
    staged_.clear();
    stagedTafs_.clear();
}

void Collector::clear() {
    localities_.clear();
    index_.clear();
    staged_.clear();
    stagedTafs_.clear();
    tafs_.clear();
    minutes_.reset();
}

const Locality* Collector::find(std::string_view name) const {
    const auto at = index_.find(name);
    return at == index_.end() ? nullptr : &localities_[at->second];
}

}  // namespace solmara::chart
