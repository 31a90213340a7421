// The drawing, read back: pixels where a fault would show on an image
// surface at a day's span and a year's, and the SVG's paths.
#include <cairomm/surface.h>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <regex>

#include "chart/draw.h"
#include "chart/image.h"
#include "decode/message.h"
#include "fixture.h"

namespace {

using namespace chart_test;

constexpr int kWidth = 1200, kHeight = 800;

struct Pixel {
    int r, g, b;
};

class Picture {
  public:
    explicit Picture(const Scene& scene, int width = kWidth, int height = kHeight)
        : surface_(Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, width, height)) {
        draw(Cairo::Context::create(surface_), width, height, scene, Theme{});
        surface_->flush();
    }
    Pixel at(double x, double y) const {
        const unsigned char* row =
            surface_->get_data() + static_cast<int>(y) * surface_->get_stride();
        std::uint32_t p;
        std::memcpy(&p, row + 4 * static_cast<int>(x), 4);
        return {static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255),
                static_cast<int>(p & 255)};
    }
    // Whether some pixel of column x between top and bottom is near `c`.
    bool columnHas(double x, double top, double bottom, const Rgb& c) const {
        for (double y = top; y < bottom; ++y)
            if (near(at(x, y), c)) return true;
        return false;
    }
    static bool near(const Pixel& p, const Rgb& c, int tolerance = 60) {
        return std::abs(p.r - static_cast<int>(c.r * 255)) <= tolerance &&
               std::abs(p.g - static_cast<int>(c.g * 255)) <= tolerance &&
               std::abs(p.b - static_cast<int>(c.b * 255)) <= tolerance;
    }
    // The columns and rows of `r` whose pixels are exactly `c`: the box
    // around them, or nullopt when there is none.
    std::optional<Rect> extentOf(const Rect& r, const Rgb& c, int tolerance = 0) const {
        double x0 = 1e9, x1 = -1, y0 = 1e9, y1 = -1;
        for (double y = std::ceil(r.y); y < r.y + r.height; ++y)
            for (double x = std::ceil(r.x); x < r.x + r.width; ++x)
                if (near(at(x, y), c, tolerance)) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
        if (x1 < 0) return std::nullopt;
        return Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }
    // The "Sem METAR" hatching down column x of the strip: light and dark
    // greys both, and nothing else.
    bool hatchedAt(const Rect& strip, double x) const {
        bool light = false, dark = false;
        for (double y = strip.y + 1; y < strip.y + strip.height - 1; ++y) {
            const Pixel p = at(x, y);
            if (std::abs(p.r - p.g) > 8 || std::abs(p.g - p.b) > 8) return false;
            light = light || p.r >= 230;
            dark = dark || p.r <= 130;
        }
        return light && dark;
    }

  private:
    Cairo::RefPtr<Cairo::ImageSurface> surface_;
};

// SBGR on 2015-03-01, hourly: no report at 10, IFR at 15, VFR otherwise; no
// QNH at 18; gusts at 12 and 13. The values zigzag, so that no three points
// lie on one line (cairo joins collinear segments into one).
std::vector<Locality> day() {
    const std::int64_t t0 = hourOf(2015, 3, 1, 0);
    std::vector<Report> r;
    for (int h = 0; h < 24; ++h) {
        if (h == 10) continue;
        const float zig = h % 2 == 0 ? 0.0f : 1.0f;
        Report x = report(t0 + h, h == 15 ? Category::IFR : Category::VFR, 18.0f + 3 * zig);
        x.dewPoint = 14.0f - 2 * zig;
        x.qnh = h == 18 ? kNaN : 1010.0f + 2 * zig;
        x.wind = 8 + 4 * zig;
        if (h == 12 || h == 13) x.gust = 25;
        r.push_back(x);
    }
    return {{"SBGR", r}};
}

// SBGR over 2015, hourly VFR with a daily cycle: no report from hour 4000 to
// 4047 nor at 7000, IFR at 6000.
std::vector<Locality> year() {
    const std::int64_t t0 = hourOf(2015, 1, 1, 0);
    std::vector<Report> r;
    for (int h = 0; h < 8760; ++h) {
        if ((h >= 4000 && h < 4048) || h == 7000) continue;
        r.push_back(report(t0 + h, h == 6000 ? Category::IFR : Category::VFR,
                           20.0f + 8.0f * static_cast<float>(std::sin(h * 0.2618))));
    }
    return {{"SBGR", r}};
}

TEST(DrawSeries, ADayShowsTheGapHatchedTheIfrHourRedAndNoLineAcrossTheGap) {
    const std::int64_t t0 = hourOf(2015, 3, 1, 0);
    const Scene scene = makeScene(day(), "SBGR", {t0, 24}, View::Series);
    ASSERT_TRUE(scene.sentence.empty());
    const Picture picture(scene);
    const SeriesLayout l = seriesLayout(kWidth, kHeight, Theme{}, scene);
    const auto x = [&](double hour) { return hourX(l.strip, 24, hour + 0.5); };
    // Reports at the full hour are drawn at its start.
    const auto at = [&](double hour) { return hourX(l.strip, 24, hour); };
    const double middle = l.strip.y + l.strip.height / 2;

    EXPECT_TRUE(picture.hatchedAt(l.strip, x(10)));
    EXPECT_FALSE(picture.hatchedAt(l.strip, x(9)));
    EXPECT_TRUE(Picture::near(picture.at(x(15), middle), categoryColour(Category::IFR), 0));
    EXPECT_TRUE(Picture::near(picture.at(x(14), middle), categoryColour(Category::VFR), 0));

    const Rect& t = l.temperature;
    for (const Rgb& c : {kTemperatureColour, kDewPointColour}) {
        // 09:00 and 11:00 are not joined across the hour without a report.
        for (const double hour : {9.4, 10.0, 10.6})
            EXPECT_FALSE(picture.columnHas(at(hour), t.y, t.y + t.height, c)) << hour;
        // Along the segments either side of the gap.
        EXPECT_TRUE(picture.columnHas(at(8.5), t.y, t.y + t.height, c));
        EXPECT_TRUE(picture.columnHas(at(11.5), t.y, t.y + t.height, c));
    }
    // A report without QNH breaks that line alone.
    EXPECT_FALSE(picture.columnHas(at(18), l.qnh.y, l.qnh.y + l.qnh.height, kQnhColour));
    EXPECT_TRUE(picture.columnHas(at(16.5), l.qnh.y, l.qnh.y + l.qnh.height, kQnhColour));
}

// The hour a meteorologist would check: 00:00, 01:00, 02:00 METARs, and two
// SPECIs at 01:20 (35 °C, 30G45KT) and 01:40 (5 °C, 5 kt).
std::vector<Locality> speciHour() {
    const std::int64_t t0 = hourOf(2015, 3, 1, 0);
    std::vector<Report> r = {report(t0, Category::VFR, 20), report(t0 + 1, Category::VFR, 20),
                             report(t0 + 1, Category::IFR, 35, 20),
                             report(t0 + 1, Category::VFR, 5, 40),
                             report(t0 + 2, Category::VFR, 20)};
    for (Report& x : r) x.direction = 90;
    r[1].wind = 10;
    r[2].wind = 30;
    r[2].gust = 45;
    r[3].wind = 5;
    return {{"SBGR", r}};
}

TEST(DrawSeries, EverySpeciIsDrawnAtItsOwnTimeWithAVisibleGust) {
    const std::int64_t t0 = hourOf(2015, 3, 1, 0);
    const Scene scene = makeScene(speciHour(), "SBGR", {t0, 24}, View::Series);
    const Picture picture(scene);
    const SeriesLayout l = seriesLayout(kWidth, kHeight, Theme{}, scene);
    const double at0120 = hourX(l.strip, 24, 1 + 20 / 60.0);
    const double at0140 = hourX(l.strip, 24, 1 + 40 / 60.0);

    // The peak of the temperature is at 01:20, its trough at 01:40.
    const auto temperature = picture.extentOf(l.temperature, kTemperatureColour, 40);
    ASSERT_TRUE(temperature);
    const double top = temperature->y, bottom = temperature->y + temperature->height - 1;
    EXPECT_TRUE(Picture::near(picture.at(at0120, top + 1), kTemperatureColour));
    EXPECT_TRUE(Picture::near(picture.at(at0140, bottom - 1), kTemperatureColour));
    for (const double other : {0.0, 1.0, 2.0}) {
        const double x = hourX(l.strip, 24, other);
        EXPECT_FALSE(picture.columnHas(x, top, top + 3, kTemperatureColour)) << other;
    }

    // The gust: a marker at least 5 px wide and high, centred on 01:20, and
    // no line from it.
    const auto gust = picture.extentOf(l.wind, kGustColour, 30);
    ASSERT_TRUE(gust);
    EXPECT_GE(gust->width, 5);
    EXPECT_GE(gust->height, 5);
    EXPECT_LE(gust->width, 12);
    EXPECT_NEAR(gust->x + gust->width / 2, at0120, 1.5);
    // The gust tops the wind's axis; the wind's own peak (30 kt) is at 01:20.
    const auto wind = picture.extentOf(l.wind, kWindColour, 40);
    ASSERT_TRUE(wind);
    EXPECT_LT(gust->y, wind->y);
    EXPECT_TRUE(Picture::near(picture.at(at0120, wind->y + 1), kWindColour));
    // The SPECI's IFR makes the hour IFR.
    EXPECT_TRUE(Picture::near(picture.at(hourX(l.strip, 24, 1.5), l.strip.y + l.strip.height / 2),
                              categoryColour(Category::IFR), 0));
}

TEST(DrawSeries, TheWindsDirectionIsABarbVrbTextOrACalmCircle) {
    const std::int64_t t0 = hourOf(2015, 3, 1, 0);
    std::vector<Report> r;
    for (int h = 0; h < 24; ++h) r.push_back(report(t0 + h, Category::VFR));
    r[4].direction = 90;  // from the east: the staff points right
    r[4].wind = 15;
    r[8].variable = true;
    r[8].direction = kNaN;
    r[12].wind = 0;
    r[12].direction = 0;
    for (int h : {0, 1, 2, 3, 5, 6, 7, 9, 10, 11, 13})
        r[static_cast<std::size_t>(h)].direction = kNaN;
    for (int h = 14; h < 24; ++h) r[static_cast<std::size_t>(h)].direction = kNaN;
    const Scene scene = makeScene({{"SBGR", r}}, "SBGR", {t0, 24}, View::Series);
    const Picture picture(scene);
    const SeriesLayout l = seriesLayout(kWidth, kHeight, Theme{}, scene);
    const Rgb ink = Theme{}.foreground;
    const auto inkIn = [&](double x0, double x1) {
        int n = 0;
        for (double x = std::ceil(x0); x < x1; ++x)
            for (double y = l.barbs.y + 2; y < l.barbs.y + l.barbs.height - 2; ++y)
                n += Picture::near(picture.at(x, y), ink, 90);
        return n;
    };
    const double step = l.barbs.width / 24;
    const double east = hourX(l.barbs, 24, 4);
    // An east wind's barb reaches right of its report, not left.
    EXPECT_GT(inkIn(east + 3, east + step * 0.9), 5);
    EXPECT_EQ(inkIn(east - step * 0.9, east - 3), 0);
    // "VRB" and the calm circle are drawn about their reports' x, nothing
    // where no direction is told.
    EXPECT_GT(inkIn(hourX(l.barbs, 24, 8) - step / 2, hourX(l.barbs, 24, 8) + step / 2), 10);
    EXPECT_GT(inkIn(hourX(l.barbs, 24, 12) - 6, hourX(l.barbs, 24, 12) + 6), 5);
    EXPECT_EQ(inkIn(hourX(l.barbs, 24, 16) - step / 2, hourX(l.barbs, 24, 20)), 0);
}

TEST(DrawSeries, AYearShowsTheWorstOfEachColumnAndGapsOnlyWhereNoHourHasAReport) {
    const std::int64_t t0 = hourOf(2015, 1, 1, 0);
    const Scene scene = makeScene(year(), "SBGR", {t0, 8760}, View::Series);
    EXPECT_EQ(scene.series.missingHours, 49u);
    const Picture picture(scene);
    const SeriesLayout l = seriesLayout(kWidth, kHeight, Theme{}, scene);
    const auto x = [&](double hour) { return hourX(l.strip, 8760, hour + 0.5); };
    const double middle = l.strip.y + l.strip.height / 2;

    EXPECT_TRUE(picture.hatchedAt(l.strip, x(4024)));
    // The IFR hour is a share of its column, below the VFR hours.
    EXPECT_TRUE(
        Picture::near(picture.at(x(6000), l.strip.y + 1), categoryColour(Category::VFR), 0));
    EXPECT_TRUE(picture.columnHas(x(6000), l.strip.y, l.strip.y + l.strip.height,
                                  categoryColour(Category::IFR)));
    // The single missing hour shares its column with reports.
    EXPECT_TRUE(Picture::near(picture.at(x(7000), middle), categoryColour(Category::VFR), 0));

    const Rect& t = l.temperature;
    for (const double hour : {4010.0, 4024.0, 4037.0})
        EXPECT_FALSE(picture.columnHas(x(hour), t.y, t.y + t.height, kTemperatureColour)) << hour;
    EXPECT_TRUE(picture.columnHas(x(3000), t.y, t.y + t.height, kTemperatureColour));
}

TEST(DrawSeries, AYearsStripShowsEachCategorysShareOfTheHours) {
    // One hour in five IFR or LIFR, spread evenly: the worst of each column
    // would paint the whole strip.
    const std::int64_t t0 = hourOf(2015, 1, 1, 0);
    std::vector<Report> r;
    for (int h = 0; h < 8760; ++h)
        r.push_back(report(t0 + h, h % 10 == 0   ? Category::LIFR
                                   : h % 10 == 5 ? Category::IFR
                                   : h % 7 == 0  ? Category::MVFR
                                                 : Category::VFR));
    const Scene scene = makeScene({{"SBGR", r}}, "SBGR", {t0, 8760}, View::Series);
    const Picture picture(scene);
    const SeriesLayout l = seriesLayout(kWidth, kHeight, Theme{}, scene);
    std::size_t worse = 0, all = 0;
    for (double y = l.strip.y; y < l.strip.y + l.strip.height; ++y) {
        for (double x = l.strip.x; x < l.strip.x + l.strip.width; ++x) {
            const Pixel p = picture.at(x, y);
            worse += Picture::near(p, categoryColour(Category::IFR), 0) ||
                     Picture::near(p, categoryColour(Category::LIFR), 0);
            ++all;
        }
    }
    EXPECT_NEAR(100.0 * static_cast<double>(worse) / static_cast<double>(all), 20.0, 2.0);
    // VFR on top of each column, the LIFR share below the IFR one.
    const double x = l.strip.x + l.strip.width / 2;
    EXPECT_TRUE(Picture::near(picture.at(x, l.strip.y), categoryColour(Category::VFR), 0));
    const auto ifr =
        picture.extentOf({x, l.strip.y, 1, l.strip.height}, categoryColour(Category::IFR));
    const auto lifr =
        picture.extentOf({x, l.strip.y, 1, l.strip.height}, categoryColour(Category::LIFR));
    ASSERT_TRUE(ifr && lifr);
    EXPECT_LT(ifr->y, lifr->y);
}

TEST(DrawSeries, NoTimeLabelIsCutAtEitherEnd) {
    // A year ending on 1 January: its last mark, "jan 2016", at the right end.
    const std::int64_t t0 = hourOf(2015, 1, 1, 0), end = hourOf(2016, 1, 1, 0);
    std::vector<Report> r;
    for (std::int64_t h = t0; h <= end; h += 6) r.push_back(report(h, Category::VFR));
    const std::vector<Locality> data = {{"SBGR", r}};
    for (const Period p : {Period{t0, end - t0 + 1}, Period{end - 47, 48}}) {
        const Scene scene = makeScene(data, "SBGR", p, View::Series);
        for (const auto& [w, h] : {std::pair{1200, 800}, std::pair{760, 440}}) {
            SCOPED_TRACE(testing::Message() << p.hours << " h at " << w << "x" << h);
            const auto labels = timeAxisLabels(w, h, Theme{}, scene);
            ASSERT_GE(labels.size(), 2u);
            for (const PlacedLabel& label : labels) {
                EXPECT_GE(label.x0, 0) << label.text;
                EXPECT_LE(label.x1, w) << label.text;
            }
            EXPECT_EQ(labels.back().text, p.hours > 48 ? "jan 2016" : "01/01");
        }
    }
}

TEST(DrawSeries, TheTafStripShowsTheLatestTafBeforeEachHourAndItsWorseAlternatives) {
    // Made for this test: a TAF issued at 05Z, VFR with a TEMPO of IFR from
    // 12Z to 18Z, and an amendment at 09:30Z from 10Z, VFR with a TEMPO of
    // LIFR from 14Z to 16Z.
    const solmara::decode::DateTime ref{2015, 3, 1, 0, 0};
    Collector c;
    for (const char* line :
         {"TAF SBGR 010500Z 0106/0212 09010KT 9999 SCT020 TEMPO 0112/0118 3000 BR BKN008=",
          "TAF AMD SBGR 010930Z 0110/0212 09010KT 9999 SCT020 TEMPO 0114/0116 0800 FG OVC002="})
        c.add(solmara::decode::decode(line, ref));
    for (int h = 0; h < 24; ++h) {
        char line[96];
        std::snprintf(line, sizeof line,
                      "METAR SBGR 01%02d00Z 09010KT 9999 SCT020 25/18 Q1015=", h);
        c.add(solmara::decode::decode(line, ref));
    }
    c.commit();
    const std::int64_t t0 = hourOf(2015, 3, 1, 0);
    const Scene scene =
        makeScene(c.localities(), "SBGR", {t0, 24}, View::Series, {.taf = c.tafHours("SBGR")});
    const HourlySeries& s = scene.series;
    ASSERT_EQ(s.tafPrevailing.size(), 24u);
    EXPECT_EQ(s.tafHours, 18u);
    EXPECT_EQ(s.tafWorseHours, 2u);  // the amendment's TEMPO only
    EXPECT_EQ(s.tafPrevailing[5], Category::Missing);
    EXPECT_EQ(s.tafPrevailing[6], Category::VFR);
    // 09Z is the first TAF's (the amendment came at 09:30), whose TEMPO
    // 12–18Z no longer counts from 10Z.
    EXPECT_EQ(s.tafWorse[12], Category::Pending);
    EXPECT_EQ(s.tafWorse[14], Category::LIFR);
    EXPECT_NE(description(scene).find("TAF: 18 horas com previsão, 2 delas com uma alternativa "
                                      "de categoria pior."),
              std::string::npos)
        << description(scene);

    const Picture picture(scene);
    const SeriesLayout l = seriesLayout(kWidth, kHeight, Theme{}, scene);
    ASSERT_GT(l.taf.height, 0);
    EXPECT_LT(l.taf.y + l.taf.height, l.strip.y);  // above the observed strip
    const auto x = [&](double hour) { return hourX(l.taf, 24, hour + 0.5); };
    const Rect inner{0, l.taf.y + 2, 0, l.taf.height - 4};
    EXPECT_FALSE(
        picture.columnHas(x(3), inner.y, inner.y + inner.height, categoryColour(Category::VFR)));
    EXPECT_TRUE(
        picture.columnHas(x(8), inner.y, inner.y + inner.height, categoryColour(Category::VFR)));
    EXPECT_FALSE(
        picture.columnHas(x(8), inner.y, inner.y + inner.height, categoryColour(Category::LIFR)));
    for (const double hour : {14.0, 15.0}) {
        // A stripe crosses a column every few pixels.
        EXPECT_TRUE(picture.columnHas(x(hour), inner.y, inner.y + inner.height,
                                      categoryColour(Category::LIFR)))
            << hour;
        EXPECT_TRUE(picture.columnHas(x(hour), inner.y, inner.y + inner.height,
                                      categoryColour(Category::VFR)))
            << hour;
    }
    EXPECT_FALSE(
        picture.columnHas(x(17), inner.y, inner.y + inner.height, categoryColour(Category::IFR)));
    // Without TAFs there is no strip for them.
    const Scene without = makeScene(c.localities(), "SBGR", {t0, 24}, View::Series);
    EXPECT_EQ(seriesLayout(kWidth, kHeight, Theme{}, without).taf.height, 0);
}

TEST(DrawRose, EachSectorsWedgeStacksItsClassesOutward) {
    const std::int64_t t0 = hourOf(2015, 3, 1, 0);
    std::vector<Report> r;
    // From the east: 6 reports at 8 kt and 2 at 30 kt; 2 calms.
    for (int i = 0; i < 10; ++i) {
        r.push_back(report(t0 + i, Category::VFR));
        r.back().direction = 90;
        r.back().wind = i < 6 ? 8 : i < 8 ? 30 : 0;
    }
    const Scene scene = makeScene({{"SBGR", r}}, "SBGR", {t0, 24}, View::Rose);
    EXPECT_EQ(scene.rose.counts[4][1], 6u);
    EXPECT_EQ(scene.rose.counts[4][5], 2u);
    EXPECT_EQ(scene.rose.calms, 2u);
    const Picture picture(scene);
    const RoseLayout l = roseLayout(kWidth, kHeight, Theme{});
    const double scale = roseScale(scene.rose);  // 80 % at the outer ring
    EXPECT_DOUBLE_EQ(scale, 0.8);
    const auto radius = [&](double share) {
        return l.calmRadius + (l.radius - l.calmRadius) * share / scale;
    };
    // East is to the right of the centre: 6–10 kt up to 60 %, then > 25 kt.
    EXPECT_TRUE(Picture::near(picture.at(l.cx + radius(0.3), l.cy), speedClassColour(1), 2));
    EXPECT_TRUE(Picture::near(picture.at(l.cx + radius(0.7), l.cy), speedClassColour(5), 2));
    EXPECT_FALSE(Picture::near(picture.at(l.cx + radius(0.8) + 3, l.cy), speedClassColour(5), 20));
    // Nothing to the west or north.
    EXPECT_FALSE(Picture::near(picture.at(l.cx - radius(0.3), l.cy), speedClassColour(1), 20));
    EXPECT_FALSE(Picture::near(picture.at(l.cx, l.cy - radius(0.3)), speedClassColour(1), 20));
    EXPECT_NE(description(scene).find("Calmo: 20 %"), std::string::npos) << description(scene);
    EXPECT_NE(description(scene).find("setor mais frequente é L (80 %)"), std::string::npos);
}

TEST(DrawClimatology, ACellWithoutReportsIsEmptyNotZeroPercent) {
    const std::int64_t jan = hourOf(2015, 1, 1, 0);
    std::vector<Report> r;
    for (int d = 0; d < 10; ++d)
        for (int h = 0; h < 24; ++h)
            r.push_back(report(jan + d * 24 + h, h == 5 ? Category::LIFR : Category::VFR));
    const Scene scene = makeScene({{"SBGR", r}}, "SBGR", {jan, 24 * 365}, View::Climatology);
    const Picture picture(scene);
    const ClimatologyLayout l = climatologyLayout(kWidth, kHeight, Theme{});
    // Near a cell's corner, clear of its number and frame.
    const auto corner = [&](int month, int hour) {
        return picture.at(l.grid.x + hour * l.grid.width / 24 + 4,
                          l.grid.y + (month - 1) * l.grid.height / 12 + 4);
    };
    EXPECT_TRUE(Picture::near(corner(1, 3), shareColour(0), 1));
    EXPECT_TRUE(Picture::near(corner(1, 5), shareColour(1), 1));
    EXPECT_TRUE(Picture::near(corner(2, 3), Theme{}.background, 0));
    EXPECT_EQ(cellAt(l, l.grid.x + 5.5 * l.grid.width / 24, l.grid.y + 1),
              (std::optional<std::pair<int, int>>{{1, 5}}));
    EXPECT_EQ(cellAt(l, l.grid.x - 1, l.grid.y + 1), std::nullopt);
}

// A cell of 4 reports looked as sure as one of 40: with the same share it
// is now lighter and striped, and its tooltip counts them.
TEST(DrawClimatology, ACellOfFewerThanFiveReportsIsDrawnLighterAndStriped) {
    const std::int64_t jan = hourOf(2015, 1, 1, 0);
    std::vector<Report> r;
    // Hour 2: 5 reports; hour 4: 4; all of them LIFR (the darkest colour).
    for (int d = 0; d < 5; ++d) {
        r.push_back(report(jan + d * 24 + 2, Category::LIFR));
        if (d < 4) r.push_back(report(jan + d * 24 + 4, Category::LIFR));
    }
    const Scene scene = makeScene({{"SBGR", r}}, "SBGR", {jan, 24 * 365}, View::Climatology);
    const Picture picture(scene);
    const ClimatologyLayout l = climatologyLayout(kWidth, kHeight, Theme{});
    const double cw = l.grid.width / 24;
    // Every pixel of a band across the cell, clear of its frame and number.
    const auto band = [&](int hour) {
        std::vector<Pixel> px;
        for (double x = l.grid.x + hour * cw + 3; x < l.grid.x + (hour + 1) * cw - 3; ++x)
            px.push_back(picture.at(x, l.grid.y + 4));
        return px;
    };
    const Rgb full = shareColour(1);
    for (const Pixel& p : band(2)) EXPECT_TRUE(Picture::near(p, full, 1));
    const auto brightness = [](const Pixel& p) { return p.r + p.g + p.b; };
    const int fullBrightness = static_cast<int>(255 * (full.r + full.g + full.b));
    int lightest = 0, darkest = 3 * 255;
    for (const Pixel& p : band(4)) {
        lightest = std::max(lightest, brightness(p));
        darkest = std::min(darkest, brightness(p));
    }
    EXPECT_GT(lightest, fullBrightness + 150) << "the cell of 4 reports is lighter";
    EXPECT_GT(lightest - darkest, 60) << "and striped";
    EXPECT_EQ(cellText(scene.grid, 1, 4),
              "jan, 04h UTC: 100 % abaixo de VFR (4 informes, menos de 5: estimativa fraca)");
    EXPECT_EQ(cellText(scene.grid, 1, 2), "jan, 02h UTC: 100 % abaixo de VFR (5 informes)");
}

// The stroke colour of an SVG path's style, as cairo writes it
// ("stroke:rgb(84%,15%,16%)"); nullopt for a path not stroked.
std::optional<Rgb> strokeOf(const std::string& style, const char* paint = "stroke") {
    const std::regex stroke(std::string(paint) + R"(:rgb\(([0-9.]+)%,([0-9.]+)%,([0-9.]+)%\))");
    std::smatch m;
    if (!std::regex_search(style, m, stroke)) return std::nullopt;
    return Rgb{std::stod(m[1]) / 100, std::stod(m[2]) / 100, std::stod(m[3]) / 100};
}

bool same(const Rgb& a, const Rgb& b) {
    return std::abs(a.r - b.r) < 0.01 && std::abs(a.g - b.g) < 0.01 && std::abs(a.b - b.b) < 0.01;
}

struct PathShape {
    int paths = 0, points = 0, subPaths = 0;
};

TEST(SvgExport, OnePathPerSeriesWithAPointPerHourAndASubPathPerRun) {
    const std::int64_t t0 = hourOf(2015, 3, 1, 0);
    const Scene scene = makeScene(day(), "SBGR", {t0, 24}, View::Series);
    const std::string svg = renderImage(ImageFormat::Svg, kWidth, kHeight, scene);

    const std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "chart.svg", nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        &xmlFreeDoc);
    ASSERT_NE(doc, nullptr) << "not well-formed XML";
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    ASSERT_STREQ(reinterpret_cast<const char*>(root->name), "svg");

    struct Series {
        const char* name;
        Rgb colour;
        int points, subPaths;  // a lone hour is a dot: M and L on one spot
    };
    std::vector<std::pair<Series, PathShape>> series = {
        {{"temperature", kTemperatureColour, 23, 2}, {}},
        {{"dew point", kDewPointColour, 23, 2}, {}},
        {{"QNH", kQnhColour, 22, 3}, {}},
        {{"wind", kWindColour, 23, 2}, {}},
        // Markers, filled: never a line.
        {{"gust", kGustColour, 0, 0}, {}},
    };
    int gustMarkers = 0;
    const std::function<void(const xmlNode*)> walk = [&](const xmlNode* n) {
        for (; n; n = n->next) {
            if (n->type == XML_ELEMENT_NODE && std::strcmp((const char*)n->name, "path") == 0) {
                std::string style, d;
                for (const char* attribute : {"style", "stroke", "fill"}) {
                    if (xmlChar* v = xmlGetProp(n, BAD_CAST attribute)) {
                        style += std::string(attribute) + ":" + (const char*)v + ";";
                        xmlFree(v);
                    }
                }
                if (xmlChar* v = xmlGetProp(n, BAD_CAST "d")) {
                    d = (const char*)v;
                    xmlFree(v);
                }
                if (const auto fill = strokeOf(style, "fill"); fill && same(*fill, kGustColour))
                    for (const char c : d) gustMarkers += c == 'Z';
                if (const auto colour = strokeOf(style)) {
                    for (auto& [s, shape] : series) {
                        if (!same(*colour, s.colour)) continue;
                        ++shape.paths;
                        for (const char c : d) {
                            shape.points += c == 'M' || c == 'L';
                            shape.subPaths += c == 'M';
                        }
                    }
                }
            }
            walk(n->children);
        }
    };
    walk(root);
    EXPECT_EQ(gustMarkers, 3);  // at 12 and 13, and the legend's
    for (const auto& [s, shape] : series) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(shape.paths, s.points > 0 ? 1 : 0);
        EXPECT_EQ(shape.points, s.points);
        EXPECT_EQ(shape.subPaths, s.subPaths);
    }
}

TEST(Render, EmptyNilOnlyAndOneReportDataDrawAtAnySize) {
    const std::int64_t t0 = hourOf(2015, 3, 1, 0);
    Report noValues = report(t0, Category::Unknown, kNaN);
    noValues.dewPoint = noValues.qnh = noValues.wind = kNaN;
    const std::vector<std::vector<Locality>> data = {
        {},
        {{"SBGR", {}}},
        {{"SBGR", {report(t0, Category::VFR)}}},
        {{"SBGR", {noValues, noValues}}},
        {{"SBGR", {report(t0, Category::LIFR), report(t0 + 1, Category::LIFR)}}},
        year(),
    };
    for (std::size_t i = 0; i < data.size(); ++i) {
        for (const View v : {View::Series, View::Climatology, View::Rose}) {
            const Period p =
                i + 1 == data.size() ? Period{hourOf(2015, 1, 1, 0), 8760} : Period{t0, 24};
            const Scene scene = makeScene(data[i], "SBGR", p, v);
            for (const auto& [w, h] : {std::pair{1, 1}, std::pair{60, 40}, std::pair{1200, 800}}) {
                SCOPED_TRACE(testing::Message() << "data " << i << " at " << w << "x" << h);
                const std::string png = renderImage(ImageFormat::Png, w, h, scene);
                ASSERT_GE(png.size(), 24u);
                EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
                EXPECT_FALSE(description(scene).empty());
            }
        }
    }
}

TEST(ImageFormat, ChosenByTheFilesExtension) {
    EXPECT_EQ(imageFormatOf("a/b.png"), ImageFormat::Png);
    EXPECT_EQ(imageFormatOf("B.SVG"), ImageFormat::Svg);
    EXPECT_EQ(imageFormatOf("b.jpg"), std::nullopt);
    EXPECT_EQ(imageFormatOf(".png"), std::nullopt);
    EXPECT_EQ(imageFormatOf("png"), std::nullopt);
    EXPECT_EQ(unknownImageFormat("b.jpg"),
              "A imagem só pode ser gravada como PNG (.png) ou SVG (.svg): \"b.jpg\".");
}

}  // namespace
