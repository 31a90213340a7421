#pragma once
// Period instants, the windows a period is cut into, and their stamps.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace solmara {

inline constexpr std::string_view kStartAfterEnd =
    "Início do período é maior que o final do período para se realizar a consulta.";

// A local calendar date and a whole hour, without time zone. Held as hours
// since 0001-01-01 00:00 of the proleptic Gregorian calendar, so adding hours
// is plain calendar arithmetic with no daylight-saving rule.
class Instant {
  public:
    // Null unless 1 <= year <= 9999, the month and day exist, 0 <= hour <= 23.
    static std::optional<Instant> fromCivil(int year, int month, int day, int hour);

    int year() const;
    int month() const;
    int day() const;
    int hour() const { return static_cast<int>(hours_ % 24); }

    Instant plusHours(std::int64_t h) const { return Instant(hours_ + h); }
    // Whole hours from `other` to this instant.
    std::int64_t hoursSince(Instant other) const { return hours_ - other.hours_; }

    // "YYYYMMDDhh": ten digits, 24-hour clock.
    std::string stamp() const;

    friend auto operator<=>(const Instant&, const Instant&) = default;

  private:
    explicit Instant(std::int64_t hours) : hours_(hours) {}
    struct Civil {
        int year, month, day;
    };
    Civil civil() const;
    std::int64_t hours_ = 0;
};

// One window of a period; both stamps are inclusive whole hours.
struct Window {
    Instant start;
    Instant end;
};

// Cuts [start, end] into windows of 24 hours whose starts lie 25 hours apart,
// the last one ending at `end`; every hour of the period lies in exactly one
// window. A period of H hours gives H / 25 + 1 windows; start == end gives
// one window. Empty when start is later than end.
std::vector<Window> cutWindows(Instant start, Instant end);

// The window's request URL: the query URL, then data_ini and data_fim.
std::string windowUrl(const std::string& queryUrl, const Window& w);

}  // namespace solmara
