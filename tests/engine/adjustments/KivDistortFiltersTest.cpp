#include "engine/adjustments/KivAddNoiseFilter.h"
#include "engine/adjustments/KivCircleWavesFilter.h"
#include "engine/adjustments/KivDiffuseFilter.h"
#include "engine/adjustments/KivFilterEdit.h"
#include "engine/adjustments/KivOffsetFilter.h"
#include "engine/adjustments/KivPinchFilter.h"
#include "engine/adjustments/KivPixelizeFilter.h"
#include "engine/adjustments/KivPolarCoordinatesFilter.h"
#include "engine/adjustments/KivTwirlFilter.h"
#include "engine/properties/KivProperties.h"

#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/document/KivSelectable.h"
#include "engine/graph/KivCenteredDistortOperation.h"
#include "engine/graph/KivPinchOperation.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivTiledBuffer.h"
#include "tests/engine/adjustments/DistortReference.h"
#include "tests/engine/adjustments/FilteredPixels.h"
#include "tests/engine/document/DocumentGraphTest.h"
#include "tests/support/ImageComparison.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <type_traits>
#include <vector>

namespace {

using distortref::Area;
using distortref::Edge;
using distortref::Picture;

constexpr double kDegree = 3.14159265358979 / 180;

// Smooth colours over a smoothly varying alpha, so that a place read a hair
// away gives the same bytes.
Picture smooth(int w, int h) {
    Picture p{w, h, {}};
    p.bytes.reserve(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            p.bytes.push_back(uint8_t(20 + x * 200 / w));
            p.bytes.push_back(uint8_t(30 + y * 190 / h));
            p.bytes.push_back(uint8_t(128 + 100 * std::sin(x / 23.0) * std::cos(y / 17.0)));
            p.bytes.push_back(uint8_t(190 + 60 * std::cos(x / 31.0 + y / 47.0)));
        }
    return p;
}

class KivDistortFiltersTest : public DocumentGraphTest {
protected:
    KivDistortFiltersTest() : DocumentGraphTest(CGSizeMake(560, 200)) {}

    void SetUp() override {
        DocumentGraphTest::SetUp();
        attachLayer();
    }
    void TearDown() override {
        layer.reset();
        DocumentGraphTest::TearDown();
    }

    // A document of another size in place of the fixture's.
    void open(int w, int h) {
        layer.reset();
        image->cleanup();
        image = KivImage3::initWithSize(CGSizeMake(w, h));
        image->undoManager()->setGroupsByEvent(false);
        attachLayer();
    }

    Picture load(Picture p) {
        layer->contentBuffer()->bufferInLevel(1)->loadRawBytes(p.bytes.data(), 5, CGSizeMake(p.width, p.height),
                                                                p.width * 4, 4, CGPointZero);
        return p;
    }

    std::vector<uint8_t> layerPixels() {
        const CGSize s = image->size();
        const auto region =
            layer->contentBuffer()->bufferInLevel(1)->getRAMStorageWithRect(CGRectMake(0, 0, s.width, s.height));
        auto bytes = pixelsOf(*region);
        region->cleanup();
        return bytes;
    }

    ::testing::AssertionResult near(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected) {
        const CGSize s = image->size();
        return testsupport::pixelBytesNear(filtered::colourless(actual, 2), filtered::colourless(expected, 2),
                                           int(s.width), int(s.height), 4, 2);
    }

    std::shared_ptr<KivLayer3> layer;

private:
    void attachLayer() {
        layer = KivLayer3::initWithImage(image);
        image->rootLayers()->attachMerger(layer, image->rootLayers()->numberOfMergers());
        image->activateMerger(layer);
    }
};

struct DistortCase {
    const char* name;
    int width, height;
    std::function<std::shared_ptr<KivCenteredDistortFilter>(std::shared_ptr<KivImage3>, std::shared_ptr<KivLayer3>)> make;
    distortref::InverseMapping reference;
    Edge edge;
};

template <class Filter>
std::function<std::shared_ptr<KivCenteredDistortFilter>(std::shared_ptr<KivImage3>, std::shared_ptr<KivLayer3>)>
making(std::function<void(Filter&)> set) {
    return [set](auto image, auto layer) {
        auto f = std::make_shared<Filter>(std::move(image), std::move(layer));
        set(*f);
        return f;
    };
}

// Each distortion applied over the layer's tiles, both as CPU loops and as the
// program, against the mapping written out on its own.
TEST_F(KivDistortFiltersTest, EachDistortionMatchesItsReference) {
    const Area inscribed{280, 100, 280, 100};
    const std::vector<DistortCase> cases = {
        {"Twirl 180° in the inscribed ellipse", 560, 200, making<KivTwirlFilter>([](auto&) {}),
         distortref::twirl(inscribed, 180 * kDegree), Edge::Clamp},
        {"Twirl −500° at 150 %", 560, 200,
         making<KivTwirlFilter>([](auto& f) {
             f.setAngle(-500 * kDegree);
             f.setScale(1.5);
         }),
         distortref::twirl({280, 100, 420, 150}, -500 * kDegree), Edge::Clamp},
        {"Twirl angle 0", 560, 200, making<KivTwirlFilter>([](auto& f) { f.setAngle(0); }),
         [](double, double) { return std::nullopt; }, Edge::Clamp},
        {"Pinch amount 0", 560, 200, making<KivPinchFilter>([](auto& f) { f.setAmount(0); }),
         [](double, double) { return std::nullopt; }, Edge::Clamp},
        {"Pinch 50 %", 560, 200, making<KivPinchFilter>([](auto&) {}), distortref::pinch(inscribed, 0.5), Edge::Clamp},
        {"Pinch −50 % behaves as exponent 1", 560, 200, making<KivPinchFilter>([](auto& f) { f.setAmount(-0.5); }),
         distortref::pinch(inscribed, -0.5), Edge::Clamp},
        {"Circle Waves 30°, 10 waves", 560, 200, making<KivCircleWavesFilter>([](auto&) {}),
         distortref::circleWaves(inscribed, 30 * kDegree, 10), Edge::Clamp},
        {"Circle Waves −120°, one wave", 560, 200,
         making<KivCircleWavesFilter>([](auto& f) {
             f.setAngle(-120 * kDegree);
             f.setCount(1);
         }),
         distortref::circleWaves(inscribed, -120 * kDegree, 1), Edge::Clamp},
        {"Twirl not proportional on 400 × 200: a circle of radius 100", 400, 200,
         making<KivTwirlFilter>([](auto& f) { f.setProportional(false); }),
         distortref::twirl({200, 100, 100, 100}, 180 * kDegree), Edge::Clamp},
        {"Twirl by the border brings in copies of the edge (Clamp)", 560, 200,
         making<KivTwirlFilter>([](auto& f) {
             f.moveCenterToLocation(CGPointMake(30, 60));
             f.setScale(0.5);
         }),
         distortref::twirl({30, 60, 140, 50}, 180 * kDegree), Edge::Clamp},
        {"Twirl by the border brings in transparency (Transparent)", 560, 200,
         making<KivTwirlFilter>([](auto& f) {
             f.moveCenterToLocation(CGPointMake(30, 60));
             f.setScale(0.5);
             f.setEdgeMode(1);
         }),
         distortref::twirl({30, 60, 140, 50}, 180 * kDegree), Edge::Transparent},
    };
    for (const DistortCase& c : cases)
        for (const bool loops : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (loops ? " in CPU loops" : " by the program"));
            open(c.width, c.height);
            const Picture p = load(smooth(c.width, c.height));
            const auto filter = c.make(image, layer);
            filter->filterOperation()->setPixelLoopsOnTheCPU(loops);
            ASSERT_TRUE(filter->applyFilter());
            EXPECT_TRUE(near(layerPixels(), distortref::mapped(p, c.reference, c.edge)));
        }
}

// A selection's bounds are the basis: its centre is the default centre and
// its size the area's, the area twirled inside the selection.
TEST_F(KivDistortFiltersTest, ASelectionSetsTheCentreAndTheArea) {
    const Picture p = load(smooth(560, 200));
    image->selectable()->selectRectangle(CGRectMake(50, 50, 100, 100));
    auto twirl = std::make_shared<KivTwirlFilter>(image, layer);
    EXPECT_TRUE(CGPointEqualToPoint(twirl->center(), CGPointMake(100, 100)));
    EXPECT_TRUE(CGRectEqualToRect(twirl->basis(), CGRectMake(50, 50, 100, 100)));
    ASSERT_TRUE(twirl->applyFilter());
    EXPECT_TRUE(near(layerPixels(), distortref::mapped(p, distortref::twirl({100, 100, 50, 50}, 180 * kDegree), Edge::Clamp)));
}

// The default centre of an even-sized image lies on a tile corner, which the
// source rectangle's walk samples: the centre maps to itself there, so the
// rectangle stays finite and the picture right.
TEST_F(KivDistortFiltersTest, PinchAtTheTileCornerOfALargeLayer) {
    open(1024, 1024);
    const Picture p = load(smooth(1024, 1024));
    auto pinch = std::make_shared<KivPinchFilter>(image, layer);
    pinch->updateOperationsParameters();
    for (const CGRect tile : {CGRectMake(0, 0, 512, 512), CGRectMake(512, 512, 512, 512)}) {
        const CGRect source = pinch->filterOperation()->sourceRectFromRect(tile, 1);
        EXPECT_TRUE(std::isfinite(source.origin.x) && std::isfinite(source.origin.y) &&
                    std::isfinite(source.size.width) && std::isfinite(source.size.height));
        EXPECT_TRUE(CGRectContainsRect(source, tile));
    }
    ASSERT_TRUE(pinch->applyFilter());
    EXPECT_TRUE(near(layerPixels(), distortref::mapped(p, distortref::pinch({512, 512, 512, 512}, 0.5), Edge::Clamp)));
}

// One wave over the radius: no turn at the centre, at half the radius and on
// the rim, the most in between.
TEST_F(KivDistortFiltersTest, OneCircleWaveLeavesTheCentreAndHalfTheRadius) {
    auto waves = std::make_shared<KivCircleWavesFilter>(image, layer);
    waves->setCount(1);
    waves->setAngle(90 * kDegree);
    waves->updateOperationsParameters();
    const auto& op = dynamic_cast<const KivCenteredDistortOperation&>(*waves->filterOperation());
    static_cast<void>(op.sourceRectFromRect(CGRectMake(0, 0, 560, 200), 1));
    for (const CGPoint p : {CGPointMake(280, 100), CGPointMake(420, 100), CGPointMake(280, 150), CGPointMake(560, 100)}) {
        const CGPoint u = op.undistorted(p);
        EXPECT_NEAR(u.x, p.x, 1e-3) << p.x << ", " << p.y;
        EXPECT_NEAR(u.y, p.y, 1e-3) << p.x << ", " << p.y;
    }
    const CGPoint quarter = op.undistorted(CGPointMake(350, 100));
    EXPECT_GT(std::hypot(quarter.x - 350, quarter.y - 100), 5);
}

// A basis of no width divides by a small number, not by 0, in the program and
// in the loops alike: the circle of the shorter side shrinks to the centre
// and nothing moves.
TEST_F(KivDistortFiltersTest, AZeroSizedBasisLeavesThePicture) {
    const Picture p = smooth(40, 30);
    for (const bool loops : {true, false}) {
        SCOPED_TRACE(loops ? "CPU loops" : "program");
        auto input = placed(storageWithPixels(40, 30, 5, p.bytes, true));
        auto output = placed(clearStorage(40, 30, 5));
        output->allocVRAM();
        auto op = KivPinchOperation::createOperation();
        op->setPixelLoopsOnTheCPU(loops);
        op->setParameter(CGPointMake(20.5, 15.5), QStringLiteral("pinchCenter"));
        op->setParameter(0.5, QStringLiteral("amount"));
        op->setParameter(false, QStringLiteral("proportional"));
        op->setParameter(1.0, QStringLiteral("scale"));
        op->setParameter(0.0, QStringLiteral("pinchWidth"));
        op->setParameter(30.0, QStringLiteral("pinchHeight"));
        op->setInputStorage1(input);
        op->setOutputStorage(output);
        op->setInputRect(CGRectMake(0, 0, 40, 30));
        op->setOutputRect(CGRectMake(0, 0, 40, 30));
        op->process();
        EXPECT_TRUE(testsupport::pixelBytesNear(pixelsOf(*output), p.bytes, 40, 30, 4, 0));
        input->cleanup();
        output->cleanup();
    }
}

// The angle, scale, proportion and edge mode come back with the next twirl;
// the centre starts at the current image's middle.
TEST_F(KivDistortFiltersTest, RememberedSettingsButNotTheCentre) {
    KivProperties::resetRememberedValues();
    const auto applied = std::make_shared<KivTwirlFilter>(image, layer);
    applied->setAngle(90 * kDegree);
    applied->setScale(0.5);
    applied->setProportional(false);
    applied->moveCenterToLocation(CGPointMake(10.26, 3));
    EXPECT_FLOAT_EQ(float(applied->center().x), 10.3f);
    EXPECT_EQ(applied->center().y, 3);
    applied->setAngle(1000);
    EXPECT_FLOAT_EQ(float(applied->angle()), float(KivTwirlFilter::kMaxAngle));
    applied->setAngle(90 * kDegree);
    applied->rememberValues();
    const auto next = std::make_shared<KivTwirlFilter>(image, layer);
    EXPECT_FLOAT_EQ(float(next->angle()), float(90 * kDegree));
    EXPECT_FLOAT_EQ(float(next->scale()), 0.5f);
    EXPECT_FALSE(next->proportional());
    EXPECT_TRUE(CGPointEqualToPoint(next->center(), CGPointMake(280, 100)));
    KivProperties::resetRememberedValues();
}

// Polar coordinates both ways against the mapping written out, over the
// layer and over a selection's bounds, whose centre and size set the mapping.
TEST_F(KivDistortFiltersTest, PolarCoordinatesMatchItsReference) {
    struct Case {
        const char* name;
        int mode;
        CGRect selection;  // null: none
    };
    const std::vector<Case> cases = {
        {"to polar", 1, CGRectNull},
        {"back to rectangular", 2, CGRectNull},
        {"to polar in a selection", 1, CGRectMake(60, 40, 200, 120)},
        {"back in a selection", 2, CGRectMake(300, 20, 180, 150)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(560, 200);
        const Picture p = load(smooth(560, 200));
        std::vector<uint8_t> expected = p.bytes;
        if (CGRectIsNull(c.selection)) {
            expected = distortref::mapped(p, distortref::polar(560, 200, c.mode == 1), Edge::Clamp);
        } else {
            image->selectable()->selectRectangle(c.selection);
            const int x0 = int(c.selection.origin.x), y0 = int(c.selection.origin.y);
            const int w = int(c.selection.size.width), h = int(c.selection.size.height);
            Picture part{w, h, {}};
            for (int y = 0; y < h; ++y)
                part.bytes.insert(part.bytes.end(), p.bytes.begin() + (std::ptrdiff_t(y0 + y) * 560 + x0) * 4,
                                  p.bytes.begin() + (std::ptrdiff_t(y0 + y) * 560 + x0 + w) * 4);
            const auto mapped = distortref::mapped(part, distortref::polar(w, h, c.mode == 1), Edge::Clamp);
            for (int y = 0; y < h; ++y)
                std::copy_n(mapped.begin() + std::ptrdiff_t(y) * w * 4, w * 4,
                            expected.begin() + (std::ptrdiff_t(y0 + y) * 560 + x0) * 4);
        }
        auto polar = std::make_shared<KivPolarCoordinatesFilter>(image, layer);
        polar->setCoordinateChange(c.mode);
        ASSERT_TRUE(polar->applyFilter());
        EXPECT_TRUE(near(layerPixels(), expected));
    }
}

// To polar and back gives the picture again, up to interpolation, away from
// the centre (where a row of the polar picture shrinks to a point) and the rim.
TEST_F(KivDistortFiltersTest, PolarThereAndBackIsAboutTheIdentity) {
    const Picture p = load(smooth(560, 200));
    for (const int mode : {1, 2}) {
        auto polar = std::make_shared<KivPolarCoordinatesFilter>(image, layer);
        polar->setCoordinateChange(mode);
        ASSERT_TRUE(polar->applyFilter());
    }
    const auto back = layerPixels();
    int compared = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 560; ++x) {
            const double r = std::hypot((x + 0.5 - 280) / 280, (y + 0.5 - 100) / 100);
            if (r < 0.3 || r > 0.9) continue;
            ++compared;
            for (int k = 0; k < 4; ++k) {
                const std::size_t at = (std::size_t(y) * 560 + std::size_t(x)) * 4 + std::size_t(k);
                ASSERT_NEAR(back[at], p.bytes[at], 6) << x << ", " << y << " byte " << k;
            }
        }
    EXPECT_GT(compared, 30000);
}

// The preview, the apply in one piece and the apply tile by tile give one picture.
TEST_F(KivDistortFiltersTest, PolarPreviewAndBothAppliesAgree) {
    const Picture p = load(smooth(560, 200));
    const auto expected = distortref::mapped(p, distortref::polar(560, 200, true), Edge::Clamp);
    auto polar = std::make_shared<KivPolarCoordinatesFilter>(image, layer);
    polar->startPreview();
    EXPECT_TRUE(near(filtered::shownPixels(*image), expected));
    polar->endPreview();
    ASSERT_TRUE(polar->applyFilter());
    EXPECT_TRUE(near(layerPixels(), expected));
    image->undoManager()->undo();
    EXPECT_TRUE(near(layerPixels(), p.bytes));
    bool failed = true;
    polar->applyFilterWithCompletionHandler([&](bool f) { failed = f; });
    MainQueue::shared().drain();
    EXPECT_FALSE(failed);
    EXPECT_TRUE(near(layerPixels(), expected));
}

// Offset (10, 0) over two tiles: with Repeat the rightmost ten columns come
// round to the left edge, with Transparent they are lost.
TEST_F(KivDistortFiltersTest, OffsetShiftsByWholePixels) {
    for (const int edge : {3, 1}) {
        SCOPED_TRACE(edge);
        open(560, 200);
        const Picture p = load(smooth(560, 200));
        auto offset = std::make_shared<KivOffsetFilter>(image, layer);
        EXPECT_EQ(offset->edgeMode(), 3);
        offset->setEdgeMode(edge);
        offset->setOffsetX(10);
        ASSERT_TRUE(offset->applyFilter());
        std::vector<uint8_t> expected(p.bytes.size());
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 560; ++x) {
                const int from = x - 10;
                if (from < 0 && edge == 1) continue;
                std::copy_n(p.bytes.begin() + (std::ptrdiff_t(y) * 560 + (from + 560) % 560) * 4, 4,
                            expected.begin() + (std::ptrdiff_t(y) * 560 + x) * 4);
            }
        EXPECT_TRUE(testsupport::pixelBytesNear(layerPixels(), expected, 560, 200, 4, 0));
    }
}

// The shift stays within the image and what one texture holds: 8000 pixels
// wide on a 4096-pixel texture allow 3564.
TEST_F(KivDistortFiltersTest, OffsetLimits) {
    EXPECT_EQ(KivOffsetFilter::offsetLimit(4096), 3564);
    const auto wide = KivImage3::initWithSize(CGSizeMake(8000, 100));
    KivOffsetFilter offset(wide, nullptr, 4096);
    EXPECT_EQ(offset.maxOffsetX(), 3564);
    EXPECT_EQ(offset.maxOffsetY(), 100);
    offset.setOffsetX(-5000);
    EXPECT_DOUBLE_EQ(offset.offsetX(), -3564);
    offset.setOffsetY(20.4);
    EXPECT_DOUBLE_EQ(offset.offsetY(), 20);
    wide->cleanup();
}

// Pixelize at 20: every aligned 20 × 20 block holds its mean in premultiplied
// alpha, so the transparent pixels among its opaque ones do not darken it.
TEST_F(KivDistortFiltersTest, PixelizeFillsBlocksWithTheirPremultipliedMeans) {
    Picture p = smooth(560, 200);
    for (std::size_t i = 0; i < p.bytes.size(); i += 4)
        if ((i / 4) % 3 == 0) std::fill_n(p.bytes.begin() + std::ptrdiff_t(i), 4, uint8_t(0));
    load(p);
    std::vector<uint8_t> expected(p.bytes.size());
    for (int by = 0; by < 200; by += 20)
        for (int bx = 0; bx < 560; bx += 20) {
            double sum[4] = {0, 0, 0, 0};
            for (int y = by; y < by + 20; ++y)
                for (int x = bx; x < bx + 20; ++x) {
                    const uint8_t* c = p.bytes.data() + (std::size_t(y) * 560 + std::size_t(x)) * 4;
                    for (int k = 0; k < 3; ++k) sum[k] += c[k] * c[3];
                    sum[3] += c[3];
                }
            const uint8_t mean[4] = {uint8_t(std::lround(sum[0] / sum[3])), uint8_t(std::lround(sum[1] / sum[3])),
                                     uint8_t(std::lround(sum[2] / sum[3])), uint8_t(std::lround(sum[3] / 400))};
            for (int y = by; y < by + 20; ++y)
                for (int x = bx; x < bx + 20; ++x)
                    std::copy_n(mean, 4, expected.begin() + (std::ptrdiff_t(y) * 560 + x) * 4);
        }
    auto pixelize = std::make_shared<KivPixelizeFilter>(image, layer);
    ASSERT_TRUE(pixelize->applyFilter());
    EXPECT_TRUE(near(layerPixels(), expected));
}

// Add Noise's values come from a hash whose low bits follow the renderer's
// float precision, so its checks hold for any pattern: amount 0 keeps the
// layer; otherwise every channel moves by at most the amount, alpha stays,
// grey noise keeps a grey pixel grey and colour noise does not.
TEST_F(KivDistortFiltersTest, AddNoiseStaysWithinItsAmount) {
    Picture p = smooth(560, 200);
    for (std::size_t i = 0; i < p.bytes.size(); i += 4)
        if ((i / 4) % 2 == 0) p.bytes[i + 1] = p.bytes[i + 2] = p.bytes[i];  // every other pixel grey
    struct Case {
        double amount;
        bool color;
    };
    for (const Case c : {Case{0, false}, Case{0, true}, Case{0.3, false}, Case{0.3, true}}) {
        SCOPED_TRACE(testing::Message() << c.amount << (c.color ? " colour" : " grey"));
        open(560, 200);
        load(p);
        ::srandom(11);
        auto noise = std::make_shared<KivAddNoiseFilter>(image, layer);
        noise->setAmount(c.amount);
        noise->setColor(c.color);
        ASSERT_TRUE(noise->applyFilter());
        const auto out = layerPixels();
        if (c.amount == 0) {
            EXPECT_TRUE(near(out, p.bytes));
            continue;
        }
        const int bound = int(std::ceil(c.amount * 255)) + 2;
        int changed = 0, greyStaysGrey = 0, greyPixels = 0;
        for (std::size_t i = 0; i < out.size(); i += 4) {
            ASSERT_NEAR(out[i + 3], p.bytes[i + 3], 0) << "alpha at pixel " << i / 4;
            for (std::size_t k = 0; k < 3; ++k) {
                ASSERT_LE(std::abs(int(out[i + k]) - int(p.bytes[i + k])), bound) << "pixel " << i / 4;
                changed += out[i + k] != p.bytes[i + k];
            }
            if ((i / 4) % 2 == 0) {
                ++greyPixels;
                greyStaysGrey += std::abs(out[i] - out[i + 1]) <= 1 && std::abs(out[i] - out[i + 2]) <= 1;
            }
        }
        EXPECT_GT(changed, int(out.size()) / 2) << "most values moved";
        if (c.color)
            EXPECT_LT(greyStaysGrey, greyPixels / 10);
        else
            EXPECT_EQ(greyStaysGrey, greyPixels);
    }
}

// One opening draws one pattern: the preview, the apply in one piece and the
// apply tile by tile over a layer wider than a tile agree; another opening
// draws another, and the same seed again the same.
template <class Filter>
void keepsOnePatternPerOpening(KivImage3& image, const std::shared_ptr<KivLayer3>& layer,
                               const std::function<std::vector<uint8_t>()>& layerPixels,
                               const std::function<::testing::AssertionResult(const std::vector<uint8_t>&,
                                                                              const std::vector<uint8_t>&)>& near) {
    const auto before = layerPixels();
    const auto open = [&] {
        auto f = std::make_shared<Filter>(image.shared_from_this(), layer);
        if constexpr (std::is_same_v<Filter, KivAddNoiseFilter>) f->setColor(true);
        return f;
    };
    ::srandom(5);
    auto filter = open();
    filter->startPreview();
    const auto shown = filtered::shownPixels(image);
    filter->endPreview();
    ASSERT_TRUE(filter->applyFilter());
    const auto applied = layerPixels();
    EXPECT_NE(applied, before);
    image.undoManager()->undo();
    bool failed = true;
    filter->applyFilterWithCompletionHandler([&](bool f) { failed = f; });
    MainQueue::shared().drain();
    EXPECT_FALSE(failed);
    EXPECT_EQ(layerPixels(), applied) << "tile by tile";
    EXPECT_TRUE(near(shown, applied)) << "preview";
    image.undoManager()->undo();

    auto reopened = open();
    EXPECT_NE(reopened->randomSeed(), filter->randomSeed());
    ASSERT_TRUE(reopened->applyFilter());
    EXPECT_NE(layerPixels(), applied);
    image.undoManager()->undo();

    ::srandom(5);
    ASSERT_TRUE(open()->applyFilter());
    EXPECT_EQ(layerPixels(), applied);
}

TEST_F(KivDistortFiltersTest, AddNoiseAndDiffuseKeepOnePatternPerOpening) {
    const auto pixels = [this] { return layerPixels(); };
    const auto close = [this](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) { return near(a, b); };
    load(smooth(560, 200));
    {
        SCOPED_TRACE("Add Noise");
        keepsOnePatternPerOpening<KivAddNoiseFilter>(*image, layer, pixels, close);
    }
    {
        SCOPED_TRACE("Diffuse");
        keepsOnePatternPerOpening<KivDiffuseFilter>(*image, layer, pixels, close);
    }
}

// Diffuse on a picture whose pixels name their place: each pixel comes from
// an offset (int(ρ cos α + 0.5), int(ρ sin α + 0.5)) with ρ below the amount,
// so an offset d is reachable only when the nearest point of the values that
// round to it (per axis |d| − ½ above 0, |d| + ½ below, 0 at 0) lies within
// the amount; at amount 1 the rounding gives only offsets of 0 and +1. Beyond the layer Clamp repeats the
// border and Transparent leaves holes.
TEST_F(KivDistortFiltersTest, DiffuseTakesEachPixelFromWithinTheAmount) {
    const int w = 560, h = 200;
    Picture p{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.bytes.insert(p.bytes.end(), {uint8_t(x & 255), uint8_t(y), uint8_t((x >> 8) * 100), 255});
    struct Case {
        int amount;
        int edgeMode;
    };
    for (const Case c : {Case{0, 2}, Case{1, 2}, Case{10, 2}, Case{10, 1}}) {
        SCOPED_TRACE(testing::Message() << "amount " << c.amount << ", edge mode " << c.edgeMode);
        open(w, h);
        load(p);
        ::srandom(3);
        auto diffuse = std::make_shared<KivDiffuseFilter>(image, layer);
        diffuse->setAmount(c.amount);
        diffuse->setEdgeMode(c.edgeMode);
        ASSERT_TRUE(diffuse->applyFilter());
        const auto out = layerPixels();
        if (c.amount == 0) {
            EXPECT_EQ(out, p.bytes);
            continue;
        }
        std::set<std::pair<int, int>> offsets;
        int holes = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* o = out.data() + (std::size_t(y) * w + std::size_t(x)) * 4;
                const bool interior = x > c.amount && y > c.amount && x < w - c.amount - 1 && y < h - c.amount - 1;
                if (o[3] == 0) {
                    ++holes;
                    ASSERT_FALSE(interior) << x << ", " << y;
                    continue;
                }
                ASSERT_EQ(o[3], 255);
                if (!interior) continue;
                const int dx = o[0] + o[2] / 100 * 256 - x, dy = o[1] - y;
                const auto nearest = [](int d) { return d == 0 ? 0.0 : d > 0 ? d - 0.5 : -d + 0.5; };
                const double mx = nearest(dx), my = nearest(dy);
                ASSERT_LT(mx * mx + my * my, double(c.amount) * c.amount) << x << ", " << y << ": " << dx << ", " << dy;
                offsets.insert({dx, dy});
            }
        EXPECT_EQ(holes > 0, c.edgeMode == 1);
        if (c.amount == 1) {
            EXPECT_EQ(offsets, (std::set<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
        } else {
            EXPECT_GT(offsets.size(), 200u) << "offsets spread over the disc";
        }
    }
}

// The Filters menu's distortions start, each with its panel and progress bar.
TEST_F(KivDistortFiltersTest, EveryDistortionIsRegistered) {
    KivFilterEdit::registerBuiltInFilters();
    const std::vector<std::pair<QString, QString>> names = {
        {"KivTwirlFilter", "Twirl..."},
        {"KivPinchFilter", "Pinch..."},
        {"KivPolarCoordinatesFilter", "Polar Coordinates..."},
        {"KivOffsetFilter", "Offset..."},
        {"KivCircleWavesFilter", "Circle Waves..."},
        {"KivPixelizeFilter", "Pixelize..."},
        {"KivAddNoiseFilter", "Add Noise..."},
        {"KivDiffuseFilter", "Diffuse..."},
    };
    for (const auto& [className, name] : names) EXPECT_EQ(KivFilterEdit::shared().nameOfFilterClass(className), name);
    EXPECT_EQ(KivFilterEdit::shared().progressAlertTypeBeforeStart(QStringLiteral("KivTwirlFilter")), 0);
}

}  // namespace
