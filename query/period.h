#pragma once
// Period instants, the period windows ("janelas") a period is cut into, and
// their stamps.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace solmara {

inline constexpr std::string_view kStartAfterEnd =
    "Início do período é maior que o final do período para se realizar a consulta.";

// A local calendar date and a whole hour, without time zone: a point of
// std::chrono's local time, so adding hours is plain calendar arithmetic with
// no daylight-saving rule. Its own type, not a UtcSeconds (query/archive.h)
// or a decode::DateTime, because a period is whole hours the user typed and
// the service's stamps read them that way: it cannot hold minutes, and it is
// only turned into a UTC instant where the archive compares it with a clock.
class Instant {
  public:
    // Null unless 1 <= year <= 9999, the month and day exist, 0 <= hour <= 23.
    static std::optional<Instant> fromCivil(int year, int month, int day, int hour);

    int year() const { return static_cast<int>(date().year()); }
    int month() const { return static_cast<int>(static_cast<unsigned>(date().month())); }
    int day() const { return static_cast<int>(static_cast<unsigned>(date().day())); }
    int hour() const {
        return static_cast<int>((at_ - std::chrono::floor<std::chrono::days>(at_)).count());
    }

    Instant plusHours(std::int64_t h) const { return Instant(at_ + std::chrono::hours(h)); }
    // Whole hours from `other` to this instant.
    std::int64_t hoursSince(Instant other) const { return (at_ - other.at_).count(); }

    // "YYYYMMDDhh": ten digits, 24-hour clock.
    std::string stamp() const;

    friend auto operator<=>(const Instant&, const Instant&) = default;

  private:
    using Hours = std::chrono::local_time<std::chrono::hours>;
    explicit Instant(Hours at) : at_(at) {}
    std::chrono::year_month_day date() const {
        return std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(at_)};
    }
    Hours at_;
};

// One period window (janela) of a period; both stamps are inclusive whole hours.
struct Window {
    Instant start;
    Instant end;
};

// Cuts [start, end] into windows of 24 hours whose starts lie 25 hours apart,
// the last one ending at `end`; every hour of the period lies in exactly one
// window. A period of H hours gives H / 25 + 1 windows; start == end gives
// one window. Empty when start is later than end.
std::vector<Window> cutWindows(Instant start, Instant end);

// The period window's request URL: the query URL, then data_ini and data_fim.
std::string windowUrl(const std::string& queryUrl, const Window& w);

}  // namespace solmara
