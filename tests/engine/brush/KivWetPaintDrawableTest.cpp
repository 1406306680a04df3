#include "KernelTestSupport.h"

#include "engine/brush/KivWetPaintDrawable.h"
#include "engine/graph/KivDrawWetMonoFetchOperation.h"
#include "engine/graph/KivDrawWetMonoOperation.h"
#include "engine/graph/KivStorage2Operations.h"
#include "foundation/KivPointList.h"
#include "platform/UndoManager.h"

#include <array>
#include <cmath>
#include <vector>

namespace {

const CGRect kArea = CGRectMake(60, 60, 120, 120);

class KivWetPaintDrawableTest : public KernelTest {
protected:
    // The drawable as the device would make it, reading the framebuffer or not
    // from the start (the copy of the layer is held as those dabs write it).
    std::shared_ptr<KivWetPaintDrawable> wetDrawableOn(const std::shared_ptr<KivLayer3>& layer,
                                                       std::optional<bool> framebufferReads = std::nullopt,
                                                       std::optional<bool> dabsOnTheCPU = std::nullopt) {
        layer->addDrawableWithMode(6, [framebufferReads, dabsOnTheCPU](const std::shared_ptr<KivMergerImage>& document,
                                                                       const std::shared_ptr<KivLoadContentMerger>& owner,
                                                                       int64_t format) -> std::shared_ptr<KivDrawableMerger> {
            auto drawable = std::make_shared<KivWetPaintDrawable>();
            drawable->setFramebufferReads(framebufferReads);
            drawable->setDabsOnTheCPU(dabsOnTheCPU);
            drawable->initWithImage(document, owner, format);
            return drawable;
        });
        return std::dynamic_pointer_cast<KivWetPaintDrawable>(layer->drawable());
    }

    // The paint load each of the dabs was given, drawn as one stroke and committed.
    std::vector<float> loadsOfStroke(const std::shared_ptr<KivLayer3>& layer, KivWetPaintDrawable& drawable, int count) {
        std::vector<RoundDab> rounds;
        for (int i = 0; i < count; ++i) rounds.push_back(RoundDab{70 + 4 * i, 80, 12, 1.0});
        const auto strokes = dabs(rounds);
        drawable.drawStrokeArray(strokes, false, true, false);
        layer->setBlitReason(QStringLiteral("Wet Paint"));
        drawable.blit();
        std::vector<float> loads;
        for (const auto& stroke : strokes) loads.push_back(stroke->paintLoadAmount());
        return loads;
    }
};

// Where the dabs are drawn: GL programs through copies of the tiles, GL programs
// reading the framebuffer, or CPU loops.
enum class WetDevice { ThroughCopies, ReadingFramebuffer, OnTheCPU };

class KivSmudgeStrokeTest : public KivWetPaintDrawableTest, public ::testing::WithParamInterface<WetDevice> {};

// A smudge stroke of two dabs on a wet-less brush: the first picks up the
// layer under it and changes nothing, the second lays that paint 8 pixels
// further on, mixed premultiplied by the tip's coverage. The paint colour
// never comes in, whatever the load; the commit puts the smear into the layer.
TEST_P(KivSmudgeStrokeTest, SmudgingSmearsTheLayerWithoutDepositingPaint) {
    const bool framebufferReads = GetParam() == WetDevice::ReadingFramebuffer;
    const bool onTheCPU = GetParam() == WetDevice::OnTheCPU;
    if (framebufferReads && !KivGPUContext::deviceSupportsFramebufferReads()) GTEST_SKIP() << "no framebuffer reads";
    const auto layer = stripedLayer();
    const auto before = layerBytes(*layer, kArea);
    const auto drawable = wetDrawableOn(layer, framebufferReads, onTheCPU);
    ASSERT_TRUE(drawable);
    drawable->setSmudgeOnly(true);
    drawable->setWetness(1.0f);
    drawable->setPaintLoadAmount(1.0f);
    drawable->setPaintAmount(1.0f);
    const RoundDab first{80, 70, 32, 0.9, {1, 0, 0}};
    RoundDab second = first;
    second.x += 8;

    drawable->drawStrokeArray(dabs({first}), false, true, false);
    EXPECT_TRUE(picturesNear(drawnBytes(*drawable, kArea), before, kArea, 2));
    drawable->drawStrokeArray(dabs({second}), false, true, false);
    if (framebufferReads) {
        EXPECT_TRUE((KivOperationClassRef::of<KivDrawWetMonoFetchOperation>().isClassOf(drawable->drawOperation())));
    } else {
        EXPECT_TRUE((KivOperationClassRef::of<KivDrawWetMonoOperation>().isClassOf(drawable->drawOperation())));
    }

    // The reference: the layer's own pixels smeared over the second dab.
    const int w = int(kArea.size.width);
    const auto disc = discCoverage(second.diameter);
    const auto at = [&](int x, int y) {
        Straight p{};
        for (std::size_t c = 0; c < 4; ++c)
            p[c] = before[std::size_t((y - int(kArea.origin.y)) * w + x - int(kArea.origin.x)) * 4 + c] / 255.0;
        return p;
    };
    std::vector<Straight> expected;
    for (int y = int(kArea.origin.y); y < int(CGRectGetMaxY(kArea)); ++y)
        for (int x = int(kArea.origin.x); x < int(CGRectGetMaxX(kArea)); ++x) {
            const int dx = x - second.x, dy = y - second.y;
            const bool inside = dx >= 0 && dy >= 0 && dx < second.diameter && dy < second.diameter;
            const double t = inside ? disc[std::size_t(dy * second.diameter + dx)] / 255.0 * second.flow : 0.0;
            const Straight b = at(x, y), wet = t > 0 ? at(x - 8, y) : b;
            Straight p = b;
            if (t > 0 && b[3] == 1 && wet[3] == 1) {
                for (std::size_t c = 0; c < 3; ++c) p[c] = b[c] + (wet[c] - b[c]) * t;
            } else if (t > 0) {
                p[3] = b[3] * (1 - t) + wet[3] * t;
                for (std::size_t c = 0; c < 3; ++c)
                    p[c] = wet[3] <= 0.001 ? b[c] : (b[c] * b[3] * (1 - t) + wet[c] * wet[3] * t) / p[3];
            }
            expected.push_back(p);
        }
    const auto smeared = toBytes(expected);
    EXPECT_NE(smeared, before);
    EXPECT_TRUE(picturesNear(drawnBytes(*drawable, kArea), smeared, kArea, 2));

    layer->setBlitReason(QStringLiteral("Smudge"));
    drawable->blit();
    EXPECT_TRUE(picturesNear(layerBytes(*layer, kArea), smeared, kArea, 2));
    EXPECT_EQ(image->undoManager()->undoCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Devices, KivSmudgeStrokeTest,
                         ::testing::Values(WetDevice::ThroughCopies, WetDevice::ReadingFramebuffer, WetDevice::OnTheCPU),
                         [](const auto& info) {
                             switch (info.param) {
                             case WetDevice::ThroughCopies: return "ThroughCopies";
                             case WetDevice::ReadingFramebuffer: return "ReadingFramebuffer";
                             case WetDevice::OnTheCPU: return "OnTheCPU";
                             }
                             return "";
                         });

struct WetDabsCase {
    const char* name;
    int diameter;
    bool hardEdges;
    double flow;
    float wetness;
    bool smudgeOnly;
    // Paint deposited (not smudging): the load and whether the colour family draws it.
    float paintLoad;
    bool velocityBasedWetness;
    // The first dab's corner; the stripes start 10 pixels before it, or after it by the offset.
    int x, y;
    int stripesOffset = 0;
    // The brush texture modulates the coverage, blended by its mode.
    bool patterned = false;
    int patternBlending = 0;
    // Each dab turned by this many radians about its centre (a turning tip: the wet content is a square).
    float angle = 0;
};

class KivWetDabsOnTheCPUTest : public KivWetPaintDrawableTest, public ::testing::WithParamInterface<WetDabsCase> {
protected:
    // 3-pixel stripes of changing colour and alpha (every fifth clear) over the area.
    std::shared_ptr<KivLayer3> stripesOver(CGRect area) {
        const auto layer = attachedLayer();
        auto& buffer = *layer->contentBuffer()->bufferInLevel(1);
        for (int i = 0; i * 3 < int(area.size.width); ++i) {
            const double alpha = i % 5 == 4 ? 0.0 : 0.4 + 0.15 * (i % 5);
            fillWithColor(buffer,
                          Color::colorWithRed((i * 37 % 256) / 255.0, (i * 91 % 256) / 255.0, (i * 53 % 256) / 255.0,
                                              alpha),
                          CGRectMake(area.origin.x + i * 3, area.origin.y, 3, area.size.height));
        }
        layer->changed();
        return layer;
    }

    // Two strokes of the case's dabs, the first of two drawing calls, each dab 5
    // pixels on from the last (and the second stroke back over the first).
    void paint(KivWetPaintDrawable& drawable, const WetDabsCase& c) {
        drawable.setSmudgeOnly(c.smudgeOnly);
        drawable.setWetness(c.wetness);
        drawable.setPaintLoadAmount(c.paintLoad);
        drawable.setPaintAmount(c.paintLoad / 2);
        drawable.setPaintDuration(0.5f);
        drawable.setPaintAutoload(true);
        drawable.setVelocityBasedWetness(c.velocityBasedWetness);
        if (c.patterned) {
            // Diagonal bands of 16 pixels, every level from dark to light.
            std::vector<uint8_t> bands(16 * 16);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) bands[std::size_t(y * 16 + x)] = uint8_t((x + y) % 16 * 17);
            pattern_ = storageWithPixels(16, 16, KivPixelFormat::OneComponent8, bands, true);
            drawable.setPaintPatternEnabled(true);
            drawable.setPatternStorage(pattern_);
            drawable.setPatternScale(1.0f);
            drawable.setPatternOpacity(0.8f);
            drawable.setPatternBrightness(0.1f);
            drawable.setPatternContrast(0.3f);
            drawable.setPatternBlending(c.patternBlending);
        }
        const auto strokeOf = [&](int from, int step, int count) {
            std::vector<RoundDab> rounds;
            for (int i = 0; i < count; ++i)
                rounds.push_back(RoundDab{c.x + from + step * i, c.y + i, c.diameter, c.flow, {0.2, 0.6, 1.0}});
            auto made = dabs(rounds);
            for (const auto& dab : made) {
                dab->setHardEdges(c.hardEdges);
                // Each dab carries the texture's opacity.
                if (c.patterned) dab->setPatternEachStrokeOpacity(0.8f);
                if (c.angle != 0) {
                    const CGRect r = dab->rect();
                    const double cx = CGRectGetMidX(r), cy = CGRectGetMidY(r);
                    const double cs = std::cos(c.angle), sn = std::sin(c.angle);
                    const auto turn = CGAffineTransformMake(cs, sn, -sn, cs, cx - cs * cx + sn * cy, cy - sn * cx - cs * cy);
                    dab->setRotationPossible(true);
                    dab->setRectAngle(c.angle);
                    dab->setRectPoints(KivPointsApplyAffineTransform(KivPointsFromRect(r), turn));
                }
            }
            return made;
        };
        for (const auto& [from, step] : {std::pair{0, 5}, std::pair{40, -5}}) {
            const auto all = strokeOf(from, step, 8);
            drawable.drawStrokeArray(KivStrokeDrawable::Dabs(all.begin(), all.begin() + 5), false, true, false);
            drawable.drawStrokeArray(KivStrokeDrawable::Dabs(all.begin() + 5, all.end()), false, true, false);
            drawable.setFirstStroke(true);
        }
    }

    void TearDown() override {
        if (pattern_) pattern_->cleanup();
        KivWetPaintDrawableTest::TearDown();
    }

private:
    std::shared_ptr<KivStorage2> pattern_;
};

// The CPU loops lay the same wet dabs and pick up the same paint as the GL
// programs drawing through copies of the tiles (their plain-pixel variant):
// each stroke's pick-ups read what the dabs before them laid. 8-bit stripes,
// half-float tiles, compared as 8-bit premultiplied pictures within 2 levels.
TEST_P(KivWetDabsOnTheCPUTest, CPULoopsLayWhatTheProgramsDraw) {
    const WetDabsCase& c = GetParam();
    // What the document holds of it: the dabs may reach beyond.
    const CGRect area = CGRectIntersection(CGRectMake(c.x - 20, c.y - 20, 100 + c.diameter, 40 + c.diameter),
                                           CGRectMake(0, 0, image->size().width, image->size().height));
    const CGRect striped = CGRectMake(c.x - 10 + c.stripesOffset, c.y - 10, 60 + c.diameter, 30 + c.diameter);
    const auto onGL = wetDrawableOn(stripesOver(striped), false, false);
    const auto onCPU = wetDrawableOn(stripesOver(striped), false, true);
    ASSERT_TRUE(onGL && onCPU);
    const auto before = drawnBytes(*onCPU, area);
    paint(*onGL, c);
    paint(*onCPU, c);
    const auto expected = drawnBytes(*onGL, area);
    EXPECT_NE(expected, before);
    EXPECT_TRUE(picturesNear(drawnBytes(*onCPU, area), expected, area, 2));
}

// As the program makes it on a software renderer: neither where the dabs go
// nor the framebuffer reads told, the copy of the layer made before the brush
// is set up. A smudge is laid by the CPU loops, wet paint that deposits colour
// by the programs; either way the picture is the programs' through copies.
TEST_P(KivWetDabsOnTheCPUTest, TheRenderersChoiceLaysWhatTheProgramsDraw) {
    if (!KivGPUContext::rendersOnTheCPU()) GTEST_SKIP() << "the renderer is not a software one";
    const WetDabsCase& c = GetParam();
    const CGRect area = CGRectIntersection(CGRectMake(c.x - 20, c.y - 20, 100 + c.diameter, 40 + c.diameter),
                                           CGRectMake(0, 0, image->size().width, image->size().height));
    const CGRect striped = CGRectMake(c.x - 10 + c.stripesOffset, c.y - 10, 60 + c.diameter, 30 + c.diameter);
    const auto onGL = wetDrawableOn(stripesOver(striped), false, false);
    const auto chosen = wetDrawableOn(stripesOver(striped));
    ASSERT_TRUE(onGL && chosen);
    paint(*onGL, c);
    paint(*chosen, c);
    if (c.smudgeOnly) {
        EXPECT_TRUE((KivOperationClassRef::of<KivDrawWetMonoOperation>().isClassOf(chosen->drawOperation())));
    }
    EXPECT_TRUE(picturesNear(drawnBytes(*chosen, area), drawnBytes(*onGL, area), area, 2));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KivWetDabsOnTheCPUTest,
    ::testing::Values(WetDabsCase{"SoftSmudge", 24, false, 1.0, 0.5f, true, 0, false, 60, 60},
                      WetDabsCase{"HardSmudgeHalfStrength", 24, true, 0.5, 0.3f, true, 0, false, 60, 60},
                      WetDabsCase{"SmudgeOverATileEdge", 32, false, 0.8, 0.6f, true, 0, false, 490, 490},
                      WetDabsCase{"SmudgeFromClearPixels", 20, false, 1.0, 0.8f, true, 0, false, 30, 300, 20},
                      WetDabsCase{"SmudgeOverTheDocumentsEdge", 24, false, 0.9, 0.5f, true, 0, false, 0, 580},
                      WetDabsCase{"WetPaintDepositing", 24, false, 0.7, 0.5f, false, 0.8f, false, 60, 60},
                      WetDabsCase{"WetPaintColourFamily", 24, false, 0.7, 0.5f, false, 0.8f, true, 60, 60},
                      WetDabsCase{"PatternedSmudge", 24, false, 1.0, 0.5f, true, 0, false, 60, 60, 0, true},
                      WetDabsCase{"PatternedWetPaint", 24, false, 0.8, 0.5f, false, 0.8f, false, 60, 60, 0, true},
                      // The colour family as the built-in brushes set it: a mixer
                      // (all wetness, no paint, hard tip), an oil and an acrylic.
                      // Their dabs are drawn by the programs on every device yet:
                      // laid by the loops, a turned, textured oil came out up to 3
                      // levels off and the built-in oils mixed less paint into the bands.
                      WetDabsCase{"MixerBlendingWithoutPaint", 24, true, 1.0, 1.0f, false, 0, true, 60, 60},
                      WetDabsCase{"OilLayingPaint", 28, false, 0.9, 0.2f, false, 1.0f, true, 60, 60, 0, true, 30},
                      WetDabsCase{"AcrylicLayingPaint", 24, false, 0.6, 0.05f, false, 0.5f, true, 60, 60, 0, true},
                      WetDabsCase{"OilTurned", 28, false, 0.9, 0.2f, false, 1.0f, true, 60, 60, 0, true, 30, 0.6f},
                      WetDabsCase{"OilOverATileEdge", 32, false, 0.9, 0.2f, false, 1.0f, true, 490, 490},
                      WetDabsCase{"MixerFromClearPixels", 20, false, 1.0, 1.0f, false, 0, true, 30, 300, 20},
                      WetDabsCase{"AcrylicOverClearPixels", 20, false, 0.6, 0.05f, false, 0.5f, true, 30, 300, 20}),
    [](const auto& info) { return std::string(info.param.name); });

// A dab of another size in the same call makes the wet content anew: the dabs
// the CPU loops still hold read the old one, so they are laid before it goes.
// Left queued, they read pixels already given back. A smudge picks up at every
// dab; wet paint of the colour family only at a call's first, so there the
// second dab's content starts clear. Either way the picture is the programs'
// within 2 levels.
TEST_F(KivWetPaintDrawableTest, DabsQueuedOnTheCPUAreLaidBeforeTheWetContentIsMadeAnew) {
    for (const bool smudge : {true, false}) {
        const auto paint = [&](KivWetPaintDrawable& drawable) {
            drawable.setSmudgeOnly(smudge);
            drawable.setVelocityBasedWetness(!smudge);
            drawable.setWetness(0.5f);
            drawable.setPaintLoadAmount(0.5f);
            drawable.drawStrokeArray(
                dabs({RoundDab{80, 70, 24, 1.0, {0, 0, 1}}, RoundDab{120, 70, 32, 1.0, {0, 0, 1}}}), false, true, false);
        };
        const auto onGL = wetDrawableOn(stripedLayer(), false, false);
        const auto onCPU = wetDrawableOn(stripedLayer(), false, true);
        ASSERT_TRUE(onGL && onCPU);
        paint(*onGL);
        paint(*onCPU);
        EXPECT_EQ(onCPU->wetContentStorage()->size().width, 48);
        EXPECT_TRUE(picturesNear(drawnBytes(*onCPU, kArea), drawnBytes(*onGL, kArea), kArea, 2)) << "smudge " << smudge;
    }
}

struct LoadCase {
    const char* name;
    bool autoload;
    float duration;
    std::array<float, 4> firstStroke;
    std::array<float, 4> secondStroke;
};

class KivPaintLoadTest : public KivWetPaintDrawableTest, public ::testing::WithParamInterface<LoadCase> {};

// The first dab of a loaded stroke and the one after it carry the full load;
// from then on the load dries by 1 − (1 − duration)⁴ a dab, never below the
// paint amount. A stroke that is not loaded again goes on with what is left,
// its first dab keeping its own load.
TEST_P(KivPaintLoadTest, ThePaintLoadRunsOutAlongTheStroke) {
    const LoadCase& load = GetParam();
    const auto layer = stripedLayer();
    const auto drawable = wetDrawableOn(layer);
    ASSERT_TRUE(drawable);
    drawable->setPaintLoadAmount(0.9f);
    drawable->setPaintAmount(0.2f);
    drawable->setPaintDuration(load.duration);
    drawable->setPaintAutoload(load.autoload);
    const auto expectLoads = [](const std::vector<float>& loads, const std::array<float, 4>& expected) {
        ASSERT_EQ(loads.size(), expected.size());
        for (std::size_t i = 0; i < loads.size(); ++i) EXPECT_NEAR(loads[i], expected[i], 1e-6) << "dab " << i;
    };
    expectLoads(loadsOfStroke(layer, *drawable, 4), load.firstStroke);
    expectLoads(loadsOfStroke(layer, *drawable, 4), load.secondStroke);
    // A reload fills the brush whatever the autoload.
    drawable->loadPaint();
    EXPECT_NEAR(loadsOfStroke(layer, *drawable, 1).front(), 0.9f, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Loads, KivPaintLoadTest,
    ::testing::Values(LoadCase{"DurationZero", true, 0.0f, {0.9f, 0.9f, 0.2f, 0.2f}, {0.9f, 0.9f, 0.2f, 0.2f}},
                      LoadCase{"DurationOne", true, 1.0f, {0.9f, 0.9f, 0.9f, 0.9f}, {0.9f, 0.9f, 0.9f, 0.9f}},
                      LoadCase{"HalfDurationWithoutAutoload", false, 0.5f,
                               {0.9f, 0.9f, 0.84375f, 0.791015625f},
                               {0.0f, 0.741577148f, 0.695228577f, 0.651776791f}}),
    [](const auto& info) { return std::string(info.param.name); });

// A commit of 8-bit tiles leaves the layer's pixels in RAM, in another format
// than the drawable's half floats. The drawable's copy of the layer still holds
// them: made plain from the start, and made again plain or packed when the
// brush starts or stops smudging. A copy left clear would end the stroke with
// the whole layer cleared.
TEST_F(KivWetPaintDrawableTest, ALayerHeldInRAMIsCopiedWhole) {
    const auto layer = stripedLayer();
    for (const auto& tile : *layer->contentBuffer()->bufferInLevel(1)->allStorages()) ASSERT_TRUE(tile->keepInRAM());
    const auto before = layerBytes(*layer, kArea);
    ASSERT_NE(before, std::vector<uint8_t>(before.size(), 0));

    auto plain = wetDrawableOn(layer, false);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(picturesNear(drawnBytes(*plain, kArea), before, kArea, 1)) << "made plain";
    layer->deleteDrawable();

    for (const bool reads : {false, true}) {
        if (reads && !KivGPUContext::deviceSupportsFramebufferReads()) continue;
        const auto drawable = wetDrawableOn(layer, reads);
        ASSERT_TRUE(drawable);
        for (const bool smudge : {true, false}) {
            drawable->setSmudgeOnly(smudge);
            EXPECT_TRUE(picturesNear(drawnBytes(*drawable, kArea), before, kArea, 1))
                << "framebuffer reads " << reads << ", smudging " << smudge;
        }
        layer->deleteDrawable();
    }
}

// The tool's canvas sample stands for the canvas when the wet content starts,
// and neither it nor the brush's pattern is cleaned up with the drawable,
// which cleans up only the storages it made.
TEST_F(KivWetPaintDrawableTest, TheToolsSampleAndTheBrushsPatternOutliveTheDrawable) {
    const auto layer = stripedLayer();
    auto drawable = wetDrawableOn(layer);
    ASSERT_TRUE(drawable);
    const auto sample = KivStorage2::initWithSize(CGSizeMake(48, 48), std::nullopt, drawable->contentBuffer()->format());
    fillWithColor(*sample, Color::colorWithRed(0, 1, 0, 1));
    const auto pattern = KivStorage2::initWithSize(CGSizeMake(8, 8), std::nullopt, KivPixelFormat::OneComponent8);
    fillWithColor(*pattern, Color::colorWithRed(1, 1, 1, 1));
    drawable->setSourceStorage(sample);
    drawable->setPatternStorage(pattern);
    drawable->setWetness(1.0f);
    drawable->setPaintLoadAmount(0.0f);

    const RoundDab round{80, 70, 32, 1.0, {1, 0, 0}};
    drawable->drawStrokeArray(dabs({round}), false, true, false);
    const auto centre = drawnBytes(*drawable, CGRectMake(96, 86, 1, 1));
    EXPECT_EQ(centre, (std::vector<uint8_t>{0, 255, 0, 255}));
    const auto wetContent = drawable->wetContentStorage();
    ASSERT_TRUE(wetContent);

    layer->deleteDrawable();
    drawable.reset();
    EXPECT_TRUE(wetContent->isCleanedUp());
    EXPECT_FALSE(sample->isCleanedUp());
    EXPECT_FALSE(pattern->isCleanedUp());
    sample->cleanup();
    pattern->cleanup();
}

}  // namespace
