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
#include "fixture.h"

namespace {

using namespace chart_test;

constexpr int kWidth = 1200, kHeight = 800;

struct Pixel {
    int r, g, b;
};

class Picture {
  public:
    explicit Picture(const Scene& scene)
        : surface_(Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, kWidth, kHeight)) {
        draw(Cairo::Context::create(surface_), kWidth, kHeight, scene, Theme{});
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
    const SeriesLayout l = seriesLayout(kWidth, kHeight, Theme{});
    const auto x = [&](double hour) { return hourX(l.strip, 24, hour + 0.5); };
    const double middle = l.strip.y + l.strip.height / 2;

    EXPECT_TRUE(picture.hatchedAt(l.strip, x(10)));
    EXPECT_FALSE(picture.hatchedAt(l.strip, x(9)));
    EXPECT_TRUE(Picture::near(picture.at(x(15), middle), categoryColour(Category::IFR), 0));
    EXPECT_TRUE(Picture::near(picture.at(x(14), middle), categoryColour(Category::VFR), 0));

    const Rect& t = l.temperature;
    for (const Rgb& c : {kTemperatureColour, kDewPointColour}) {
        EXPECT_FALSE(picture.columnHas(x(10), t.y, t.y + t.height, c));
        // Along the segments either side of the gap.
        EXPECT_TRUE(picture.columnHas(x(8.75), t.y, t.y + t.height, c));
        EXPECT_TRUE(picture.columnHas(x(11.25), t.y, t.y + t.height, c));
    }
    // A report without QNH breaks that line alone.
    EXPECT_FALSE(picture.columnHas(x(18), l.qnh.y, l.qnh.y + l.qnh.height, kQnhColour));
    EXPECT_TRUE(picture.columnHas(x(16.75), l.qnh.y, l.qnh.y + l.qnh.height, kQnhColour));
}

TEST(DrawSeries, AYearShowsTheWorstOfEachColumnAndGapsOnlyWhereNoHourHasAReport) {
    const std::int64_t t0 = hourOf(2015, 1, 1, 0);
    const Scene scene = makeScene(year(), "SBGR", {t0, 8760}, View::Series);
    EXPECT_EQ(scene.series.missingHours, 49u);
    const Picture picture(scene);
    const SeriesLayout l = seriesLayout(kWidth, kHeight, Theme{});
    const auto x = [&](double hour) { return hourX(l.strip, 8760, hour + 0.5); };
    const double middle = l.strip.y + l.strip.height / 2;

    EXPECT_TRUE(picture.hatchedAt(l.strip, x(4024)));
    EXPECT_TRUE(Picture::near(picture.at(x(6000), middle), categoryColour(Category::IFR), 0));
    // The single missing hour shares its column with reports.
    EXPECT_TRUE(Picture::near(picture.at(x(7000), middle), categoryColour(Category::VFR), 0));

    const Rect& t = l.temperature;
    for (const double hour : {4010.0, 4024.0, 4037.0})
        EXPECT_FALSE(picture.columnHas(x(hour), t.y, t.y + t.height, kTemperatureColour)) << hour;
    EXPECT_TRUE(picture.columnHas(x(3000), t.y, t.y + t.height, kTemperatureColour));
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
std::optional<Rgb> strokeOf(const std::string& style) {
    static const std::regex stroke(R"(stroke:rgb\(([0-9.]+)%,([0-9.]+)%,([0-9.]+)%\))");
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
        {{"gust", kGustColour, 2, 1}, {}},
    };
    const std::function<void(const xmlNode*)> walk = [&](const xmlNode* n) {
        for (; n; n = n->next) {
            if (n->type == XML_ELEMENT_NODE && std::strcmp((const char*)n->name, "path") == 0) {
                std::string style, d;
                for (const char* attribute : {"style", "stroke"}) {
                    if (xmlChar* v = xmlGetProp(n, BAD_CAST attribute)) {
                        style += std::string(attribute) + ":" + (const char*)v + ";";
                        xmlFree(v);
                    }
                }
                if (xmlChar* v = xmlGetProp(n, BAD_CAST "d")) {
                    d = (const char*)v;
                    xmlFree(v);
                }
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
    for (const auto& [s, shape] : series) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(shape.paths, 1);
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
    };
    for (std::size_t i = 0; i < data.size(); ++i) {
        for (const View v : {View::Series, View::Climatology}) {
            const Scene scene = makeScene(data[i], "SBGR", {t0, 24}, v);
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
