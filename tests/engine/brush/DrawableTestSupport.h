/*
 * Draws round dabs through the engine's stroke drawables and works out the same dabs in doubles on
 * the CPU, so that tests can compare the two as 8-bit RGBA. Both sides start from the coverage
 * bytes of discCoverage(): tip() puts them into the storage a dab is drawn with, and
 * referenceStroke() composites them in straight alpha. Results are read back from level 1 of a
 * layer, a drawable or the composite, and picturesNear() compares them with the reference once
 * both are premultiplied. A layer has to be attached before drawableOn() can give it a drawable,
 * and the tips made on the way live until TearDown().
 */
#pragma once

#include "engine/brush/KivPaintStroke.h"
#include "tests/engine/brush/TestStrokeDrawable.h"
#include "engine/brush/KivStrokeDrawable.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivBlendNormalOperation.h"
#include "engine/graph/KivDrawMonoFetchOperation.h"
#include "engine/graph/KivDrawMonoOperation.h"
#include "engine/graph/KivGraphProcessor.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/GLES.h"
#include "tests/engine/document/DocumentGraphTest.h"

#include <QtCore/qfloat16.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

// A straight RGBA colour of doubles.
using Straight = std::array<double, 4>;

// One round dab on whole pixels: its square's top-left corner, diameter, flow and colour.
struct RoundDab {
    // The corner may be negative or the square may overhang the area compared; referenceStroke()
    // skips the pixels outside.
    int x = 0, y = 0, diameter = 16;
    // Scales the tip's coverage, so 0.5 lays at most half the colour per dab.
    double flow = 1.0;
    std::array<double, 3> colour{1, 0, 0};
};

// Documents painted with round dabs and compared with a CPU reference of dab coverage.
class DrawableTest : public DocumentGraphTest {
protected:
    explicit DrawableTest(CGSize size = CGSizeMake(1024, 600)) : DocumentGraphTest(size) {}

    void TearDown() override {
        // Dabs share these storages, so none of them may be drawn after this point.
        for (const auto& tip : tips_) tip->cleanup();
        tips_.clear();
        DocumentGraphTest::TearDown();
    }

    std::shared_ptr<KivLayer3> attachedLayer(const Color& color = Color::clearColor()) {
        auto layer = KivLayer3::initWithImage(image, image->size(), color);
        // The current count as index puts the layer after those already attached.
        image->rootLayers()->attachMerger(layer, image->rootLayers()->numberOfMergers());
        return layer;
    }

    // A layer holding the picture over the area, clear elsewhere.
    template <class Picture>
    std::shared_ptr<KivLayer3> attachedLayerWithPicture(CGRect area, Picture picture) {
        const auto layer = attachedLayer();
        std::vector<Straight> pixels;
        // The area should lie on whole pixels, because the loops and the storage's size truncate
        // separately: an origin of 0.5 with a width of 2.5 would give three columns here but a
        // storage two wide.
        pixels.reserve(std::size_t(area.size.width) * std::size_t(area.size.height));
        for (int y = int(area.origin.y); y < int(CGRectGetMaxY(area)); ++y)
            for (int x = int(area.origin.x); x < int(CGRectGetMaxX(area)); ++x) pixels.push_back(picture(x, y));
        const auto stored =
            storageWithPixels(int(area.size.width), int(area.size.height), KivPixelFormat::RGBA8, toBytes(pixels), false);
        // Level 1 is also the level that layerBytes() reads back.
        layer->contentBuffer()->bufferInLevel(1)->applyRAMStorage(*stored, area);
        stored->cleanup();
        // The pixels went straight into the buffer without a drawable, so the layer is told of the
        // change here.
        layer->changed();
        return layer;
    }

    std::shared_ptr<TestStrokeDrawable> drawableOn(const std::shared_ptr<KivLayer3>& layer) {
        layer->addDrawableWithMode(5, KivDrawable3::drawableClass<TestStrokeDrawable>());
        // Null if the layer's drawable is of another class.
        return std::dynamic_pointer_cast<TestStrokeDrawable>(layer->drawable());
    }

    // The coverage of a disc filling a square of the diameter, 8-bit.
    static std::vector<uint8_t> discCoverage(int diameter) {
        std::vector<uint8_t> coverage(static_cast<std::size_t>(diameter * diameter));
        const double r = diameter / 2.0;
        for (int y = 0; y < diameter; ++y)
            for (int x = 0; x < diameter; ++x) {
                // Measured between pixel centres, with a ramp one pixel wide at the rim. For
                // diameter 16, pixel (0, 8) lies about 7.52 from the centre and gets 0.98, stored
                // as 251; the corner (0, 0) lies 10.6 away and gets 0.
                const double d = std::hypot(x + 0.5 - r, y + 0.5 - r);
                coverage[static_cast<std::size_t>(y * diameter + x)] =
                    static_cast<uint8_t>(std::lround(std::clamp(r - d + 0.5, 0.0, 1.0) * 255));
            }
        return coverage;
    }

    std::shared_ptr<KivStorage2> tip(int diameter) {
        auto storage = storageWithPixels(diameter, diameter, KivPixelFormat::OneComponent8, discCoverage(diameter), true);
        // Kept so that TearDown() can clean it up; every call makes a new storage, even for a
        // diameter used before.
        tips_.push_back(storage);
        return storage;
    }

    // A dab ready for drawing, as the paint path leaves it after preparing its output.
    std::shared_ptr<KivPaintStroke> dab(const RoundDab& round) {
        auto stroke = std::make_shared<KivPaintStroke>();
        stroke->setOutputStorage(tip(round.diameter));
        stroke->setPrepared(true);
        // The rectangle has the tip's own size, so one coverage byte falls on one pixel, as
        // referenceStroke() assumes.
        stroke->setRect(CGRectMake(round.x, round.y, round.diameter, round.diameter));
        stroke->setFlow(static_cast<float>(round.flow));
        stroke->setMaxFlow(1.0f);
        stroke->setPixelDouble({round.colour[0], round.colour[1], round.colour[2], 1.0});
        return stroke;
    }

    KivStrokeDrawable::Dabs dabs(const std::vector<RoundDab>& rounds) {
        KivStrokeDrawable::Dabs made;
        // The order is kept, since overlapping dabs of different colours give another result when
        // swapped.
        for (const auto& round : rounds) made.push_back(dab(round));
        return made;
    }

    // The stroke the dabs lay on a clear surface over the rectangle, row by row.
    static std::vector<Straight> referenceStroke(CGRect area, const std::vector<RoundDab>& rounds) {
        const int w = int(area.size.width), h = int(area.size.height);
        std::vector<Straight> pixels(static_cast<std::size_t>(w * h), Straight{0, 0, 0, 0});
        for (const auto& round : rounds) {
            const auto coverage = discCoverage(round.diameter);
            for (int y = 0; y < round.diameter; ++y)
                for (int x = 0; x < round.diameter; ++x) {
                    const int px = round.x + x - int(area.origin.x), py = round.y + y - int(area.origin.y);
                    if (px < 0 || py < 0 || px >= w || py >= h) continue;
                    Straight& p = pixels[static_cast<std::size_t>(py * w + px)];
                    // Coverage is taken from the rounded bytes rather than the exact disc, so the
                    // reference carries the same rounding as the tip.
                    const double t = coverage[static_cast<std::size_t>(y * round.diameter + x)] / 255.0 * round.flow;
                    // Source-over in straight alpha: the new colour weighs t / a. Two dabs of flow
                    // 0.5 at full coverage give alpha 0.5, then 0.75, and the second colour counts
                    // for 0.5 / 0.75, two thirds.
                    const double a = p[3] + (1 - p[3]) * t;
                    // While alpha is still 0 the dab's colour is taken as it is, which avoids
                    // dividing 0 by 0.
                    for (std::size_t c = 0; c < 3; ++c)
                        p[c] = a > 0 ? p[c] + (round.colour[c] - p[c]) * t / a : round.colour[c];
                    p[3] = a;
                }
        }
        return pixels;
    }

    static std::vector<uint8_t> toBytes(const std::vector<Straight>& pixels) {
        std::vector<uint8_t> bytes;
        // Rounding happens only here, after all dabs are laid; 0.5 becomes 128.
        for (const auto& p : pixels)
            for (double v : p) bytes.push_back(static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)));
        return bytes;
    }

    // The pixels of a tiled buffer over the rectangle as 8-bit RGBA (half floats rounded).
    static std::vector<uint8_t> bytesInRect(KivTiledBuffer& buffer, CGRect rect) {
        const auto copy = buffer.getRAMStorageWithRect(rect);
        std::vector<uint8_t> bytes = bytesOf(*copy);
        copy->cleanup();
        return bytes;
    }
    // A buffer's pixels as 8-bit RGBA (half floats rounded).
    static std::vector<uint8_t> bytesOf(KivStorage2& storage) {
        std::vector<uint8_t> raw = pixelsOf(storage);
        // Formats other than RGBAHalf come back as stored, without conversion.
        if (storage.format() != KivPixelFormat::RGBAHalf) return raw;
        std::vector<uint8_t> bytes(raw.size() / 2);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            qfloat16 value;
            // Copied bytewise, because the raw bytes are not qfloat16 objects to be read in place.
            // Half floats can lie outside 0 to 1, hence the clamp before rounding.
            std::memcpy(static_cast<void*>(&value), raw.data() + 2 * i, 2);
            bytes[i] = static_cast<uint8_t>(std::lround(std::clamp(double(float(value)), 0.0, 1.0) * 255));
        }
        return bytes;
    }

    static std::vector<uint8_t> drawnBytes(KivStrokeDrawable& drawable, CGRect rect) {
        return bytesInRect(*drawable.contentBuffer()->bufferInLevel(1), rect);
    }
    static std::vector<uint8_t> layerBytes(KivLoadContentMerger& layer, CGRect rect) {
        return bytesInRect(*layer.contentBuffer()->bufferInLevel(1), rect);
    }

    // The document's composite over a rectangle inside its first tile.
    std::vector<uint8_t> compositeBytes(CGRect rect) {
        // The graph is brought up to date first, so that the display node asked for below reflects
        // the latest layers.
        image->updateGraphIfNecessary();
        auto& processor = KivProcessingManager::sharedInstance().graphProcessor();
        const auto tile = processor.getCleanStorageWithNode(image->displayNode(), CGPointMake(0, 0), 1);
        EXPECT_TRUE(tile);
        // EXPECT_TRUE does not end the function, so a missing tile needs its own return; the
        // caller then gets an empty picture.
        if (!tile) return {};
        // The pixels and width are taken while the storage is still held, before it is unlocked
        // below.
        const std::vector<uint8_t> all = pixelsOf(*tile);
        const int width = tile->width();
        KivGraphProcessor::auxUnlockOperationStorage(tile);
        std::vector<uint8_t> part;
        // Rows are addressed by the tile's width with four bytes per pixel and no bounds check, so
        // the rectangle must stay inside the tile.
        for (int y = int(rect.origin.y); y < int(CGRectGetMaxY(rect)); ++y)
            for (int x = int(rect.origin.x); x < int(CGRectGetMaxX(rect)); ++x)
                for (int c = 0; c < 4; ++c) part.push_back(all[static_cast<std::size_t>((y * width + x) * 4 + c)]);
        return part;
    }

    // Remakes the composite's dirty tiles at full size, as the canvas does before
    // it shows them, and answers where they lie (tile columns and rows).
    std::set<std::pair<int, int>> remadeDisplayTiles() {
        image->updateGraphIfNecessary();
        std::set<std::pair<int, int>> remade;
        // The dirty tiles are listed before the cleaning below, which would leave none to report.
        // Without a buffer the set stays empty.
        if (const auto buffer = image->getGLBufferForLevel(1))
            for (const auto& tile : buffer->dirtyStorages())
                remade.emplace(int(tile->location().x), int(tile->location().y));
        image->cleanDisplayBufferInLevel(1);
        return remade;
    }

    // Colour times alpha, so that the colour of (nearly) transparent pixels does not count.
    static std::vector<uint8_t> premultiplied(std::vector<uint8_t> bytes) {
        // Alpha itself is left alone. At alpha 2, reds of 255 and 100 become 2 and 1, within a
        // tolerance of 1, and at alpha 0 every colour becomes 0.
        for (std::size_t i = 0; i + 3 < bytes.size(); i += 4)
            for (std::size_t c = 0; c < 3; ++c)
                bytes[i + c] = static_cast<uint8_t>(std::lround(bytes[i + c] * bytes[i + 3] / 255.0));
        return bytes;
    }

    // Premultiplied pictures within the tolerance; a failure writes the pictures beside the log.
    static ::testing::AssertionResult picturesNear(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected,
                                                   CGRect rect, int tolerance = 1) {
        // The tolerance is in 8-bit steps per channel, applied after premultiplying; both pictures
        // must cover the rectangle row by row.
        return testsupport::pixelBytesNear(premultiplied(actual), premultiplied(expected), int(rect.size.width),
                                           int(rect.size.height), 4, tolerance);
    }

private:
    std::vector<std::shared_ptr<KivStorage2>> tips_;
};
