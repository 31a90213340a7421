#include "cli/records.h"

#include <algorithm>
#include <cstdio>

namespace solmara::cli {

namespace {

decode::DateTime toDateTime(Instant i) {
    return {i.year(), i.month(), i.day(), i.hour(), 0};
}

// Hours from `start` to the hour of `t` (negative before it).
std::int64_t hourIndex(Instant start, const decode::DateTime& t) {
    const auto instant = Instant::fromCivil(t.year, t.month, t.day, t.hour);
    if (!instant) return -1;
    return instant->hoursSince(start);
}

std::string hourText(Instant start, std::int64_t index) {
    const decode::DateTime t = toDateTime(start.plusHours(index));
    char text[24];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d", t.year, t.month, t.day, t.hour);
    return text;
}

std::string hoursWord(std::int64_t n) {
    return std::to_string(n) + (n == 1 ? " hora" : " horas");
}

}  // namespace

Coverage::Coverage(Instant start, Instant end, std::vector<std::string> localities)
    : start_(start), hours_(end.hoursSince(start) + 1) {
    for (std::string& locality : localities) indexOf(locality);
    kept_ = localities_.size();
}

std::size_t Coverage::indexOf(const std::string& locality) {
    for (std::size_t i = localities_.size(); i-- > 0;)
        if (localities_[i].locality == locality) return i;
    localities_.push_back({locality, {}});
    return localities_.size() - 1;
}

void Coverage::add(const decode::Decoded& d) {
    const bool metar = d.columns.tipo == "METAR";
    if ((!metar && d.columns.tipo != "SPECI") || d.columns.localidade.empty()) return;
    const std::size_t locality = indexOf(d.columns.localidade);
    if (!d.issued) return;
    const std::int64_t hour = hourIndex(start_, *d.issued);
    if (hour < 0 || hour >= hours_) return;
    stagedHours_.emplace_back(locality, hour);
    stagedKinds_.push_back(metar ? kMetar : kSpeci);
}

void Coverage::commit() {
    kept_ = localities_.size();
    for (std::size_t i = 0; i < stagedHours_.size(); ++i) {
        const auto [locality, hour] = stagedHours_[i];
        std::vector<std::uint8_t>& kinds = localities_[locality].kinds;
        if (kinds.size() <= static_cast<std::size_t>(hour)) kinds.resize(hour + 1);
        kinds[hour] |= stagedKinds_[i];
    }
    stagedHours_.clear();
    stagedKinds_.clear();
}

void Coverage::drop() {
    localities_.resize(kept_);
    stagedHours_.clear();
    stagedKinds_.clear();
}

std::vector<Coverage::Gap> Coverage::gaps() const {
    std::vector<Gap> out;
    for (std::size_t l = 0; l < kept_; ++l) {
        const std::vector<std::uint8_t>& kinds = localities_[l].kinds;
        const auto metar = [&](std::int64_t h) {
            return static_cast<std::size_t>(h) < kinds.size() && (kinds[h] & kMetar);
        };
        for (std::int64_t h = 0; h < hours_;) {
            if (metar(h)) {
                ++h;
                continue;
            }
            const std::int64_t from = h;
            while (h < hours_ && !metar(h)) ++h;
            out.push_back({localities_[l].locality, start_.plusHours(from), h - from});
        }
    }
    return out;
}

std::vector<std::string> Coverage::lines() const {
    std::vector<std::string> out;
    const std::vector<Gap> all = gaps();
    auto gap = all.begin();
    for (std::size_t l = 0; l < kept_; ++l) {
        const Hours& locality = localities_[l];
        std::int64_t withMetar = 0, onlySpeci = 0;
        for (const std::uint8_t kind : locality.kinds) {
            if (kind & kMetar)
                ++withMetar;
            else if (kind & kSpeci)
                ++onlySpeci;
        }
        std::int64_t count = 0, longest = 0;
        Instant longestAt = start_;
        for (; gap != all.end() && gap->locality == locality.locality; ++gap) {
            ++count;
            if (gap->hours > longest) {
                longest = gap->hours;
                longestAt = gap->first;
            }
        }
        std::string line = "Cobertura de " + locality.locality + ": " + std::to_string(withMetar) +
                           " de " + std::to_string(hours_) + " horas com METAR";
        if (onlySpeci > 0) {
            line += "; " + std::to_string(onlySpeci) + " das que faltam " +
                    (onlySpeci == 1 ? "tem" : "têm") + " só SPECI";
        }
        if (count > 0) {
            const std::int64_t at = longestAt.hoursSince(start_);
            line += "; " + std::to_string(count) + (count == 1 ? " lacuna" : " lacunas") +
                    ", a maior de " + hourText(start_, at) + " a " +
                    hourText(start_, at + longest - 1) + " (" + hoursWord(longest) + ")";
        }
        out.push_back(line + ".");
    }
    return out;
}

std::string gapsCsv(const std::vector<Coverage::Gap>& gaps) {
    std::string out = "localidade,inicio,fim,horas\n";
    const auto hour = [](Instant i) {
        char text[24];
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:00Z", i.year(), i.month(), i.day(),
                      i.hour());
        return std::string(text);
    };
    for (const Coverage::Gap& g : gaps) {
        // A locality is four letters or digits, or a word of --localidades
        // without commas or blanks; a quote would still need quoting.
        std::string locality = g.locality;
        if (locality.find_first_of(",\"\r\n") != std::string::npos) {
            std::string quoted = "\"";
            for (const char c : locality) {
                if (c == '"') quoted += '"';
                quoted += c;
            }
            locality = quoted + '"';
        }
        out += locality + ',' + hour(g.first) + ',' + hour(g.first.plusHours(g.hours - 1)) + ',' +
               std::to_string(g.hours) + '\n';
    }
    return out;
}

std::vector<std::string> localityList(std::string_view text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto isSeparator = [](char c) {
            return c == ',' || static_cast<unsigned char>(c) <= 32;
        };
        while (at < text.size() && isSeparator(text[at])) ++at;
        const std::size_t from = at;
        while (at < text.size() && !isSeparator(text[at])) ++at;
        if (at > from) {
            std::string word(text.substr(from, at - from));
            if (std::find(out.begin(), out.end(), word) == out.end())
                out.push_back(std::move(word));
        }
    }
    return out;
}

std::string inputCountsLine(const decode::RecordStream::Counts& counts) {
    if (counts.outside == 0 && counts.unrecognised == 0) return {};
    return "Entrada: " + std::to_string(counts.messages) +
           (counts.messages == 1 ? " mensagem, " : " mensagens, ") +
           std::to_string(counts.outside) + " fora do período, " +
           std::to_string(counts.unrecognised) +
           (counts.unrecognised == 1 ? " linha não reconhecida." : " linhas não reconhecidas.");
}

RecordFormatter::RecordFormatter(Format format, Instant start, Coverage* coverage, bool rolling,
                                 chart::Collector* charts, const decode::Table& table,
                                 TafCheck* tafs)
    : coverage_(coverage),
      charts_(charts),
      tafs_(tafs),
      records_(
          format, toDateTime(start), rolling,
          [this](const decode::Decoded& d) {
              if (coverage_) coverage_->add(d);
              if (records_.writes(d)) {
                  if (charts_) charts_->add(d);
                  if (tafs_) tafs_->add(d);
              }
          },
          table) {}

void RecordFormatter::setPeriod(Instant start, Instant end) {
    records_.setPeriod(toDateTime(start), {end.year(), end.month(), end.day(), end.hour(), 59});
}

void RecordFormatter::setWindow(Instant windowStart) {
    records_.setReference(toDateTime(windowStart));
}

void RecordFormatter::restore(State s) {
    records_.restore(std::move(s));
    if (coverage_) coverage_->drop();
    if (charts_) charts_->drop();
    if (tafs_) tafs_->drop();
}

}  // namespace solmara::cli
