#include "KernelTestSupport.h"

#include "engine/brush/KivSquareStamp.h"
#include "engine/brush/KivStrokeReplay.h"
#include "engine/brush/KivWetPaintDrawable.h"
#include "engine/graph/KivDrawWetColorFetchOperation.h"
#include "engine/graph/KivDrawWetColorOperation.h"
#include "engine/graph/KivDrawWetMonoFetchOperation.h"
#include "engine/graph/KivDrawWetMonoOperation.h"
#include "engine/graph/KivStorage2Operations.h"
#include "engine/storage/KivGPUContext.h"
#include "foundation/KivPointList.h"
#include "platform/UndoManager.h"
#include "tests/engine/brush/TestBrush.h"

#include <array>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>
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

    // The pixel (x, y) of 8-bit RGBA bytes read over the area, in 0…1.
    static Straight straightAt(const std::vector<uint8_t>& bytes, CGRect area, int x, int y) {
        const auto at = std::size_t((y - int(area.origin.y)) * int(area.size.width) + x - int(area.origin.x)) * 4;
        Straight p{};
        for (std::size_t c = 0; c < 4; ++c) p[c] = bytes[at + c] / 255.0;
        return p;
    }
};

// Where the dabs are drawn: GL programs through copies of the tiles, GL programs
// reading the framebuffer, or CPU loops.
enum class WetDevice { ThroughCopies, ReadingFramebuffer, OnTheCPU };

// What the brush lays: a smudge (no colour, whatever the load), or wet paint
// that deposits colour from its load, drawn by the mono or the colour family.
enum class WetKind { Smudge, WetPaint, WetPaintColourFamily };

class KivWetStrokeTest : public KivWetPaintDrawableTest,
                         public ::testing::WithParamInterface<std::tuple<WetKind, WetDevice>> {};

// A stroke of two dabs on a brush of full wetness: the first picks up the
// layer under it and lays it back where it was, the second lays that paint 8
// pixels further on, mixed by the tip's coverage (premultiplied where the
// paint is clear, only over it where wet paint is laid). Wet paint then
// deposits its colour by the coverage times the load (0.6 for both dabs, the
// load drying only after them); a smudge never does. The reference is worked
// out here in doubles from the layer's 8-bit pixels, the same for every path;
// the commit puts the picture into the layer.
TEST_P(KivWetStrokeTest, TwoDabsLayWhatTheReferenceWorksOut) {
    const auto [kind, device] = GetParam();
    const bool framebufferReads = device == WetDevice::ReadingFramebuffer;
    const bool onTheCPU = device == WetDevice::OnTheCPU;
    if (framebufferReads && !KivGPUContext::deviceSupportsFramebufferReads()) GTEST_SKIP() << "no framebuffer reads";
    const bool smudge = kind == WetKind::Smudge;
    const auto layer = stripedLayer();
    const auto before = layerBytes(*layer, kArea);
    const auto drawable = wetDrawableOn(layer, framebufferReads, onTheCPU);
    ASSERT_TRUE(drawable);
    drawable->setSmudgeOnly(smudge);
    drawable->setVelocityBasedWetness(kind == WetKind::WetPaintColourFamily);
    drawable->setWetness(1.0f);
    const double load = smudge ? 0.0 : 0.6;
    drawable->setPaintLoadAmount(smudge ? 1.0f : float(load));
    drawable->setPaintAmount(smudge ? 1.0f : 0.0f);
    drawable->setPaintDuration(0.5f);
    const RoundDab first{80, 70, 32, 0.9, {1, 0, 0}};
    RoundDab second = first;
    second.x += 8;

    // The reference: the layer's own pixels (the paint the first dab picks up)
    // laid by each dab over what is there.
    const int w = int(kArea.size.width);
    const auto at = [&](int x, int y) { return straightAt(before, kArea, x, y); };
    std::vector<Straight> expected;
    for (int y = int(kArea.origin.y); y < int(CGRectGetMaxY(kArea)); ++y)
        for (int x = int(kArea.origin.x); x < int(CGRectGetMaxX(kArea)); ++x) expected.push_back(at(x, y));
    const auto lay = [&](const RoundDab& dab, int carriedBy) {
        const auto disc = discCoverage(dab.diameter);
        for (int y = dab.y; y < dab.y + dab.diameter; ++y)
            for (int x = dab.x; x < dab.x + dab.diameter; ++x) {
                const double t = disc[std::size_t((y - dab.y) * dab.diameter + x - dab.x)] / 255.0 * dab.flow;
                if (t <= 0) continue;
                Straight& p = expected[std::size_t((y - int(kArea.origin.y)) * w + x - int(kArea.origin.x))];
                const Straight b = p, wet = at(x - carriedBy, y);
                if (b[3] == 1 && wet[3] == 1) {
                    for (std::size_t c = 0; c < 3; ++c) p[c] = b[c] + (wet[c] - b[c]) * t;
                } else if (smudge) {
                    p[3] = b[3] * (1 - t) + wet[3] * t;
                    for (std::size_t c = 0; c < 3; ++c)
                        p[c] = wet[3] <= 0.001 ? b[c] : (b[c] * b[3] * (1 - t) + wet[c] * wet[3] * t) / p[3];
                } else {
                    p[3] = b[3] + (1 - b[3]) * wet[3] * t;
                    for (std::size_t c = 0; c < 3; ++c)
                        p[c] = p[3] > 0 ? b[c] + (wet[c] - b[c]) * wet[3] * t / p[3] : wet[c];
                }
                if (load > 0) {
                    const double deposit = t * load, covered = p[3] + (1 - p[3]) * deposit;
                    for (std::size_t c = 0; c < 3; ++c) p[c] += (dab.colour[c] - p[c]) * deposit / covered;
                    p[3] = covered;
                }
            }
    };

    drawable->drawStrokeArray(dabs({first}), false, true, false);
    lay(first, 0);
    EXPECT_TRUE(picturesNear(drawnBytes(*drawable, kArea), toBytes(expected), kArea, 2)) << "the first dab";
    drawable->drawStrokeArray(dabs({second}), false, true, false);
    lay(second, 8);
    KivOperationClassRef drawing = framebufferReads ? KivOperationClassRef::of<KivDrawWetMonoFetchOperation>()
                                                    : KivOperationClassRef::of<KivDrawWetMonoOperation>();
    if (kind == WetKind::WetPaintColourFamily)
        drawing = framebufferReads ? KivOperationClassRef::of<KivDrawWetColorFetchOperation>()
                                   : KivOperationClassRef::of<KivDrawWetColorOperation>();
    EXPECT_TRUE(drawing.isClassOf(drawable->drawOperation()));
    const auto laid = toBytes(expected);
    EXPECT_NE(laid, before);
    EXPECT_TRUE(picturesNear(drawnBytes(*drawable, kArea), laid, kArea, 2));

    layer->setBlitReason(QStringLiteral("Smudge"));
    drawable->blit();
    EXPECT_TRUE(picturesNear(layerBytes(*layer, kArea), laid, kArea, 2));
    EXPECT_EQ(image->undoManager()->undoCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(KindsAndDevices, KivWetStrokeTest,
                         ::testing::Combine(::testing::Values(WetKind::Smudge, WetKind::WetPaint,
                                                              WetKind::WetPaintColourFamily),
                                            ::testing::Values(WetDevice::ThroughCopies, WetDevice::ReadingFramebuffer,
                                                              WetDevice::OnTheCPU)),
                         [](const auto& info) {
                             std::string name;
                             switch (std::get<0>(info.param)) {
                             case WetKind::Smudge: name = "Smudge"; break;
                             case WetKind::WetPaint: name = "WetPaint"; break;
                             case WetKind::WetPaintColourFamily: name = "WetPaintColourFamily"; break;
                             }
                             switch (std::get<1>(info.param)) {
                             case WetDevice::ThroughCopies: return name + "ThroughCopies";
                             case WetDevice::ReadingFramebuffer: return name + "ReadingFramebuffer";
                             case WetDevice::OnTheCPU: return name + "OnTheCPU";
                             }
                             return name;
                         });

class KivWetEdgeTest : public KivWetPaintDrawableTest, public ::testing::WithParamInterface<WetDevice> {};

// A smudge begun wholly beyond the document's right edge picks up the edge
// pixels repeated there (the document's last column, row by row) and carries
// them in: the next dab, back inside, mixes that column's colour into each of
// its pixels by the tip's coverage. Opaque stripes and full wetness (the
// brush takes in nothing more after the first dab); the reference is worked
// out in doubles from the layer's 8-bit pixels, the same for every path.
TEST_P(KivWetEdgeTest, ASmudgeBegunBeyondTheRightEdgeCarriesTheLastColumnIn) {
    const WetDevice device = GetParam();
    const bool framebufferReads = device == WetDevice::ReadingFramebuffer;
    if (framebufferReads && !KivGPUContext::deviceSupportsFramebufferReads()) GTEST_SKIP() << "no framebuffer reads";
    const int right = int(image->size().width);
    const CGRect area = CGRectMake(right - 40, 500, 40, 60);
    const auto layer = attachedLayer();
    auto& buffer = *layer->contentBuffer()->bufferInLevel(1);
    for (int i = 0; i < 14; ++i)
        fillWithColor(buffer, Color::colorWithRed((i * 37 % 256) / 255.0, (i * 91 % 256) / 255.0, (i * 53 % 256) / 255.0, 1),
                      CGRectMake(right - 42 + i * 3, 490, 3, 80));
    layer->changed();
    const auto before = layerBytes(*layer, area);
    const auto drawable = wetDrawableOn(layer, framebufferReads, device == WetDevice::OnTheCPU);
    ASSERT_TRUE(drawable);
    drawable->setSmudgeOnly(true);
    drawable->setWetness(1.0f);
    const RoundDab beyond{right + 6, 520, 24, 1.0};
    RoundDab inside = beyond;
    inside.x -= 24;
    drawable->drawStrokeArray(dabs({beyond, inside}), false, true, false);

    const auto at = [&](int x, int y) { return straightAt(before, area, x, y); };
    std::vector<Straight> expected;
    for (int y = int(area.origin.y); y < int(CGRectGetMaxY(area)); ++y)
        for (int x = int(area.origin.x); x < right; ++x) {
            Straight p = at(x, y);
            const int dx = x - inside.x, dy = y - inside.y;
            if (dx >= 0 && dy >= 0 && dx < inside.diameter && dy < inside.diameter) {
                const double t = discCoverage(inside.diameter)[std::size_t(dy * inside.diameter + dx)] / 255.0;
                const Straight edge = at(right - 1, y);
                for (std::size_t c = 0; c < 3; ++c) p[c] += (edge[c] - p[c]) * t;
            }
            expected.push_back(p);
        }
    const auto laid = toBytes(expected);
    EXPECT_NE(laid, before);
    EXPECT_TRUE(picturesNear(drawnBytes(*drawable, area), laid, area, 2));
}

INSTANTIATE_TEST_SUITE_P(Devices, KivWetEdgeTest,
                         ::testing::Values(WetDevice::ThroughCopies, WetDevice::ReadingFramebuffer, WetDevice::OnTheCPU),
                         [](const auto& info) {
                             switch (info.param) {
                             case WetDevice::ThroughCopies: return std::string("ThroughCopies");
                             case WetDevice::ReadingFramebuffer: return std::string("ReadingFramebuffer");
                             case WetDevice::OnTheCPU: return std::string("OnTheCPU");
                             }
                             return std::string();
                         });

// The rim tolerance of turned dabs whose texture blend multiplies the tip's
// coverage by 12 times the opacity (0.8 here, a slope of 9.6). The renderer
// filters the tip between texels with weights of 8 bits, so its coverage may
// differ from the loops' by up to a level where neighbouring texels differ
// most, on the rim; the slope makes that up to 9.6 levels of the dab's
// coverage there. Measured over ten turns and both such blends: at most 7
// levels on the rim, at most 2 inside.
constexpr int kSteepRimTolerance = 10;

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
    // Levels the programs may differ by on the rim of the tip (kSteepRimTolerance); 2 elsewhere.
    int rimTolerance = 2;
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

    // Whether the document pixel's centre lies within 1.5 pixels of the edge of
    // any of the case's dabs (the discs of both strokes `paint` lays).
    static bool onTheRim(const WetDabsCase& c, int x, int y) {
        const double r = c.diameter / 2.0;
        for (const auto& [from, step] : {std::pair{0, 5}, std::pair{40, -5}})
            for (int i = 0; i < 8; ++i) {
                const double cx = c.x + from + step * i + r, cy = c.y + i + r;
                if (std::abs(std::hypot(x + 0.5 - cx, y + 0.5 - cy) - r) <= 1.5) return true;
            }
        return false;
    }

    // Premultiplied 8-bit pictures over the area within 2 levels, and within the
    // case's rim tolerance on the rim of its dabs; says the largest difference of each.
    static ::testing::AssertionResult picturesNearWithRim(const std::vector<uint8_t>& actual,
                                                          const std::vector<uint8_t>& expected, CGRect area,
                                                          const WetDabsCase& c) {
        const auto a = premultiplied(actual), e = premultiplied(expected);
        if (a.size() != e.size()) return ::testing::AssertionFailure() << "pictures of different sizes";
        const int w = int(area.size.width);
        int inside = 0, rim = 0, failures = 0;
        std::string first;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const int x = int(area.origin.x) + int(i / 4) % w, y = int(area.origin.y) + int(i / 4) / w;
            const int difference = std::abs(int(a[i]) - int(e[i]));
            const bool onRim = onTheRim(c, x, y);
            (onRim ? rim : inside) = std::max(onRim ? rim : inside, difference);
            if (difference > (onRim ? c.rimTolerance : 2) && failures++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") channel " + std::to_string(i % 4) +
                        ": " + std::to_string(a[i]) + " against " + std::to_string(e[i]);
        }
        auto result = failures == 0 ? ::testing::AssertionSuccess() : ::testing::AssertionFailure();
        return result << "largest difference " << inside << " inside, " << rim << " on the rim; " << failures
                      << " over the tolerance" << (first.empty() ? "" : ", first at " + first);
    }

private:
    std::shared_ptr<KivStorage2> pattern_;
};

// The GL programs drawing through copies of the tiles (their plain-pixel
// variant) lay the same wet dabs and pick up the same paint as the CPU loops,
// the reference: each stroke's pick-ups read what the dabs before them laid.
// 8-bit stripes, half-float tiles, compared as 8-bit premultiplied pictures
// within 2 levels, and within the case's rim tolerance on the rim of the dabs.
TEST_P(KivWetDabsOnTheCPUTest, TheProgramsDrawWhatTheCPULoopsLay) {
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
    const auto expected = drawnBytes(*onCPU, area);
    EXPECT_NE(expected, before);
    EXPECT_TRUE(picturesNearWithRim(drawnBytes(*onGL, area), expected, area, c));
}

// As the program makes it on a software renderer: neither where the dabs go
// nor the framebuffer reads told, the copy of the layer made before the brush
// is set up. Smudge and wet paint that deposits colour alike are laid by the
// CPU loops: the picture is theirs to the bit, and the dab operation is the
// plain-pixel one (the loops lay no other), not one reading the framebuffer.
TEST_P(KivWetDabsOnTheCPUTest, TheRenderersChoiceLaysTheDabsOnTheCPU) {
    if (!KivGPUContext::rendersOnTheCPU()) GTEST_SKIP() << "the renderer is not a software one";
    const WetDabsCase& c = GetParam();
    const CGRect area = CGRectIntersection(CGRectMake(c.x - 20, c.y - 20, 100 + c.diameter, 40 + c.diameter),
                                           CGRectMake(0, 0, image->size().width, image->size().height));
    const CGRect striped = CGRectMake(c.x - 10 + c.stripesOffset, c.y - 10, 60 + c.diameter, 30 + c.diameter);
    const auto onCPU = wetDrawableOn(stripesOver(striped), false, true);
    const auto chosen = wetDrawableOn(stripesOver(striped));
    ASSERT_TRUE(onCPU && chosen);
    paint(*onCPU, c);
    paint(*chosen, c);
    const bool colourFamily = c.velocityBasedWetness && !c.smudgeOnly;
    if (colourFamily) {
        EXPECT_TRUE((KivOperationClassRef::of<KivDrawWetColorOperation>().isClassOf(chosen->drawOperation())));
    } else {
        EXPECT_TRUE((KivOperationClassRef::of<KivDrawWetMonoOperation>().isClassOf(chosen->drawOperation())));
    }
    EXPECT_EQ(drawnBytes(*chosen, area), drawnBytes(*onCPU, area));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KivWetDabsOnTheCPUTest,
    ::testing::Values(WetDabsCase{"SoftSmudge", 24, false, 1.0, 0.5f, true, 0, false, 60, 60},
                      WetDabsCase{"HardSmudgeHalfStrength", 24, true, 0.5, 0.3f, true, 0, false, 60, 60},
                      // Tips whose wet content (1.5 times as wide, rounded up) would
                      // differ from them in parity: it is made a pixel wider.
                      WetDabsCase{"SmudgeTip25", 25, false, 1.0, 0.5f, true, 0, false, 60, 60},
                      WetDabsCase{"SmudgeTip26", 26, false, 1.0, 0.5f, true, 0, false, 60, 60},
                      WetDabsCase{"SmudgeTip27", 27, false, 1.0, 0.5f, true, 0, false, 60, 60},
                      WetDabsCase{"WetPaintTip25", 25, false, 0.7, 0.5f, false, 0.8f, false, 60, 60},
                      WetDabsCase{"SmudgeOverATileEdge", 32, false, 0.8, 0.6f, true, 0, false, 490, 490},
                      WetDabsCase{"SmudgeFromClearPixels", 20, false, 1.0, 0.8f, true, 0, false, 30, 300, 20},
                      WetDabsCase{"SmudgeOverTheDocumentsEdge", 24, false, 0.9, 0.5f, true, 0, false, 0, 580},
                      // Its way back begins wholly beyond the right edge.
                      WetDabsCase{"SmudgeOverTheDocumentsRightEdge", 24, false, 0.9, 0.5f, true, 0, false, 1000, 580},
                      WetDabsCase{"WetPaintDepositing", 24, false, 0.7, 0.5f, false, 0.8f, false, 60, 60},
                      WetDabsCase{"WetPaintColourFamily", 24, false, 0.7, 0.5f, false, 0.8f, true, 60, 60},
                      WetDabsCase{"PatternedSmudge", 24, false, 1.0, 0.5f, true, 0, false, 60, 60, 0, true},
                      WetDabsCase{"PatternedWetPaint", 24, false, 0.8, 0.5f, false, 0.8f, false, 60, 60, 0, true},
                      WetDabsCase{"WetPaintTurned", 24, false, 0.7, 0.5f, false, 0.8f, false, 60, 60, 0, true, 0, 0.6f},
                      // The colour family as the built-in brushes set it: a mixer
                      // (all wetness, no paint, hard tip), an oil and an acrylic.
                      // The oils' texture modes multiply the tip's coverage by
                      // about ten; turned, the renderer's filtering of the tip
                      // between texels differs from the loops' in its lowest bits,
                      // which shows on the rim, where the coverage is a level or two.
                      WetDabsCase{"MixerBlendingWithoutPaint", 24, true, 1.0, 1.0f, false, 0, true, 60, 60},
                      WetDabsCase{"OilLayingPaint", 28, false, 0.9, 0.2f, false, 1.0f, true, 60, 60, 0, true, 30},
                      WetDabsCase{"AcrylicLayingPaint", 24, false, 0.6, 0.05f, false, 0.5f, true, 60, 60, 0, true},
                      WetDabsCase{"OilTurned", 28, false, 0.9, 0.2f, false, 1.0f, true, 60, 60, 0, true, 30, 0.6f,
                                  kSteepRimTolerance},
                      WetDabsCase{"OilTurnedDarkening", 28, false, 0.9, 0.2f, false, 1.0f, true, 60, 60, 0, true, 29,
                                  1.0f, kSteepRimTolerance},
                      WetDabsCase{"OilTurnedTip25", 25, false, 0.9, 0.2f, false, 1.0f, true, 60, 60, 0, true, 30, 0.6f,
                                  kSteepRimTolerance},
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

// Dabs large enough for the pool's helpers: a call's dabs and their pick-ups
// are laid band by band in one piece of work, or where a step is too long,
// each dab with the next dab's pick-up in the same piece.
// Whatever the dabs' steps between them (none, a row, a band of the pick-up,
// more, a few short ones then a long one), their sizes and how their tips fall
// across bands and tiles, a call of
// them leaves the layer and the wet content, to the bit, as one call a dab
// does: then each dab is laid before the next picks up. The layer below
// changes along both axes, so that a row picked up from the wrong place shows.
TEST_F(KivWetPaintDrawableTest, ACallOfLargeDabsLaysWhatOneCallADabLays) {
    struct Case {
        const char* name;
        std::vector<std::array<int, 3>> dabs;  // x, y, diameter
    };
    const Case cases[] = {
        {"InPlace", {{100, 60, 260}, {100, 60, 260}, {100, 60, 260}, {100, 60, 260}}},
        {"DownARow", {{100, 60, 260}, {104, 61, 260}, {108, 62, 260}, {112, 63, 260}}},
        {"UpARow", {{100, 90, 260}, {104, 89, 260}, {108, 88, 260}, {112, 87, 260}}},
        {"DownABand", {{100, 20, 260}, {103, 36, 260}, {106, 52, 260}, {109, 68, 260}}},
        {"UpABand", {{100, 120, 260}, {103, 104, 260}, {106, 88, 260}, {109, 72, 260}}},
        {"DownMoreThanABand", {{100, 20, 260}, {102, 37, 260}, {104, 71, 260}, {106, 111, 260}}},
        {"RowsThenAJump", {{100, 60, 260}, {104, 61, 260}, {108, 62, 260}, {112, 100, 260}, {116, 101, 260}}},
        {"AcrossTheTileEdges", {{380, 250, 260}, {392, 258, 260}, {404, 266, 261}, {416, 274, 260}}},
        {"SizesChanging", {{100, 60, 260}, {106, 63, 272}, {112, 66, 258}, {118, 69, 258}}},
        {"TipsAtEveryRowOfABand", {{100, 57, 260}, {101, 62, 260}, {102, 71, 260}, {103, 72, 260}, {104, 79, 260}}},
        {"OverTheDocumentsEdge", {{700, 380, 260}, {706, 385, 260}, {712, 392, 260}, {718, 401, 260}}},
    };
    const CGRect document = CGRectMake(0, 0, image->size().width, image->size().height);
    const auto picture = [](int x, int y) {
        const double alpha = (x / 7 + y / 5) % 6 == 5 ? 0.0 : 0.35 + 0.1 * ((x / 7 + y / 5) % 6);
        return Straight{(x * 37 % 256) / 255.0, (y * 91 % 256) / 255.0, ((x + 3 * y) * 53 % 256) / 255.0, alpha};
    };
    for (const bool smudge : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (smudge ? " smudge" : " wet paint"));
            std::vector<RoundDab> rounds;
            for (const auto& [x, y, diameter] : c.dabs) rounds.push_back(RoundDab{x, y, diameter, 0.9, {0.2, 0.6, 1.0}});
            const auto painted = [&](bool callADab) {
                const auto drawable = wetDrawableOn(attachedLayerWithPicture(document, picture), false, true);
                drawable->setSmudgeOnly(smudge);
                drawable->setWetness(0.4f);
                drawable->setPaintLoadAmount(0.8f);
                drawable->setPaintAmount(0.3f);
                drawable->setPaintDuration(0.5f);
                drawable->setPaintAutoload(true);
                const auto all = dabs(rounds);
                if (callADab) {
                    for (const auto& dab : all) drawable->drawStrokeArray({dab}, false, true, false);
                } else {
                    drawable->drawStrokeArray(all, false, true, false);
                }
                return std::pair{drawnBytes(*drawable, document), pixelsOf(*drawable->wetContentStorage())};
            };
            const auto [layer, wet] = painted(false);
            const auto [alone, aloneWet] = painted(true);
            EXPECT_TRUE(layer == alone);
            EXPECT_TRUE(wet == aloneWet);
        }
}

// A smudge cleaned before its first stroke and not before the next carries
// into that next stroke all of the paint the first left on the brush: the
// wet content is half again as wide as the tip, and an upright tip reads only
// the square of its own size in it, but a square tip turned (by the tilt, or
// at random) reaches with its corners into the ring around that square. The
// layer and the wet content are, to the bit, what a brush never cleaned
// leaves: a fresh brush starts its first stroke from the canvas either way.
TEST_F(KivWetPaintDrawableTest, TheNextStrokeWithoutAutocleanCarriesTheWholeWetContent) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, float>> turning;
    };
    const std::vector<Case> cases{
        {"turned by the tilt", {{"dynamicsEnabled", 1}, {"dynamicsAngleStylus", KivDynamicsModeRotation}}},
        {"turned at random", {{"jitterEnabled", 1}, {"jitterAngle", 1.5f}}},
    };
    // Across the stripes and back, the pen's tilt going round.
    std::vector<KivStrokeRecording::Event> across, back;
    for (int i = 0; i < 12; ++i) {
        const double turn = 0.5 * i;
        across.push_back({0.016 * i, 80.0 + 10 * i, 100.0 + 3 * i, 1.0, 0.6 * std::cos(turn), 0.6 * std::sin(turn)});
        back.push_back({0.016 * i, 190.0 - 10 * i, 130.0 - 2 * i, 1.0, 0.6 * std::sin(turn), 0.6 * std::cos(turn)});
    }
    const auto stripes = layerBytes(*stripedLayer(), kStriped);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto paint = [&](bool cleanedFirst) {
            const auto stamp = KivSquareStamp::stamp();
            stamp->properties()->setFloat(24, QStringLiteral("diameter"));
            stamp->properties()->setFloat(0.8f, QStringLiteral("hardness"));
            const auto brush = TestBrush::brushWithStamp(stamp);
            const auto drawable = wetDrawableOn(stripedLayer(), false, true);
            drawable->setSmudgeOnly(true);
            drawable->setWetness(0.5f);
            drawable->setBrushAutoclean(cleanedFirst);
            const auto replayStroke = [&](const std::vector<KivStrokeRecording::Event>& events) {
                KivPaintStroke::resetCache();
                KivStrokeReplay replay(brush, 1, 2);
                replay.replayStroke(events, [&](KivStrokeReplay::Dabs& made) {
                    drawable->drawStrokeArray(made, false, true, false);
                });
                drawable->setFirstStroke(true);
            };
            replayStroke(across);
            drawable->setBrushAutoclean(false);
            for (const auto& [key, value] : c.turning) brush->set(key, value);
            replayStroke(back);
            std::pair painted{drawnBytes(*drawable, kStriped), pixelsOf(*drawable->wetContentStorage())};
            stamp->cleanup();
            return painted;
        };
        const auto cleaned = paint(true), carried = paint(false);
        EXPECT_NE(carried.first, stripes);
        EXPECT_EQ(cleaned.first, carried.first);
        EXPECT_EQ(cleaned.second, carried.second);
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
    for (const auto& tile : layer->contentBuffer()->bufferInLevel(1)->allStorages()) ASSERT_TRUE(tile->keepInRAM());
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

// On a software renderer with the dabs on the CPU, the layer's tiles are
// copied into the drawable by the CPU (those held in a texture read back once,
// straight into the copy) and the copies stay in RAM, where the dabs are laid
// without reading a tile back first; bit for bit what the copy program makes
// of them for the dabs drawn by programs.
TEST_F(KivWetPaintDrawableTest, OnTheCPUTheLayerIsCopiedIntoRAMAsTheProgramCopiesIt) {
    if (!KivGPUContext::rendersOnTheCPU()) GTEST_SKIP() << "the renderer is not a software one";
    const auto layer = stripedLayer();
    for (const bool layerInRAM : {true, false}) {
        const auto copied = [&](bool onTheCPU) {
            for (const auto& tile : layer->contentBuffer()->bufferInLevel(1)->allStorages()) {
                if (layerInRAM) {
                    EXPECT_TRUE(tile->keepInRAM());
                } else {
                    tile->moveToVRAM();
                    EXPECT_NE(tile->framebuffer(), KivStorage2::kNoGLName);
                    EXPECT_EQ(tile->data8(), nullptr);
                }
            }
            const auto drawable = wetDrawableOn(layer, false, onTheCPU);
            EXPECT_EQ(drawable->keepsContentCopyInRAM(), onTheCPU);
            if (onTheCPU) {
                for (const auto& tile : drawable->contentBuffer()->bufferInLevel(1)->allStorages())
                    EXPECT_EQ(tile->framebuffer(), KivStorage2::kNoGLName);
            }
            const auto copy = drawable->contentBuffer()->bufferInLevel(1)->getRAMStorageWithRect(kStriped);
            auto bytes = pixelsOf(*copy);
            copy->cleanup();
            layer->deleteDrawable();
            return bytes;
        };
        const auto byTheProgram = copied(false);
        EXPECT_TRUE(copied(true) == byTheProgram) << "layer in RAM " << layerInRAM;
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
