// The "Verificação" view read back from its pixels: the forecast strip in
// the prevailing category's colour, striped where a worse one was allowed,
// the observed strip below it, the busts marked between them.
#include <cairomm/surface.h>
#include <gtest/gtest.h>

#include <cstring>

#include "chart/draw_verification.h"
#include "chart/time.h"

using namespace solmara::chart;
using solmara::verify::StripHour;

namespace {

constexpr int kWidth = 1200, kHeight = 800;

struct Picture {
    explicit Picture(const VerificationChart& c)
        : surface(Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, kWidth, kHeight)) {
        drawVerification(Cairo::Context::create(surface), kWidth, kHeight, c, Theme{});
        surface->flush();
    }
    bool near(double x, double y, const Rgb& c) const {
        const unsigned char* row =
            surface->get_data() + static_cast<int>(y) * surface->get_stride();
        std::uint32_t p;
        std::memcpy(&p, row + 4 * static_cast<int>(x), 4);
        const int rgb[] = {static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255),
                           static_cast<int>(p & 255)};
        const double want[] = {c.r, c.g, c.b};
        for (int i = 0; i < 3; ++i)
            if (std::abs(rgb[i] - static_cast<int>(want[i] * 255)) > 40) return false;
        return true;
    }
    // Whether some pixel of column x within r's height is near c.
    bool columnHas(const Rect& r, double x, const Rgb& c) const {
        for (double y = r.y + 1; y < r.y + r.height - 1; ++y)
            if (near(x, y, c)) return true;
        return false;
    }
    Cairo::RefPtr<Cairo::ImageSurface> surface;
};

}  // namespace

TEST(VerificationView, StripsAndBustsAtTheirHours) {
    // A day: VFR forecast throughout, a TEMPO allowing IFR at 06-08; IFR
    // observed at 07 (within the TEMPO) and at 15 (a bust); no report at 20.
    VerificationChart c;
    c.locality = "SBGR";
    c.period = {hourNumber({2015, 3, 2, 0, 0}), 24};
    for (int h = 0; h < 24; ++h) {
        StripHour s{"VFR", h >= 6 && h < 9 ? "IFR" : "VFR", "VFR", false};
        if (h == 7 || h == 15) s.observed = "IFR";
        if (h == 15) s.bust = true;
        if (h == 20) s.observed.clear();
        c.hours.push_back(s);
    }
    c.caption = {"SBGR categoria_voo todas (23 horas): …", "SBGR condicao_visual todas …"};
    const Picture p(c);
    const VerificationLayout l = verificationLayout(kWidth, kHeight, Theme{});
    const auto mid = [&](const Rect& r, int h) { return r.x + r.width * (h + 0.5) / 24; };
    const Rgb vfr = categoryColour(Category::VFR), ifr = categoryColour(Category::IFR);

    EXPECT_TRUE(p.columnHas(l.forecast, mid(l.forecast, 3), vfr));
    EXPECT_FALSE(p.columnHas(l.forecast, mid(l.forecast, 3), ifr));
    // Striped: both colours down the TEMPO's columns.
    EXPECT_TRUE(p.columnHas(l.forecast, mid(l.forecast, 7), vfr));
    EXPECT_TRUE(p.columnHas(l.forecast, mid(l.forecast, 7), ifr));

    EXPECT_TRUE(p.columnHas(l.observed, mid(l.observed, 7), ifr));
    EXPECT_TRUE(p.columnHas(l.observed, mid(l.observed, 3), vfr));
    EXPECT_FALSE(p.columnHas(l.observed, mid(l.observed, 20), vfr));

    // The wedge of the bust at 15, and none at 7 (a hit through the TEMPO).
    const Rgb ink = Theme{}.foreground;
    EXPECT_TRUE(p.columnHas(l.busts, mid(l.busts, 15), ink));
    EXPECT_FALSE(p.columnHas(l.busts, mid(l.busts, 7), ink));
    EXPECT_NE(verificationDescription(c).find(
                  "24 de 24 horas com TAF, 23 com informe, 1 pior que o previsto."),
              std::string::npos)
        << verificationDescription(c);
}

TEST(VerificationView, ASentenceWhereASideIsMissing) {
    using solmara::verify::HourResult;
    const solmara::verify::Period march{{2015, 3, 1, 0, 0}, {2015, 3, 31, 23, 0}};
    HourResult sbgr;
    sbgr.localidade = "SBGR";
    sbgr.issued = {2015, 3, 2, 0, 0};
    sbgr.forecast.hour = {2015, 3, 2, 1, 0};
    const std::vector<HourResult> results = {sbgr};
    EXPECT_EQ(verificationChart({}, "SBGR", march, true, {}).sentence,
              "O resultado não tem TAF para verificar.");
    EXPECT_EQ(verificationChart(results, "SBSP", march, true, {}).sentence,
              "SBSP não tem TAF no período.");
    EXPECT_EQ(verificationChart(results, "SBGR", march, false, {}).sentence,
              "SBGR não tem METAR nem SPECI no período.");
    const VerificationChart drawn = verificationChart(results, "SBGR", march, true, {});
    EXPECT_TRUE(drawn.sentence.empty());
    EXPECT_EQ(drawn.hours.size(), 31u * 24u);
    // Every size draws, even one that cannot hold the strips.
    for (const auto& [w, h] : {std::pair{1, 1}, {60, 40}, {1200, 800}}) {
        auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, w, h);
        drawVerification(Cairo::Context::create(surface), w, h, drawn, Theme{});
    }
}
