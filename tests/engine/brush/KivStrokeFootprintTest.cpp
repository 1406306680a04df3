/*
 * Runs one diagonal stroke of each tool over a layer of random pixels and compares the layer's raw
 * bytes before the stroke, after its commit and after an undo. The fixture builds the noise layer,
 * attaches and sets up the tool's drawable, and reads the layer back. A geometric test then sorts
 * the pixels into those the dabs may touch and those they must leave alone. The order matters: the
 * first reading has to come before the dabs are drawn, and the undo needs the commit to have
 * recorded its step.
 */
#include "KernelTestSupport.h"

#include "engine/brush/KivBlurSharpenDrawable.h"
#include "engine/brush/KivCloneDrawable.h"
#include "engine/brush/KivDodgeBurnDrawable.h"
#include "engine/brush/KivEraserDrawable.h"
#include "engine/brush/KivHealDrawable.h"
#include "engine/brush/KivPaintDrawable.h"
#include "engine/brush/KivSpongeDrawable.h"
#include "engine/brush/KivWetPaintDrawable.h"
#include "engine/storage/KivHalfFloats.h"
#include "platform/UndoManager.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

// A committed stroke changes the layer under its dabs only: every pixel
// farther from the stroke's path than its dabs reach keeps its bytes, whatever
// the tool and whatever the layer's pixels hold, and an undo gives back the
// layer as it was.

namespace {

// Two columns of tiles: the stroke crosses the edge between them and leaves
// most of both untouched.
const CGRect kDocument = CGRectMake(0, 0, 700, 220);
// Even, so that half of it is a whole number and a dab's corner, an integer, puts its centre
// exactly where strokeDabs asks.
constexpr int kDiameter = 16;

enum class Tool { Eraser, Paint, Smudge, WetPaint, Blur, Sharpen, Dodge, Burn, Sponge, Clone, Heal };

// These names become part of the test names, so they must stay distinct and hold only letters and
// digits.
const char* nameOf(Tool tool) {
    switch (tool) {
    case Tool::Eraser: return "Eraser";
    case Tool::Paint: return "Paint";
    case Tool::Smudge: return "Smudge";
    case Tool::WetPaint: return "WetPaint";
    case Tool::Blur: return "Blur";
    case Tool::Sharpen: return "Sharpen";
    case Tool::Dodge: return "Dodge";
    case Tool::Burn: return "Burn";
    case Tool::Sponge: return "Sponge";
    case Tool::Clone: return "Clone";
    case Tool::Heal: return "Heal";
    }
    return "";
}

// The tool, the layer's format, and whether the dabs and the passes after them
// run as CPU loops (else through the programs).
using FootprintCase = std::tuple<Tool, int64_t, bool>;

class KivStrokeFootprintTest : public KernelTest, public ::testing::WithParamInterface<FootprintCase> {
protected:
    KivStrokeFootprintTest() : KernelTest(kDocument.size) {}

    // Noise over the document in every channel, alpha included (clear, partly
    // and fully opaque pixels alike), as pixels of the format.
    static std::shared_ptr<KivStorage2> noise(int64_t format, unsigned seed) {
        const int width = int(kDocument.size.width), height = int(kDocument.size.height);
        // A fixed seed makes the same noise on each run, so a failure can be repeated; another
        // seed gives a source that differs from the layer.
        std::mt19937 random(seed);
        std::vector<uint8_t> pixels;
        // Eight bytes a pixel is the half-float size, four channels of two bytes; the 8-bit format
        // fills half of the reservation.
        pixels.reserve(std::size_t(width) * std::size_t(height) * 8);
        // One turn per channel, not per pixel: 700 × 220 × 4 = 616,000 samples.
        for (int i = 0; i < width * height * 4; ++i) {
            if (format == KivPixelFormat::RGBAHalf) {
                const uint16_t half =
                    KivHalfFloats::narrow(std::uniform_real_distribution<float>(0.0f, 1.0f)(random));
                // The low byte goes first, as a little-endian machine holds the half in memory:
                // 1.0 is 0x3C00, pushed as 00 then 3C.
                pixels.push_back(uint8_t(half & 0xFF));
                pixels.push_back(uint8_t(half >> 8));
            } else {
                pixels.push_back(uint8_t(random() & 0xFF));
            }
        }
        return storageWithPixels(width, height, format, pixels, false);
    }

    // A layer of the format over the document holding noise.
    std::shared_ptr<KivLayer3> noiseLayer(int64_t format) {
        const auto layer = KivLayer3::initWithImage(image, kDocument, Color::clearColor(), format);
        image->rootLayers()->attachMerger(layer, image->rootLayers()->numberOfMergers());
        const auto stored = noise(format, 177);
        layer->contentBuffer()->bufferInLevel(1)->applyRAMStorage(*stored, kDocument);
        stored->cleanup();
        layer->changed();
        return layer;
    }

    // Gives the layer a fresh drawable for the tool, then reads it back from the layer and casts
    // it. Null means that the layer holds no drawable of the expected class, which the test
    // asserts against before drawing.
    std::shared_ptr<KivStrokeDrawable> attach(const std::shared_ptr<KivLayer3>& layer, Tool tool, bool onTheCPU) {
        switch (tool) {
        case Tool::Smudge:
        case Tool::WetPaint: {
            layer->addDrawableWithMode(6, KivDrawable3::drawableClass<KivWetPaintDrawable>());
            const auto wet = std::dynamic_pointer_cast<KivWetPaintDrawable>(layer->drawable());
            if (!wet) return nullptr;
            // Smudge and wet paint share one class and the settings below; this flag alone tells
            // the two cases apart.
            wet->setSmudgeOnly(tool == Tool::Smudge);
            wet->setWetness(0.5f);
            wet->setPaintLoadAmount(0.8f);
            wet->setPaintAmount(0.3f);
            return finish(wet, onTheCPU);
        }
        case Tool::Blur:
        case Tool::Sharpen: {
            layer->addDrawableWithMode(6, KivDrawable3::drawableClass<KivBlurSharpenDrawable>());
            const auto kernel = std::dynamic_pointer_cast<KivBlurSharpenDrawable>(layer->drawable());
            if (!kernel) return nullptr;
            kernel->setBlurOrSharpen(tool == Tool::Sharpen ? KivBlurSharpenDrawable::Sharpen
                                                           : KivBlurSharpenDrawable::Blur);
            return finish(kernel, onTheCPU);
        }
        case Tool::Clone:
        case Tool::Heal: {
            if (tool == Tool::Heal)
                layer->addDrawableWithMode(8, KivDrawable3::drawableClass<KivHealDrawable>());
            else
                layer->addDrawableWithMode(8, KivDrawable3::drawableClass<KivCloneDrawable>());
            // Clone and heal are both handled through KivCloneDrawable, so the heal class has to
            // derive from it or this cast gives null.
            const auto clone = std::dynamic_pointer_cast<KivCloneDrawable>(layer->drawable());
            if (!clone) return nullptr;
            finish(clone, onTheCPU);
            // A source of other noise, moved down and to the left.
            const auto source = noise(KivPixelFormat::RGBA8, 178);
            // The source is 8-bit whatever the layer's format, so the half-float cases also cover
            // a source in another format than the layer.
            clone->loadSource(*source, CGPointMake(-30, 40));
            source->cleanup();
            return clone;
        }
        case Tool::Eraser: return paintDrawableOn<KivEraserDrawable>(layer, onTheCPU);
        case Tool::Paint: return paintDrawableOn<KivPaintDrawable>(layer, onTheCPU);
        case Tool::Dodge:
        case Tool::Burn: {
            const auto tonal = paintDrawableOn<KivDodgeBurnDrawable>(layer, onTheCPU);
            if (tonal) tonal->setAdjustMode(tool == Tool::Dodge ? 2 : 6);
            return tonal;
        }
        case Tool::Sponge: {
            const auto sponge = paintDrawableOn<KivSpongeDrawable>(layer, onTheCPU);
            if (sponge) sponge->setSpongeMode(2);
            return sponge;
        }
        }
        return nullptr;
    }

    // The layer's pixels as it holds them (half floats as their bits).
    static std::vector<uint8_t> rawLayer(KivLayer3& layer) {
        // The copy belongs to this function: its bytes are taken out before the cleanup, and the
        // vector returned doesn't depend on it.
        const auto copy = layer.contentBuffer()->bufferInLevel(1)->getRAMStorageWithRect(kDocument);
        auto bytes = pixelsOf(*copy);
        copy->cleanup();
        return bytes;
    }

private:
    template <class Kind>
    std::shared_ptr<Kind> paintDrawableOn(const std::shared_ptr<KivLayer3>& layer, bool onTheCPU) {
        layer->addDrawableWithMode(5, KivDrawable3::drawableClass<Kind>());
        const auto drawable = std::dynamic_pointer_cast<Kind>(layer->drawable());
        if (!drawable) return nullptr;
        drawable->setPaintBlendMode(1);
        return finish(drawable, onTheCPU);
    }

    // Returns the pointer in its own type, so callers can still reach the setters of the concrete
    // class.
    template <class Kind>
    static std::shared_ptr<Kind> finish(const std::shared_ptr<Kind>& drawable, bool onTheCPU) {
        drawable->setDabsOnTheCPU(onTheCPU);
        return drawable;
    }
};

// Dabs of radius 8 every 3 pixels across the edge between the two tiles.
std::vector<RoundDab> strokeDabs() {
    std::vector<RoundDab> rounds;
    for (int i = 0; i <= 60; ++i) {
        // Centres run from (430, 70) to (610, 130), so with a radius of 8 the dabs stay well
        // inside the 700 × 220 document. RoundDab takes the corner, hence the half diameter taken
        // off below.
        const int cx = 430 + 3 * i, cy = 70 + i;
        rounds.push_back(RoundDab{cx - kDiameter / 2, cy - kDiameter / 2, kDiameter, 0.9, {0.2, 0.7, 0.4}});
    }
    return rounds;
}

// Whether the pixel's centre lies more than a dab's radius and a pixel (its
// anti-aliased rim) from every dab's centre.
bool outsideFootprint(const std::vector<RoundDab>& rounds, int x, int y) {
    for (const RoundDab& round : rounds) {
        const double dx = x + 0.5 - (round.x + round.diameter / 2.0), dy = y + 0.5 - (round.y + round.diameter / 2.0);
        // For the first dab, centred on (430, 70), pixel (421, 70) is about 8.5 away and counts as
        // under it, being within 8 + 1; pixel (420, 70) is about 9.5 away and, with the other dabs
        // farther right, lies outside.
        if (std::hypot(dx, dy) <= round.diameter / 2.0 + 1.0) return false;
    }
    return true;
}

TEST_P(KivStrokeFootprintTest, OutsideItsDabsACommittedStrokeKeepsEveryByteAndItsUndoGivesBackTheLayer) {
    const auto [tool, format, onTheCPU] = GetParam();
    const auto layer = noiseLayer(format);
    const auto drawable = attach(layer, tool, onTheCPU);
    ASSERT_TRUE(drawable);
    // Read with the drawable already attached but nothing drawn, so the comparison shows what the
    // stroke does and not what attaching does.
    const auto before = rawLayer(*layer);
    const auto rounds = strokeDabs();
    drawable->drawStrokeArray(dabs(rounds), false, true, false);
    layer->setBlitReason(QStringLiteral("Stroke"));
    drawable->blit();
    // Fatal if it fails, since the undo at the end must take back this stroke and nothing else.
    ASSERT_EQ(image->undoManager()->undoCount(), 1u);
    const auto after = rawLayer(*layer);
    // The loop below uses the same offsets in both buffers, so unequal sizes must stop the test
    // here.
    ASSERT_EQ(after.size(), before.size());

    // The pixels under the dabs are taken from before: what is left must match.
    const int width = int(kDocument.size.width), height = int(kDocument.size.height);
    // 616,000 bytes over 154,000 pixels give 4 for the 8-bit format, and twice as many bytes give
    // 8 for half floats.
    const std::size_t bytesPerPixel = before.size() / std::size_t(width * height);
    auto outside = after;
    int changedUnder = 0, changedOutside = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t at = std::size_t(y * width + x) * bytesPerPixel;
            // Compares bits, not values, so a pixel rewritten with even a slightly rounded value
            // counts as changed.
            const bool same = std::memcmp(after.data() + at, before.data() + at, bytesPerPixel) == 0;
            if (outsideFootprint(rounds, x, y)) {
                changedOutside += !same;
            } else {
                changedUnder += !same;
                std::memcpy(outside.data() + at, before.data() + at, bytesPerPixel);
            }
        }
    // Guards against an idle pass: a stroke that drew nothing would meet the checks outside the
    // dabs. The path covers some 3,000 pixels, so 100 is a low floor.
    EXPECT_GT(changedUnder, 100) << "the stroke changed nothing";
    EXPECT_EQ(changedOutside, 0);
    EXPECT_TRUE(testsupport::pixelBytesNear(outside, before, width, height, int(bytesPerPixel), 0));

    image->undoManager()->undo();
    // Compares the whole layer, pixels under the dabs included. A plain == inside EXPECT_TRUE
    // keeps a failure from printing both vectors.
    EXPECT_TRUE(rawLayer(*layer) == before) << "the undo did not give back the layer";
}

// Eleven tools, two formats and two ways of drawing make 44 cases.
INSTANTIATE_TEST_SUITE_P(
    Tools, KivStrokeFootprintTest,
    ::testing::Combine(::testing::Values(Tool::Eraser, Tool::Paint, Tool::Smudge, Tool::WetPaint, Tool::Blur,
                                         Tool::Sharpen, Tool::Dodge, Tool::Burn, Tool::Sponge, Tool::Clone,
                                         Tool::Heal),
                       ::testing::Values(int64_t(KivPixelFormat::RGBA8), int64_t(KivPixelFormat::RGBAHalf)),
                       ::testing::Bool()),
    [](const auto& info) {
        // Joins the three parameters into a unique name, such as EraserHalfFloatPrograms for the
        // eraser on half floats with onTheCPU false.
        return std::string(nameOf(std::get<0>(info.param))) +
               (std::get<1>(info.param) == KivPixelFormat::RGBAHalf ? "HalfFloat" : "Bytes") +
               (std::get<2>(info.param) ? "Loops" : "Programs");
    });

}  // namespace
