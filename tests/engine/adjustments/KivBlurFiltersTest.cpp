/*
 * Applies the blur filters to known pictures and compares the resulting bytes with blurs computed
 * separately by the blurref functions. The table-driven test takes its cases down one path: build
 * a picture, load it into level 1 of the active layer's buffer, make a configured filter, apply
 * it, compare within two levels, undo. The other tests cover the blur ahead of a reduction, the
 * preview, an operation run directly at level 2, the radial blur's limits and remembered angle, a
 * layer several tiles tall, and the registered names. Remembered values and the filter registry
 * outlive a single filter, so the tests that depend on them reset or fill them first.
 */
#include "engine/adjustments/KivBlurSimpleFilter.h"
#include "engine/adjustments/KivBoxBlurFilter.h"
#include "engine/adjustments/KivFilterEdit.h"
#include "engine/adjustments/KivMotionBlurFilter.h"
#include "engine/adjustments/KivRadialBlurFilter.h"
#include "engine/adjustments/KivSurfaceBlurFilter.h"
#include "engine/adjustments/KivZoomBlurFilter.h"
#include "engine/properties/KivProperties.h"

#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivMotionBlurOperation.h"
#include "engine/storage/KivInterpolation.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivTiledBuffer.h"
#include "tests/engine/adjustments/BlurFiltersReference.h"
#include "tests/engine/adjustments/FilteredLayerTest.h"
#include "tests/engine/adjustments/FilteredPixels.h"
#include "tests/engine/graph/GaussianBlurReference.h"
#include "tests/engine/document/DocumentGraphTest.h"
#include "tests/support/ImageComparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

// Two tiles side by side, so every blur also crosses a tile border.
constexpr int kWidth = 560;
constexpr int kHeight = 100;
// Radians per degree. The filters' setAngle and the references both take radians, so 30 * kDegree
// passes about 0.5236.
constexpr double kDegree = 3.14159265358979 / 180;

// Calls pixelAt row by row, x running fastest, and appends four bytes a pixel without padding.
// That is the layout load() describes with its row length of width * 4; the default size gives 560
// × 100 × 4 = 224000 bytes.
blurref::Picture pictureOf(const std::function<Pixel(int, int)>& pixelAt, int w = kWidth, int h = kHeight) {
    blurref::Picture p{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Pixel px = pixelAt(x, y);
            p.bytes.insert(p.bytes.end(), px.begin(), px.end());
        }
    return p;
}

// One opaque pixel on transparency.
Pixel isolated(int x, int y) { return x == 40 && y == 30 ? Pixel{200, 100, 50, 255} : Pixel{0, 0, 0, 0}; }

// Opaque colour noise: hardly two neighbours within a few levels of each other.
Pixel noise(int x, int y) {
    // The coordinates become unsigned before the multiplication so that the products wrap instead
    // of overflowing, and a position gets the same colour in every run. The channels are the three
    // low bytes of the mixed value; (0, 0) hashes to 0 and is therefore opaque black.
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
    h = (h ^ (h >> 13)) * 0x5bd1e995u;
    return {uint8_t(h), uint8_t(h >> 8), uint8_t(h >> 16), 255};
}

// Gives each test a fresh layer, attached after the existing root mergers and made active. The
// tests write pixels straight into that layer's buffer and read them back from it, or from what
// the image shows while a preview runs.
class KivBlurFiltersTest : public DocumentGraphTest {
protected:
    KivBlurFiltersTest() : DocumentGraphTest(CGSizeMake(kWidth, kHeight)) {}

    void SetUp() override {
        DocumentGraphTest::SetUp();
        layer = KivLayer3::initWithImage(image);
        image->rootLayers()->attachMerger(layer, image->rootLayers()->numberOfMergers());
        image->activateMerger(layer);
    }
    void TearDown() override {
        // The fixture's own reference to the layer goes before the base class takes the document
        // down.
        layer.reset();
        DocumentGraphTest::TearDown();
    }

    // Overwrites level 1 from the origin, in rows of width * 4 bytes. The picture should cover the
    // whole document, since layerPixels() reads back kWidth × kHeight whatever was loaded.
    void load(const blurref::Picture& p) {
        layer->contentBuffer()->bufferInLevel(1)->loadRawBytes(p.bytes.data(), 5, CGSizeMake(p.width, p.height),
                                                                p.width * 4, 4, CGPointZero);
    }

    std::vector<uint8_t> layerPixels() {
        const auto region =
            layer->contentBuffer()->bufferInLevel(1)->getRAMStorageWithRect(CGRectMake(0, 0, kWidth, kHeight));
        // The bytes are copied out before cleanup() because the region's storage is not to be read
        // after it.
        auto bytes = pixelsOf(*region);
        region->cleanup();
        return bytes;
    }

    std::vector<uint8_t> shownPixels() { return filtered::shownPixels(*image); }
    // Pixels nearly transparent carry no colour worth comparing.
    static std::vector<uint8_t> colourless(std::vector<uint8_t> bytes) { return filtered::colourless(std::move(bytes), 2); }

    // Both sides go through colourless() first, so a colour difference in nearly transparent
    // pixels does not count, while the remaining bytes may differ by up to two levels. The size is
    // fixed at kWidth × kHeight; a picture of another size has to call pixelBytesNear itself, as
    // the level-two test does.
    static ::testing::AssertionResult near(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected) {
        return testsupport::pixelBytesNear(colourless(actual), colourless(expected), kWidth, kHeight, 4, 2);
    }

    std::shared_ptr<KivLayer3> layer;
};

// One row of the table. make returns a filter with its values already set, and reference computes
// the expected bytes from the same unblurred picture the layer was loaded with, so both start from
// identical input.
struct FilterCase {
    const char* name;
    std::function<Pixel(int, int)> pixels;
    std::function<std::shared_ptr<KivFilterable>(std::shared_ptr<KivImage3>, std::shared_ptr<KivLayer3>)> make;
    std::function<std::vector<uint8_t>(const blurref::Picture&)> reference;
};

// Builds the filter, lets set change its values and returns it ready to apply. Filter has to be
// named at the call, because it cannot be deduced from a lambda; naming it also fixes the type
// that the lambda's auto& stands for.
template <class Filter>
std::shared_ptr<Filter> made(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLayer3> layer,
                             const std::function<void(Filter&)>& set) {
    auto filter = std::make_shared<Filter>(std::move(image), std::move(layer));
    set(*filter);
    return filter;
}

// Each filter, applied over two tiles, against the blur written out on its own
// (the box blur both as the program and as CPU loops).
TEST_F(KivBlurFiltersTest, EachFilterMatchesItsReference) {
    // A case that leaves a value unset depends on the filter's starting value, which the reference
    // spells out: radius 15 for Surface Blur at threshold 2, and 40 for Motion Blur. Changing such
    // a default makes the case fail although the blur itself is still right.
    const std::vector<FilterCase> cases = {
        {"Blur", isolated,
         [](auto image, auto layer) { return std::make_shared<KivBlurSimpleFilter>(image, layer); },
         [](const blurref::Picture& p) { return blurref::oneStep(p); }},
        {"Box Blur 0.1", picture,
         [](auto image, auto layer) { return made<KivBoxBlurFilter>(image, layer, [](auto& f) { f.setRadius(0.1); }); },
         [](const blurref::Picture& p) { return blurref::box(p, 0.1); }},
        {"Box Blur 20", picture,
         [](auto image, auto layer) { return made<KivBoxBlurFilter>(image, layer, [](auto& f) { f.setRadius(20); }); },
         [](const blurref::Picture& p) { return blurref::box(p, 20); }},
        {"Box Blur 20 drawn by the program", picture,
         [](auto image, auto layer) {
             return made<KivBoxBlurFilter>(image, layer, [](auto& f) {
                 // Forces the drawn path. The reference is the one used for the plain radius 20
                 // case, so the result must not depend on which path the filter would pick by
                 // itself.
                 f.filterOperation()->setPixelLoopsOnTheCPU(false);
                 f.setRadius(20);
             });
         },
         [](const blurref::Picture& p) { return blurref::box(p, 20); }},
        {"Box Blur 2.5 in CPU loops", picture,
         [](auto image, auto layer) {
             return made<KivBoxBlurFilter>(image, layer, [](auto& f) {
                 // Forces the CPU loops, with a fractional radius so that the partly covered
                 // samples at the ends of the box are tested there too.
                 f.filterOperation()->setPixelLoopsOnTheCPU(true);
                 f.setRadius(2.5);
             });
         },
         [](const blurref::Picture& p) { return blurref::box(p, 2.5); }},
        {"Surface Blur threshold 2", picture,
         [](auto image, auto layer) {
             return made<KivSurfaceBlurFilter>(image, layer, [](auto& f) { f.setThreshold(2); });
         },
         [](const blurref::Picture& p) { return blurref::surface(p, 15, 2, 1); }},
        {"Surface Blur threshold 255 radius 4", picture,
         [](auto image, auto layer) {
             return made<KivSurfaceBlurFilter>(image, layer, [](auto& f) {
                 f.setThreshold(255);
                 f.setRadius(4);
             });
         },
         [](const blurref::Picture& p) { return blurref::surface(p, 4, 255, 1); }},
        {"Motion Blur 40 at 30°", picture,
         [](auto image, auto layer) {
             return made<KivMotionBlurFilter>(image, layer, [](auto& f) { f.setAngle(30 * kDegree); });
         },
         [](const blurref::Picture& p) { return blurref::motion(p, 40, 30 * kDegree); }},
        {"Radial Blur 30° about the middle", picture,
         [](auto image, auto layer) {
             return made<KivRadialBlurFilter>(image, layer, [](auto& f) { f.setAngle(30 * kDegree); });
         },
         [](const blurref::Picture& p) { return blurref::radial(p, 30 * kDegree, kWidth / 2.0, kHeight / 2.0); }},
        {"Radial Blur 30° about a corner", picture,
         [](auto image, auto layer) {
             return made<KivRadialBlurFilter>(image, layer, [](auto& f) {
                 f.setAngle(30 * kDegree);
                 // The corner lies exactly on the document's edge, (0, 100), and is kept as it is;
                 // the radial blur moves only centres beyond the edge back onto it.
                 f.moveCenterToLocation(CGPointMake(0, kHeight));
             });
         },
         [](const blurref::Picture& p) { return blurref::radial(p, 30 * kDegree, 0, kHeight); }},
        {"Zoom Blur about a point inside", picture,
         [](auto image, auto layer) {
             return made<KivZoomBlurFilter>(image, layer, [](auto& f) {
                 f.setRadius(12);
                 f.moveCenterToLocation(CGPointMake(300.5, 40));
             });
         },
         [](const blurref::Picture& p) { return blurref::zoom(p, 12, 300.5, 40); }},
        {"Zoom Blur about a point outside", picture,
         [](auto image, auto layer) {
             return made<KivZoomBlurFilter>(image, layer, [](auto& f) {
                 f.setRadius(12);
                 // Unlike the radial blur's centre, this one is not pulled back into the document:
                 // the reference is computed about (700, −60) itself.
                 f.moveCenterToLocation(CGPointMake(700, -60));
             });
         },
         [](const blurref::Picture& p) { return blurref::zoom(p, 12, 700, -60); }},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        const blurref::Picture p = pictureOf(c.pixels);
        // Loaded anew for each case, since the pictures differ and the previous filter has written
        // to the layer. A failed apply ends the whole test, whereas a mismatch is reported under
        // the case's name and the loop goes on.
        load(p);
        const auto filter = c.make(image, layer);
        ASSERT_TRUE(filter->applyFilter());
        EXPECT_TRUE(near(layerPixels(), c.reference(p)));
        // Takes back the step the filter recorded, so that applied blurs do not pile up from case
        // to case.
        image->undoManager()->undo();
    }
}

// A layer shrunk to a quarter is first blurred by the box of radius
// (4 − 2) / 1.8 ≈ 1.1, edges clamped; one shrunk to a half is not.
TEST_F(KivBlurFiltersTest, AReductionToAQuarterIsPreBlurred) {
    const blurref::Picture p = pictureOf(picture);
    load(p);
    // The result is compared at the full 560 × 100, so the call only blurs and leaves the
    // shrinking to its caller. It hands back a separate buffer, which the test cleans up once the
    // pixels are copied.
    const auto blurred = layer->prepareBufferForScalingBy(0.25, 0.25, KivInterpolationLinear, *layer->contentBuffer());
    ASSERT_NE(blurred, nullptr);
    const auto region = blurred->bufferInLevel(1)->getRAMStorageWithRect(CGRectMake(0, 0, kWidth, kHeight));
    const auto bytes = pixelsOf(*region);
    region->cleanup();
    blurred->cleanup();
    EXPECT_TRUE(near(bytes, blurref::box(p, 2 / 1.8)));
    // At one half the radius would be (2 − 2) / 1.8 = 0, so there is nothing to blur and the
    // answer is null rather than a copy. Callers have to allow for that.
    EXPECT_EQ(layer->prepareBufferForScalingBy(0.5, 0.5, KivInterpolationLinear, *layer->contentBuffer()), nullptr);
}

// The one-step blur turns an isolated pixel into a 3 × 3 spot of its colour.
TEST_F(KivBlurFiltersTest, BlurSpreadsAnIsolatedPixel) {
    load(pictureOf(isolated));
    KivBlurSimpleFilter blur(image, layer);
    EXPECT_FALSE(blur.hasPreview());
    ASSERT_TRUE(blur.applyFilter());
    const auto pixels = layerPixels();
    const auto at = [&](int x, int y) { return pixels.begin() + (std::ptrdiff_t(y) * kWidth + x) * 4; };
    // The weights are 1-2-1 in both directions over 16: the centre keeps 255 × 4/16 ≈ 64, a side
    // neighbour gets 255 × 2/16 ≈ 32, a corner 255 × 1/16 ≈ 16, and two pixels away nothing
    // arrives.
    EXPECT_EQ(at(40, 30)[3], 64);
    EXPECT_EQ(at(41, 30)[3], 32);
    EXPECT_EQ(at(39, 31)[3], 16);
    EXPECT_EQ(at(42, 30)[3], 0);
    // Even the corner at alpha 16 keeps the full colour, because the transparent neighbours add no
    // black to it and the stored colour is not scaled by alpha.
    EXPECT_EQ(std::vector<uint8_t>(at(39, 29), at(39, 29) + 3), (std::vector<uint8_t>{200, 100, 50}));
}

// On noise with the smallest threshold hardly a sample lies within it, and the
// preview's sparser offsets miss the centre: every pixel keeps its own colour
// where nothing counts, in the preview and in the apply.
TEST_F(KivBlurFiltersTest, SurfaceBlurWithNothingWithinTheThresholdKeepsThePixel) {
    const blurref::Picture p = pictureOf(noise);
    load(p);
    auto filter = std::make_shared<KivSurfaceBlurFilter>(image, layer);
    filter->setThreshold(2);
    filter->startPreview();
    // The last argument is the spacing of the samples: 2 for the preview, 1 for the apply below.
    // The preview is read from what the image shows, the applied result from the layer's own
    // buffer.
    EXPECT_TRUE(near(shownPixels(), blurref::surface(p, 15, 2, 2)));
    filter->endPreview();
    ASSERT_TRUE(filter->applyFilter());
    EXPECT_TRUE(near(layerPixels(), blurref::surface(p, 15, 2, 1)));
}

// A preview at level 2 halves the motion blur's length: radius 40 takes ten
// samples each side over 21.
TEST_F(KivBlurFiltersTest, MotionBlurAtLevelTwoHalvesTheStreak) {
    const int w = 64, h = 48;
    const blurref::Picture p = pictureOf(picture, w, h);
    // Makes a storage of 64 × 48 pixels stand for 128 × 96 document pixels, which is what level 2
    // means. Both rectangles are equal, so nothing counts as trimmed.
    const auto levelTwo = [&](std::shared_ptr<KivStorage2> s) {
        s->setLevel(2);
        s->setRectInDocumentSpace(CGRectMake(0, 0, 2 * w, 2 * h));
        s->setUntrimmedRectInDocumentSpace(CGRectMake(0, 0, 2 * w, 2 * h));
        return s;
    };
    auto input = levelTwo(storageWithPixels(w, h, 5, p.bytes, true));
    auto output = levelTwo(clearStorage(w, h, 5));
    output->allocVRAM();
    auto blur = KivMotionBlurOperation::createOperation();
    // The radius is given in document pixels. At level 2 it becomes 40 / 2 = 20 storage pixels,
    // hence the 20 in the reference; the angle is the same at both levels.
    blur->setParameter(40.0, QStringLiteral("radius"));
    blur->setParameter(0.7, QStringLiteral("angle"));
    blur->setInputStorage1(input);
    blur->setOutputStorage(output);
    // These rectangles are in storage pixels, unlike the document-space ones set above.
    blur->setInputRect(CGRectMake(0, 0, w, h));
    blur->setOutputRect(CGRectMake(0, 0, w, h));
    blur->process();
    EXPECT_TRUE(testsupport::pixelBytesNear(colourless(pixelsOf(*output)), colourless(blurref::motion(p, 20, 0.7)), w,
                                            h, 4, 2));
    input->cleanup();
    output->cleanup();
}

// The angle's limit keeps a tile's turned area in one texture: 4096 pixels on
// a 4096-pixel texture allow asin(0.4375); small documents 45°. The angle is
// remembered, the centre starts in the middle of each new document.
TEST_F(KivBlurFiltersTest, RadialAngleLimitAndRememberedSettings) {
    EXPECT_NEAR(KivRadialBlurFilter::angleLimit(CGSizeMake(4096, 4096), 4096), 0.4528, 5e-5);
    EXPECT_DOUBLE_EQ(KivRadialBlurFilter::angleLimit(CGSizeMake(1000, 600), 4096), KivRadialBlurFilter::kQuarterTurn);

    // Clears any angle remembered by an earlier filter, which would otherwise become this one's
    // starting value.
    KivProperties::resetRememberedValues();
    const auto large = KivImage3::initWithSize(CGSizeMake(4096, 4096));
    // No layer is needed, as this filter is only asked for its values and never applied. The
    // texture size is passed in so the limit does not depend on the machine.
    const auto onLarge = std::make_shared<KivRadialBlurFilter>(large, nullptr, 4096);
    EXPECT_NEAR(onLarge->maxAngle(), 0.4528, 5e-5);
    onLarge->setAngle(1.0);
    // The requested 1.0 is cut to the limit instead of being refused; 0.3 below is under it and
    // stays.
    EXPECT_NEAR(onLarge->angle(), 0.4528, 5e-5);
    onLarge->setAngle(0.3);
    onLarge->moveCenterToLocation(CGPointMake(5000, -3));
    // Each coordinate is clamped separately: 5000 becomes 4096 and −3 becomes 0.
    EXPECT_TRUE(CGPointEqualToPoint(onLarge->center(), CGPointMake(4096, 0)));
    onLarge->rememberValues();

    const auto next = std::make_shared<KivRadialBlurFilter>(image, layer);
    // Kept on the hundredths of a degree the panel shows.
    EXPECT_NEAR(next->angle(), 17.19 / 57.29578, 1e-6);
    EXPECT_TRUE(CGPointEqualToPoint(next->center(), CGPointMake(kWidth / 2.0, kHeight / 2.0)));
    large->cleanup();
    KivProperties::resetRememberedValues();
}

// A layer three tiles tall, computed as one column of tiles: the pass along x
// must reach the rows the pass along y reads beyond each tile, or the blur
// shows seams where the tiles meet (rows 512 and 1024).
class KivBoxBlurTallLayerTest : public FilteredLayerTest<90, 1100> {};

// The 1100 rows span tiles of 512, 512 and 76. The second check blurs the buffer in place and
// expects the same single blur, so applied() has to leave the original picture in the layer; the
// reload at the end restores it for the next radius.
TEST_F(KivBoxBlurTallLayerTest, BoxBlurAcrossTileRowsMatchesItsReference) {
    const blurref::Picture p = pictureOf(picture, kWidth, kHeight);
    loadBytes(p.bytes);
    for (const double radius : {2.5, 20.0}) {
        SCOPED_TRACE(radius);
        const auto expected = blurref::box(p, radius);
        auto filter = std::make_shared<KivBoxBlurFilter>(image, layer);
        filter->setRadius(radius);
        EXPECT_TRUE(near(applied(filter), expected));
        // Over the whole buffer outside the layer graph, tile by tile.
        ASSERT_TRUE(filter->applyFilterToTiledBuffer(*layer->contentBuffer()->bufferInLevel(1)));
        EXPECT_TRUE(near(pixelsOfBuffer(*layer->contentBuffer()), expected));
        loadBytes(p.bytes);
    }
}

// The Filters menu's blurs all start, with a panel where they have values.
TEST_F(KivBlurFiltersTest, EveryBlurIsRegistered) {
    // The other tests construct their filters directly and need no registry. Looking up a name by
    // class does, so it is filled first.
    KivFilterEdit::registerBuiltInFilters();
    const std::vector<std::pair<QString, QString>> names = {
        {"KivBlurSimpleFilter", "Blur"},           {"KivBoxBlurFilter", "Box Blur"},
        {"KivSurfaceBlurFilter", "Surface Blur"}, {"KivMotionBlurFilter", "Motion Blur"},
        {"KivRadialBlurFilter", "Radial Blur"},   {"KivZoomBlurFilter", "Zoom Blur"},
    };
    for (const auto& [className, name] : names) EXPECT_EQ(KivFilterEdit::shared().nameOfFilterClass(className), name);
    EXPECT_EQ(KivFilterEdit::shared().progressAlertTypeBeforeStart(QStringLiteral("KivBlurSimpleFilter")), 0);
    EXPECT_EQ(KivFilterEdit::shared().progressAlertTypeBeforeStart(QStringLiteral("KivBoxBlurFilter")), 0);
}

}  // namespace
