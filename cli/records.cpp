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

Coverage::Coverage(Instant start, Instant end) : start_(start), hours_(end.hoursSince(start) + 1) {}

void Coverage::add(const decode::Decoded& d) {
    if ((d.columns.tipo != "METAR" && d.columns.tipo != "SPECI") || !d.issued ||
        d.columns.localidade.empty())
        return;
    const std::int64_t hour = hourIndex(start_, *d.issued);
    if (hour < 0 || hour >= hours_) return;
    if (!covered_.contains(d.columns.localidade) &&
        std::find(stagedOrder_.begin(), stagedOrder_.end(), d.columns.localidade) ==
            stagedOrder_.end())
        stagedOrder_.push_back(d.columns.localidade);
    staged_.emplace(d.columns.localidade, hour);
}

void Coverage::commit() {
    for (std::string& locality : stagedOrder_) {
        covered_.try_emplace(locality);
        order_.push_back(std::move(locality));
    }
    stagedOrder_.clear();
    for (const auto& [locality, hour] : staged_) {
        std::vector<bool>& hours = covered_[locality];
        if (hours.size() <= static_cast<std::size_t>(hour)) hours.resize(hour + 1);
        hours[hour] = true;
    }
    staged_.clear();
}

void Coverage::drop() {
    staged_.clear();
    stagedOrder_.clear();
}

std::vector<std::string> Coverage::lines() const {
    std::vector<std::string> out;
    for (const std::string& locality : order_) {
        const std::vector<bool>& hours = covered_.at(locality);
        const auto covered = [&](std::int64_t h) {
            return static_cast<std::size_t>(h) < hours.size() && hours[h];
        };
        std::int64_t count = 0, gaps = 0, longest = 0, longestAt = 0;
        for (std::int64_t h = 0; h < hours_;) {
            if (covered(h)) {
                ++count;
                ++h;
                continue;
            }
            const std::int64_t from = h;
            while (h < hours_ && !covered(h)) ++h;
            ++gaps;
            if (h - from > longest) {
                longest = h - from;
                longestAt = from;
            }
        }
        std::string line = "Cobertura de " + locality + ": " + std::to_string(count) + " de " +
                           std::to_string(hours_) + " horas com METAR ou SPECI";
        if (gaps > 0) {
            line += "; " + std::to_string(gaps) + (gaps == 1 ? " lacuna" : " lacunas") +
                    ", a maior de " + hourText(start_, longestAt) + " a " +
                    hourText(start_, longestAt + longest - 1) + " (" + hoursWord(longest) + ")";
        }
        out.push_back(line + ".");
    }
    return out;
}

RecordFormatter::RecordFormatter(Format format, Instant start, Coverage* coverage, bool rolling,
                                 chart::Collector* charts, const decode::Table& table,
                                 TafCheck* tafs)
    : coverage_(coverage),
      charts_(charts),
      tafs_(tafs),
      records_(
          format, toDateTime(start), rolling,
          [coverage, charts, tafs](const decode::Decoded& d) {
              if (coverage) coverage->add(d);
              if (charts) charts->add(d);
              if (tafs) tafs->add(d);
          },
          table) {}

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
