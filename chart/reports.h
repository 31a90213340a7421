#pragma once
// The METAR and SPECI of a result, kept per locality for the charts.

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decode/message.h"

namespace solmara::chart {

// A flight category, in the order of worsening: a "worst" is the largest.
// Pending is an hour of a run not fetched yet; Missing an hour without a
// report; Unknown an hour whose reports give no category (no visibility and
// no ceiling told).
enum class Category : std::uint8_t { Pending, Missing, Unknown, VFR, MVFR, IFR, LIFR };
inline constexpr std::size_t kCategoryCount = 7;

// "VFR", "MVFR", "IFR" or "LIFR" as a Category; anything else is Unknown.
Category categoryOf(std::string_view categoriaVoo);
// Below VFR: MVFR, IFR or LIFR.
constexpr bool belowVfr(Category c) {
    return c == Category::MVFR || c == Category::IFR || c == Category::LIFR;
}

// The visual condition of a report: IMC or VMC, Unknown when its report
// tells neither visibility nor clouds enough to say.
enum class Visual : std::uint8_t { Unknown, VMC, IMC };

// One report, as the charts use it; a value not reported is NaN.
struct Report {
    std::int64_t minute = 0;  // issue time, minutes since 1970-01-01T00Z
    float temperature = 0, dewPoint = 0, qnh = 0, wind = 0, gust = 0;  // °C, hPa, kt
    // True degrees the wind blows from; NaN for VRB and for a direction not
    // told ("/////" or no wind group).
    float direction = std::numeric_limits<float>::quiet_NaN();
    Category category = Category::Unknown;
    bool variable = false;  // the wind group's direction is VRB
    Visual visual = Visual::Unknown;
};

// One hour of a TAF's validity, as the charts use it: the hour (an hour
// number), when the TAF was issued (minutes since 1970), the prevailing
// category and the worst one an alternative allows (Unknown for none).
struct TafHourRecord {
    std::int64_t hour = 0;
    std::int64_t issued = 0;
    Category prevailing = Category::Unknown;
    Category worst = Category::Unknown;
};
// The hours of the TAF `d` stands for (its text in d.columns.mensagem);
// none for a TAF without an issue time, a NIL or cancelled one, or another
// kind of message.
std::vector<TafHourRecord> tafHoursOf(const decode::Decoded& d);

// The reports of one locality, in the order they came.
struct Locality {
    std::string name;
    std::vector<Report> reports;
};

// The report `d` stands for: a METAR or SPECI with a locality and a placed
// issue time, and with at least one group of its body read or left over. A
// NIL report, or one with no body, is none: its hour stays without a report.
std::optional<Report> reportOf(const decode::Decoded& d);

// The reports of a result per locality, the localities in the order their
// first report came. What add() takes is staged until commit(); drop()
// forgets it (a window taken back).
class Collector {
  public:
    void add(const decode::Decoded& d);
    void commit();
    void drop();
    void clear();
    const std::vector<Locality>& localities() const { return localities_; }
    // nullptr when `name` has no report.
    const Locality* find(std::string_view name) const;
    // The TAF hours of `name`, in the order they came; nullptr without a TAF.
    const std::vector<TafHourRecord>* tafHours(std::string_view name) const;
    // dataSpan(localities()), kept as reports come.
    std::optional<std::pair<std::int64_t, std::int64_t>> minutes() const { return minutes_; }

  private:
    std::vector<Locality> localities_;
    std::map<std::string, std::size_t, std::less<>> index_;  // into localities_
    std::vector<std::pair<std::string, Report>> staged_;
    std::vector<std::pair<std::string, std::vector<TafHourRecord>>> stagedTafs_;
    std::map<std::string, std::vector<TafHourRecord>, std::less<>> tafs_;
    std::optional<std::pair<std::int64_t, std::int64_t>> minutes_;  // earliest, latest
};

}  // namespace solmara::chart
