#include "engine/adjustments/KivBumpmapFilter.h"
#include "engine/adjustments/KivEdgeDetectFilter.h"
#include "engine/adjustments/KivEdgeDetectOperation.h"
#include "engine/adjustments/KivEdgeDetectSimpleFilter.h"
#include "engine/adjustments/KivEmbossFilter.h"
#include "engine/adjustments/KivFilterEdit.h"
#include "engine/graph/KivGaussianBlurOperation.h"

#include "tests/engine/adjustments/EdgeFiltersReference.h"
#include "tests/engine/adjustments/FilteredLayerTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kDegree = 3.14159265358979 / 180;

// Four tiles meeting at (512, 512).
blurref::Picture pictureOf(const std::function<Pixel(int, int)>& pixelAt) {
    blurref::Picture p{600, 560, {}};
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const Pixel px = pixelAt(x, y);
            p.bytes.insert(p.bytes.end(), px.begin(), px.end());
        }
    return p;
}

// The changing colours of the blur tests, opaque: edge detection reads colour
// wherever it is.
Pixel opaque(int x, int y) {
    Pixel p = picture(x, y);
    p[3] = 255;
    return p;
}

// A black disc of radius 40 on white, centred on the tiles' corner.
Pixel disc(int x, int y) {
    const double dx = x + 0.5 - 512, dy = y + 0.5 - 512;
    return dx * dx + dy * dy < 40 * 40 ? Pixel{0, 0, 0, 255} : Pixel{255, 255, 255, 255};
}

// A black square over the tiles' corner, its right and lower sides three
// pixels past the tile borders, where a tile grown by less than the blur and
// gradient reach would continue it wrongly.
Pixel square(int x, int y) {
    return x >= 440 && x < 515 && y >= 440 && y < 515 ? Pixel{0, 0, 0, 255} : Pixel{255, 255, 255, 255};
}

// Dark on the left of x = 300, light on the right; a weak step of 20 levels at y = 200.
Pixel steps(int x, int y) {
    const uint8_t grey = uint8_t((x < 300 ? 40 : 220) + (y < 200 ? 0 : 20));
    return {grey, grey, grey, 255};
}

Pixel flat(int, int) { return {180, 60, 90, 200}; }

class KivEdgeFiltersTest : public FilteredLayerTest<600, 560> {
protected:
    void load(const blurref::Picture& p) { loadBytes(p.bytes); }
};

// Each filter, applied over four tiles, against its formula written out on its
// own over the picture in one piece (the tiles meet without seams), both as
// CPU loops and as the program.
TEST_F(KivEdgeFiltersTest, EachFilterMatchesItsReference) {
    struct Case {
        const char* name;
        std::function<Pixel(int, int)> pixels;
        FilterMaker make;
        std::function<std::vector<uint8_t>(const blurref::Picture&)> reference;
        // After a blur the gradient magnifies a level of rounding in the 8-bit
        // intermediate up to 5 times, and the soft threshold twice more.
        int tolerance = 2;
    };
    const std::vector<Case> cases = {
        {"Edge Detect", opaque, making<KivEdgeDetectSimpleFilter>(),
         [](const blurref::Picture& p) { return edgeref::edges(p, {}); }},
        {"Edge Detect... blur 3 across the tiles' corner", disc,
         making<KivEdgeDetectFilter>([](auto& f) { f.setBlurRadius(3); }),
         [](const blurref::Picture& p) { return edgeref::edges(p, {3, 1, 0, false, false}); }, 12},
        {"Edge Detect... blur 0.5 in colour on black", opaque,
         making<KivEdgeDetectFilter>([](auto& f) {
             f.setBlurRadius(0.5);
             f.setColor(true);
             f.setBlack(true);
         }),
         [](const blurref::Picture& p) { return edgeref::edges(p, {0.5, 1, 0, true, true}); }, 12},
        {"Edge Detect... 200 %, in colour on black", opaque,
         making<KivEdgeDetectFilter>([](auto& f) {
             f.setAmount(2);
             f.setColor(true);
             f.setBlack(true);
         }),
         [](const blurref::Picture& p) { return edgeref::edges(p, {0, 2, 0, true, true}); }},
        {"Edge Detect... threshold 40, in colour on white", opaque,
         making<KivEdgeDetectFilter>([](auto& f) {
             f.setThreshold(40);
             f.setColor(true);
         }),
         [](const blurref::Picture& p) { return edgeref::edges(p, {0, 1, 40, true, false}); }},
        {"Edge Detect... white on black", opaque, making<KivEdgeDetectFilter>([](auto& f) { f.setBlack(true); }),
         [](const blurref::Picture& p) { return edgeref::edges(p, {0, 1, 0, false, true}); }},
        {"Emboss", picture, making<KivEmbossFilter>(),
         [](const blurref::Picture& p) { return edgeref::emboss(p, 90 * kDegree, 4, 1, false); }},
        {"Emboss in colour at 30°, height 9, 200 %", picture,
         making<KivEmbossFilter>([](auto& f) {
             f.setAngle(30 * kDegree);
             f.setHeight(9);
             f.setAmount(2);
             f.setColor(true);
         }),
         [](const blurref::Picture& p) { return edgeref::emboss(p, 30 * kDegree, 9, 2, true); }},
        {"Bumpmap", picture, making<KivBumpmapFilter>(),
         [](const blurref::Picture& p) { return edgeref::bumpmap(p, 90 * kDegree, 4, 1); }},
        {"Bumpmap at -120°, height 7, 300 %", picture,
         making<KivBumpmapFilter>([](auto& f) {
             f.setAngle(-120 * kDegree);
             f.setHeight(7);
             f.setAmount(3);
         }),
         [](const blurref::Picture& p) { return edgeref::bumpmap(p, -120 * kDegree, 7, 3); }},
        {"Bumpmap at 0 % is the identity", picture, making<KivBumpmapFilter>([](auto& f) { f.setAmount(0); }),
         [](const blurref::Picture& p) { return p.bytes; }},
    };
    for (const Case& c : cases)
        for (const bool loops : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (loops ? " in CPU loops" : " by the program"));
            const blurref::Picture p = pictureOf(c.pixels);
            load(p);
            const auto filter = c.make(image, layer);
            filter->filterOperation()->setPixelLoopsOnTheCPU(loops);
            EXPECT_TRUE(near(applied(filter), c.reference(p), c.tolerance));
        }
}

// The filter drawn in one storage: the whole layer through the RAM path.
class EdgeDetectInOneStorage : public KivEdgeDetectFilter {
public:
    using KivEdgeDetectFilter::KivEdgeDetectFilter;
    CGRect plainBufferRect() const override { return CGRectMake(0, 0, 600, 560); }
};

// A blurred edge detection across the corner of four tiles comes out as in one
// storage: each tile reads all the blur and the gradient reach.
TEST_F(KivEdgeFiltersTest, TilesMeetWithoutSeams) {
    load(pictureOf(square));
    for (const bool loops : {true, false}) {
        SCOPED_TRACE(loops ? "in CPU loops" : "by the program");
        const auto blurred = [loops](auto& f) {
            f.setBlurRadius(3);
            f.filterOperation()->setPixelLoopsOnTheCPU(loops);
        };
        const auto tiled = applied(making<KivEdgeDetectFilter>(blurred)(image, layer));
        const auto whole = applied(making<EdgeDetectInOneStorage>(blurred)(image, layer));
        EXPECT_TRUE(near(tiled, whole, 1));
    }
}

// A black disc on white becomes a thin dark outline on white.
TEST_F(KivEdgeFiltersTest, EdgeDetectOutlinesADisc) {
    load(pictureOf(disc));
    const auto outline = applied(std::make_shared<KivEdgeDetectSimpleFilter>(image, layer));
    EXPECT_EQ(at(outline, 512, 512)[0], 255) << "inside";
    EXPECT_EQ(at(outline, 100, 100)[0], 255) << "outside";
    EXPECT_EQ(at(outline, 512 + 39, 512)[0], 0) << "on the boundary";
    EXPECT_EQ(at(outline, 512 + 40, 512)[0], 0) << "on the boundary";
    EXPECT_EQ(at(outline, 512 + 42, 512)[0], 255) << "the line is thin";
    EXPECT_EQ(at(outline, 512 + 40, 512)[3], 255);
}

// Threshold 100 drops a weak step of 20 levels that threshold 0 shows, and keeps a strong one.
TEST_F(KivEdgeFiltersTest, ThresholdKeepsOnlyStrongEdges) {
    load(pictureOf(steps));
    for (const int threshold : {0, 100}) {
        SCOPED_TRACE(threshold);
        const auto edges = applied(making<KivEdgeDetectFilter>([&](auto& f) { f.setThreshold(threshold); })(image, layer));
        const uint8_t weak = at(edges, 100, 200)[0];
        EXPECT_TRUE(threshold == 0 ? weak < 230 : weak >= 254) << int(weak);
        EXPECT_EQ(at(edges, 300, 100)[0], 0) << "the strong edge";
    }
}

// The phases read the blur's curve less its centre and one pixel more; a blur
// radius of 0.5 takes one neighbour each side weighing 0.081.
TEST_F(KivEdgeFiltersTest, EdgeDetectGrowsByWhatItsPhasesRead) {
    EXPECT_EQ(KivEdgeDetectOperation::reach(0), 1);
    EXPECT_EQ(KivEdgeDetectOperation::reach(0.5), 2);
    EXPECT_EQ(KivEdgeDetectOperation::reach(3), 4);
    EXPECT_EQ(KivEdgeDetectOperation::reach(50), 51);
    float sum = 0;
    const auto curve = KivGaussianBlurOperation::gaussianCurveWeights(0.5f, &sum);
    ASSERT_EQ(curve.size(), 2u);
    EXPECT_NEAR(curve[1] / 65535.0, 0.081, 5e-4);
    auto op = KivEdgeDetectOperation::createOperation();
    op->setParameter(3.0f, QStringLiteral("blurRadius"));
    EXPECT_TRUE(CGRectEqualToRect(op->destRectFromRect(CGRectMake(10, 10, 5, 5)), CGRectMake(6, 6, 13, 13)));
}

// Emboss on a flat area is mid grey with its alpha; across a vertical step the
// relief shows bright at 0°, dark at ±180° and not at all at 90°.
TEST_F(KivEdgeFiltersTest, EmbossFlatAreaAndAngles) {
    load(pictureOf(flat));
    for (const bool color : {false, true}) {
        const auto grey = applied(making<KivEmbossFilter>([&](auto& f) { f.setColor(color); })(image, layer));
        EXPECT_NEAR(at(grey, 50, 50)[0], 128, 1) << color;
        EXPECT_NEAR(at(grey, 50, 50)[1], 128, 1) << color;
        EXPECT_EQ(at(grey, 50, 50)[3], 200) << color;
    }
    load(pictureOf(steps));
    struct Angle {
        double degrees;
        int expected;  // at the step, x = 300
    };
    for (const Angle a : {Angle{0, 255}, Angle{90, 128}, Angle{180, 0}, Angle{-180, 0}}) {
        SCOPED_TRACE(a.degrees);
        const auto relief = applied(making<KivEmbossFilter>([&](auto& f) { f.setAngle(a.degrees * kDegree); })(image, layer));
        EXPECT_NEAR(at(relief, 300, 100)[0], a.expected, 1);
        EXPECT_NEAR(at(relief, 250, 100)[0], 128, 1) << "away from the step";
    }
}

// The Filters menu's edge filters start, with their titles and alerts.
TEST_F(KivEdgeFiltersTest, EveryEdgeFilterIsRegistered) {
    KivFilterEdit::registerBuiltInFilters();
    const std::vector<std::pair<QString, QString>> names = {
        {"KivEdgeDetectFilter", "Edge Detect..."},
        {"KivEdgeDetectSimpleFilter", "Edge Detect"},
        {"KivEmbossFilter", "Emboss..."},
        {"KivBumpmapFilter", "Bumpmap..."},
    };
    for (const auto& [className, name] : names) EXPECT_EQ(KivFilterEdit::shared().nameOfFilterClass(className), name);
    EXPECT_FALSE(KivEdgeDetectSimpleFilter(nullptr, nullptr).hasPreview());
    EXPECT_EQ(KivEmbossFilter(nullptr, nullptr).applyPopup(), 2);
    EXPECT_EQ(KivBumpmapFilter(nullptr, nullptr).applyPopup(), 2);
}

}  // namespace
