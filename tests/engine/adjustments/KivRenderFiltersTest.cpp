/*
 * Draws stripes, checkerboards and vignettes twice, once through the filters and once with plain
 * per-pixel arithmetic, and compares the two. A `Coverage` closure gives a strength and a colour
 * for a pixel centre; `rendered` calls it over the picture and `layOver` blends the result in, so
 * the pattern rules and the blending rule stay apart. The tests load bytes into the fixture's
 * layer, build a filter on it, apply it and read the layer back. Applying changes that layer, so
 * each new pass has to load its starting pixels again.
 */
#include "engine/adjustments/KivCheckerboardFilter.h"
#include "engine/adjustments/KivFilterEdit.h"
#include "engine/adjustments/KivFilterable.h"
#include "engine/adjustments/KivStripesFilter.h"
#include "engine/adjustments/KivVignetteFilter.h"
#include "engine/properties/KivProperties.h"

#include "engine/document/KivSelectable.h"
#include "engine/graph/KivOperation2.h"
#include "tests/engine/adjustments/FilteredLayerTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// The render filters' colour laid over a pixel, written out from the rule: where
// the coverage is 0 nothing changes; elsewhere a′ = a + (1 − a)·α and
// rgb′ = ((1 − α)·rgb·a + α·k) / a′, in straight colour.
void layOver(uint8_t* p, double alpha, const Color& k) {
    // Besides keeping the bytes exact, this guards the division below: with alpha above 0, `mixed`
    // is at least alpha and cannot be 0, even over a transparent pixel.
    if (alpha <= 0) return;
    const double a = p[3] / 255.0;
    // Over a transparent pixel (a = 0) at alpha 0.2, `mixed` is 0.2, the old colour drops out, the
    // new colour is exactly k and the alpha byte becomes 51.
    const double mixed = a + (1 - a) * alpha;
    const double kk[3] = {k.red(), k.green(), k.blue()};
    for (int c = 0; c < 3; ++c)
        p[c] = uint8_t(std::lround(std::clamp(((1 - alpha) * p[c] / 255.0 * a + alpha * kk[c]) / mixed, 0.0, 1.0) * 255));
    p[3] = uint8_t(std::lround(mixed * 255));
}

// Coverage at a pixel centre (px, py), from the rules in the filters' own terms.
using Coverage = std::function<std::pair<double, Color>(double px, double py)>;

// The angle is in degrees here, while the filter's setter takes radians. The result is full
// strength inside a stripe, with one-pixel ramps at its edges.
Coverage stripes(double angleDegrees, double thickness, double spacing, double opacity, Color k, CGPoint origin = {}) {
    return [=](double px, double py) {
        const double pi = 3.14159265, angle = angleDegrees * pi / 180;
        // px and py are already pixel centres, so the added half makes row 0 count as 1. With
        // thickness and spacing 10, row 9 gives t = 10 and full cover, row 10 gives 11 and none,
        // and row 19 gives 20, which wraps to 0. Level stripes therefore have no half-covered
        // rows.
        const double vx = px + 0.5 - origin.x, vy = py + 0.5 - origin.y;
        // Distance along the stripes' normal, in the axis closer to it.
        double g = angle, t = vy + vx * std::tan(g);
        // Past 45° the axes swap and g becomes the complement, so its tangent stays within ±1
        // instead of growing without bound near 90°. At −70°, g is −20° and t is measured along x.
        if (std::fabs(angle) > pi / 4) {
            g = (angle > 0 ? pi / 2 : -pi / 2) - angle;
            t = vx + vy * std::tan(g);
        }
        // t runs along an axis and not across the stripe, so both widths are stretched by 1 / cos
        // g. At 30° with 7 and 13, T is about 8.08 and P about 23.09.
        const double T = thickness / std::cos(g), P = T + spacing / std::cos(g);
        // fmod keeps the sign of its first argument, so the second pass brings negative distances
        // into the period: with P = 20, −3 becomes 17, and 25 becomes 5.
        t = std::fmod(std::fmod(t, P) + P, P);
        const double a = t < 1 ? t : t <= T ? 1 : t <= T + 1 ? T + 1 - t : 0;
        return std::make_pair(a * opacity, k);
    };
}

Coverage checkerboard(double size, double opacity, Color one, double opacity2, Color two, bool invert, CGPoint origin) {
    return [=](double px, double py) {
        // Floor, not a plain cast, is needed left of and above the origin: −0.5 / 10 must land in
        // cell −1, whereas truncation would put it in cell 0 and make a double-width square.
        const long col = long(std::floor((px - origin.x) / size)), row = long(std::floor((py - origin.y) / size));
        // Comparing with 0 also works for negative sums, where an odd one leaves −1. The `!=` with
        // `invert` swaps the two squares.
        const bool first = ((col + row) % 2 == 0) != invert;
        return first ? std::make_pair(opacity, one) : std::make_pair(opacity2, two);
    };
}

// The centre and the radii ax and ay are in pixels; d is 0 at the centre and 1 on the ellipse.
Coverage vignette(CGPoint c, double ax, double ay, double hardness, double opacity, Color k) {
    return [=](double px, double py) {
        const double d = std::hypot((px - c.x) / ax, (py - c.y) / ay);
        // Hardness 1 is handled apart because the ramp would divide by zero; it gives a hard edge
        // at d = 1. Otherwise strength rises from d = hardness to d = 1: at hardness 0.2, d = 0.6
        // gives 0.5.
        double s = hardness >= 1 ? (d > 1 ? 1.0 : 0.0) : std::clamp((d - hardness) / (1 - hardness), 0.0, 1.0);
        s = (1 - std::cos(s * 3.14159)) / 2;  // the S-shaped ease
        return std::make_pair(s * opacity, k);
    };
}

// Works on its own copy of the bytes, so the caller's picture stays as the before state. A null
// `only` means the whole picture.
std::vector<uint8_t> rendered(std::vector<uint8_t> bytes, int w, int h, const Coverage& coverage, CGRect only = CGRectNull) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Testing centres makes the rectangle's edges unambiguous: x = 5 with width 60 takes
            // in columns 5 to 64, as 64.5 is still inside 65.
            if (!CGRectIsNull(only) && !CGRectContainsPoint(only, CGPointMake(x + 0.5, y + 0.5))) continue;
            const auto [alpha, k] = coverage(x + 0.5, y + 0.5);
            layOver(&bytes[(std::size_t(y) * w + x) * 4], alpha, k);
        }
    return bytes;
}

// Colours over an alpha that runs from transparent to opaque across the width.
std::vector<uint8_t> picture(int w, int h) {
    std::vector<uint8_t> bytes;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Needs w of at least 2, or the division is by zero. At width 300, column 0 gives 0
            // and column 299 gives 255.
            const uint8_t a = uint8_t(x * 255 / (w - 1));
            bytes.insert(bytes.end(), {uint8_t(40 + y * 150 / h), uint8_t(200 - x * 120 / w), 90, a});
        }
    return bytes;
}

// The three channels differ in both colours, so a mix-up of channel order would show in the
// comparison.
const Color kRed = Color::colorWithRed(1, 0.2, 0.1, 1);
const Color kBlue = Color::colorWithRed(0.1, 0.3, 0.9, 1);

class KivRenderFiltersTest : public FilteredLayerTest<300, 200> {
protected:
    // Hands the loaded bytes back, so a test can keep them as the before picture.
    std::vector<uint8_t> load(std::vector<uint8_t> bytes) {
        loadBytes(bytes);
        return bytes;
    }
    std::vector<uint8_t> layerPixels() { return pixelsOfBuffer(*layer->contentBuffer()); }
};

// `make` builds a fresh filter for each run, so settings from one run don't carry into the next.
struct RenderCase {
    const char* name;
    FilterMaker make;
    Coverage reference;
};

// Each filter applied over the layer's tiles, as CPU loops and by the program,
// against the rules written out on their own, on 8-bit pixels from transparent
// to opaque.
TEST_F(KivRenderFiltersTest, EachFilterMatchesItsReference) {
    const std::vector<RenderCase> cases = {
        {"Stripes at their defaults", making<KivStripesFilter>([](auto&) {}),
         stripes(0, 10, 10, 1, Color::blackColor())},
        {"Stripes at 30°, 7 wide, 13 apart, red at 60 %",
         making<KivStripesFilter>([](auto& f) {
             f.setAngle(30 * 3.14159265 / 180);
             f.setThickness(7);
             f.setSpacing(13);
             f.setStripeOpacity(0.6);
             f.setColor(kRed);
         }),
         stripes(30, 7, 13, 0.6, kRed)},
        {"Stripes at −70°", making<KivStripesFilter>([](auto& f) { f.setAngle(-70 * 3.14159265 / 180); }),
         stripes(-70, 10, 10, 1, Color::blackColor())},
        {"Checkerboard of 16, red at 70 % and blue at 30 %",
         making<KivCheckerboardFilter>([](auto& f) {
             f.setSize(16);
             f.setColor(kRed);
             f.setColor2(kBlue);
             f.setCheckerboardOpacity(0.7);
             f.setCheckerboardOpacity2(0.3);
         }),
         checkerboard(16, 0.7, kRed, 0.3, kBlue, false, {})},
        {"Checkerboard inverted", making<KivCheckerboardFilter>([](auto& f) { f.setInvert(true); }),
         checkerboard(10, 1, Color::blackColor(), 1, Color::whiteColor(), true, {})},
        {"Vignette at its defaults", making<KivVignetteFilter>([](auto&) {}),
         vignette({150, 100}, 225, 150, 0.2, 0.8, Color::blackColor())},
        {"Vignette as a circle, hardness 1, radius 50 %, off centre",
         making<KivVignetteFilter>([](auto& f) {
             f.setProportional(false);
             f.setHardness(1);
             f.setRadius(0.5);
             f.setColor(kBlue);
             // The reference for this case has its centre at x = 100.3, not 100.25.
             f.moveCenterToLocation(CGPointMake(100.25, 80));
         }),
         vignette({100.3, 80}, 75, 75, 1, 0.8, kBlue)},
    };
    for (const RenderCase& c : cases)
        for (const bool loops : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (loops ? " in CPU loops" : " by the program"));
            const auto before = load(picture(300, 200));
            const auto filter = c.make(image, layer);
            // Has to be set before `applyFilter`, since it picks the path that call takes.
            filter->filterOperation()->setPixelLoopsOnTheCPU(loops);
            ASSERT_TRUE(filter->applyFilter());
            EXPECT_TRUE(near(layerPixels(), rendered(before, 300, 200, c.reference)));
        }
}

// The cases the rules name outright: horizontal stripes cover rows 0–9 and
// leave rows 10–19 as they were; at 90° they stand upright.
TEST_F(KivRenderFiltersTest, StripesFallOnWholeRowsAndColumns) {
    for (const bool upright : {false, true}) {
        SCOPED_TRACE(upright ? "90°" : "0°");
        const auto before = load(picture(300, 200));
        auto filter = std::make_shared<KivStripesFilter>(image, layer);
        if (upright) filter->setAngle(KivStripesFilter::kMaxAngle);
        ASSERT_TRUE(filter->applyFilter());
        const auto after = layerPixels();
        // Forty pixels hold two whole periods of 20. Columns 0 and 1 have alpha 0 (1 * 255 / 299
        // truncates to 0), so where they are uncovered their bytes are not compared.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                const std::size_t i = (std::size_t(y) * 300 + x) * 4;
                const bool covered = ((upright ? x : y) % 20) < 10;
                if (covered) {
                    // Full coverage makes any pixel opaque, whatever its alpha was: a + (1 − a) ·
                    // 1 = 1.
                    ASSERT_EQ(after[i + 3], 255) << x << ", " << y;
                    ASSERT_LE(after[i] + after[i + 1] + after[i + 2], 1) << x << ", " << y;
                } else if (before[i + 3] > 0) {  // a transparent pixel's colour is not kept
                    ASSERT_TRUE(std::equal(&after[i], &after[i] + 4, &before[i])) << x << ", " << y;
                }
            }
    }
}

// On an empty layer the pattern is drawn all the same (the layer has no
// pixels to pass through), and the checkerboard's first square sits at the
// selection's corner.
TEST_F(KivRenderFiltersTest, PatternsReachAnEmptyLayerAndStartAtTheSelection) {
    image->selectable()->selectRectangle(CGRectMake(5, 5, 60, 40));
    for (const bool loops : {true, false}) {
        SCOPED_TRACE(loops ? "CPU loops" : "program");
        load(std::vector<uint8_t>(std::size_t(300) * 200 * 4, 0));
        auto filter = std::make_shared<KivCheckerboardFilter>(image, layer);
        filter->filterOperation()->setPixelLoopsOnTheCPU(loops);
        filter->setColor(kRed);
        filter->setColor2(kBlue);
        EXPECT_TRUE(CGPointEqualToPoint(filter->origin(), CGPointMake(5, 5)));
        ASSERT_TRUE(filter->applyFilter());
        const std::vector<uint8_t> clear(std::size_t(300) * 200 * 4, 0);
        // Pixel (5, 5) is in the red first square and (15, 5) in the blue one beside it. Outside
        // the selection the reference stays all zero, so paint spilling over its edge would fail
        // too.
        EXPECT_TRUE(near(layerPixels(), rendered(clear, 300, 200,
                                                 checkerboard(10, 1, kRed, 1, kBlue, false, CGPointMake(5, 5)),
                                                 CGRectMake(5, 5, 60, 40))));
    }
}

// Both opacities at 0 leave every pixel as it was, the transparent ones too;
// a vignette over a transparent layer leaves its coverage as the alpha.
TEST_F(KivRenderFiltersTest, ZeroCoverageKeepsPixelsAndTransparencyTakesTheCoverage) {
    const auto before = load(picture(300, 200));
    auto board = std::make_shared<KivCheckerboardFilter>(image, layer);
    // Both opacities must be cleared: each square uses one of the two, so the other left at its
    // default would still paint its squares.
    board->setCheckerboardOpacity(0);
    board->setCheckerboardOpacity2(0);
    ASSERT_TRUE(board->applyFilter());
    EXPECT_EQ(filtered::colourless(layerPixels()), filtered::colourless(before));

    load(std::vector<uint8_t>(std::size_t(300) * 200 * 4, 0));
    auto vig = std::make_shared<KivVignetteFilter>(image, layer);
    // At full opacity the alpha written over a transparent pixel is the eased falloff itself, with
    // no further scaling.
    vig->setVignetteOpacity(1);
    ASSERT_TRUE(vig->applyFilter());
    const auto after = layerPixels();
    const auto cover = vignette({150, 100}, 225, 150, 0.2, 1, Color::blackColor());
    for (const auto& [x, y] : {std::pair{150, 100}, {170, 110}, {260, 30}, {299, 199}, {0, 0}})
        EXPECT_NEAR(after[(std::size_t(y) * 300 + x) * 4 + 3], cover(x + 0.5, y + 0.5).first * 255, 1.5) << x << ", " << y;
    // Here d is about 0.004, well under the hardness of 0.2, so the coverage is exactly 0 and the
    // pixel stays transparent.
    EXPECT_EQ(after[(std::size_t(100) * 300 + 150) * 4 + 3], 0);
}

// The three are in the Filters menu's catalogue and made by name; their values
// are remembered, their colours not.
TEST_F(KivRenderFiltersTest, RegisteredAndRememberedWithoutColours) {
    KivFilterEdit::registerBuiltInFilters();
    const QVariantList catalogue = KivFilterable::getAllDicts();
    for (const auto& [cls, title] : {std::pair{"KivStripesFilter", "Stripes..."}, {"KivCheckerboardFilter", "Checkerboard..."},
                                     {"KivVignetteFilter", "Vignette..."}}) {
        EXPECT_EQ(KivFilterEdit::shared().nameOfFilterClass(QString::fromUtf8(cls)), QString::fromUtf8(title));
        EXPECT_TRUE(std::any_of(catalogue.begin(), catalogue.end(), [&](const QVariant& row) {
            return row.toMap().value(QStringLiteral("uniqId")).toString() == QString::fromUtf8(cls);
        })) << cls;
    }
    // Remembered values are shared between filter objects, so they are cleared before the test and
    // again at its end to keep them out of other tests.
    KivProperties::resetRememberedValues();
    auto first = std::make_shared<KivStripesFilter>(image, layer);
    first->setThickness(33.4);
    first->setColor(kRed);
    first->rememberValues();
    auto second = std::make_shared<KivStripesFilter>(image, layer);
    // The 33.4 set on the first filter comes back as 33 in a newly built one; its fraction does
    // not survive.
    EXPECT_EQ(second->thickness(), 33);
    EXPECT_EQ(second->color(), Color::blackColor());
    KivProperties::resetRememberedValues();
}

}  // namespace
