#include "BlendModeReference.h"
#include "DrawableTestSupport.h"

#include "engine/brush/KivDodgeBurnDrawable.h"
#include "engine/brush/KivEraserDrawable.h"
#include "engine/brush/KivPaintDrawable.h"
#include "engine/brush/KivSpongeDrawable.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivBrushBlendModeOperation.h"
#include "engine/graph/KivBrushDissolveOperation.h"
#include "engine/graph/KivDrawFinalizeDoubleBrushOperation.h"
#include "engine/graph/KivDrawFinalizeOperation.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivGPUContext.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>

namespace {

class KivPaintDrawableTest : public DrawableTest {
protected:
    void TearDown() override {
        if (pattern_) pattern_->cleanup();
        DrawableTest::TearDown();
    }

    template <class Kind>
    std::shared_ptr<Kind> paintDrawableOn(const std::shared_ptr<KivLayer3>& layer) {
        layer->addDrawableWithMode(5, KivDrawable3::drawableClass<Kind>());
        const auto drawable = std::dynamic_pointer_cast<Kind>(layer->drawable());
        EXPECT_TRUE(drawable);
        if (drawable) {
            drawable->setPaintBlendMode(1);
            drawable->setDabsOnTheCPU(onTheCPU_);
        }
        return drawable;
    }

    // Where the dabs are laid and the stroke finalized; the device's choice when unset.
    std::optional<bool> onTheCPU_;

    // A pattern whose value depends on the column only: document column x
    // reads `period[x mod 4]` (the pattern repeats one pixel in from its edges).
    std::shared_ptr<KivStorage2> columnPattern(const std::array<uint8_t, 4>& period) {
        const std::array<uint8_t, 6> columns{period[3], period[0], period[1], period[2], period[3], period[0]};
        std::vector<uint8_t> pixels;
        for (int y = 0; y < 6; ++y) pixels.insert(pixels.end(), columns.begin(), columns.end());
        pattern_ = storageWithPixels(6, 6, KivPixelFormat::OneComponent8, pixels, true);
        return pattern_;
    }

    // The area's pixels, each a function of its column, of one colour.
    static std::vector<Straight> byColumn(CGRect area, const std::array<double, 3>& colour,
                                          const std::function<double(int)>& alpha) {
        std::vector<Straight> pixels;
        pixels.reserve(std::size_t(area.size.width) * std::size_t(area.size.height));
        for (int y = 0; y < int(area.size.height); ++y)
            for (int x = int(area.origin.x); x < int(CGRectGetMaxX(area)); ++x)
                pixels.push_back(Straight{colour[0], colour[1], colour[2], alpha(x)});
        return pixels;
    }

private:
    std::shared_ptr<KivStorage2> pattern_;
};

// The picture tests run on both paths, the GPU programs and the CPU loops,
// against the same CPU reference. Tolerance 2 of 255 on premultiplied bytes:
// one level for the dither's random rounding of the coverage (its noise is not
// the GPU's, so bytes differ between the paths), one for the rounding of half
// floats and of the texture filter's weights.
class KivPaintDrawablePathTest : public KivPaintDrawableTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        KivPaintDrawableTest::SetUp();
        onTheCPU_ = GetParam();
    }
};

INSTANTIATE_TEST_SUITE_P(Paths, KivPaintDrawablePathTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "CPU" : "GPU"); });

const std::array<double, 3> kRed{1, 0, 0};
// Well inside a dab of 64 at (100, 100), where its tip covers fully.
const CGRect kCore = CGRectMake(120, 120, 24, 24);

TEST_P(KivPaintDrawablePathTest, APlainBrushMergesItsColouredDabsWithoutAFinalizePassOnEitherDevice) {
    for (const bool reads : {true, false}) {
        SCOPED_TRACE(reads ? "framebuffer reads" : "tile copies");
        const auto layer = attachedLayer();
        const auto drawable = paintDrawableOn<KivPaintDrawable>(layer);
        drawable->setFramebufferReads(reads);
        const std::vector<RoundDab> stroke = {{100, 100, 64, 0.7, kRed}, {130, 110, 64, 0.7, kRed}};
        drawable->drawStrokeArray(dabs(stroke), false, true, false);
        EXPECT_FALSE(drawable->hasFinalizeNode());
        EXPECT_EQ(drawable->mergeInputNode2(), drawable->processedMipmapNode()) << "the stroke itself is merged";
        EXPECT_EQ(typeid(*drawable->drawOperation()),
                  reads ? typeid(KivDrawMonoFetchOperation) : typeid(KivDrawMonoOperation));
        if (GetParam()) {
            // The merge reads the stroke with loops too: its tiles keep their pixels in RAM, with no texture.
            int painted = 0;
            for (const auto& tile : drawable->contentBuffer()->bufferInLevel(1)->allStorages()) {
                if (tile->isEmpty()) continue;
                ++painted;
                EXPECT_NE(tile->data8(), nullptr);
                EXPECT_EQ(tile->texture(), KivStorage2::kNoGLName);
            }
            EXPECT_GT(painted, 0);
        }
        drawable->blit();
        const CGRect area = CGRectMake(96, 96, 104, 76);
        EXPECT_TRUE(picturesNear(layerBytes(*layer, area), toBytes(referenceStroke(area, stroke)), area, 2));
        image->rootLayers()->detachMerger(layer);
    }
}

// A stroke laid over several calls, as the tool lays it while the pen moves,
// on an opaque white layer: what the canvas shows while painting, what the
// layer keeps once the stroke is committed and the document's composite
// afterwards all equal the stroke merged once over white, on the anti-aliased
// edges too, where each call adds to the coverage a pixel already has.
TEST_P(KivPaintDrawablePathTest, AStrokeDrawnInSeveralCallsShowsAndKeepsOneMergeOverTheLayer) {
    const std::array<double, 3> blue{16 / 255.0, 112 / 255.0, 208 / 255.0};
    const auto layer = attachedLayer(Color::whiteColor());
    const auto drawable = paintDrawableOn<KivPaintDrawable>(layer);
    std::vector<RoundDab> stroke;
    for (int i = 0; i < 12; ++i) stroke.push_back({40 + 5 * i, 40 + 2 * i, 21, 1.0, blue});
    const CGRect area = CGRectMake(36, 36, 88, 52);
    std::vector<Straight> expected;
    for (const Straight& dab : referenceStroke(area, stroke)) {
        Straight over{1, 1, 1, 1};
        for (std::size_t c = 0; c < 3; ++c) over[c] = 1 + (dab[c] - 1) * dab[3];
        expected.push_back(over);
    }
    const auto wanted = toBytes(expected);
    // The canvas shows each call's dabs before the next call comes.
    for (std::size_t first = 0; first < stroke.size(); first += 3) {
        drawable->drawStrokeArray(dabs({stroke.begin() + std::ptrdiff_t(first), stroke.begin() + std::ptrdiff_t(first + 3)}),
                                  false, true, false);
        (void)compositeBytes(area);
    }
    EXPECT_TRUE(picturesNear(compositeBytes(area), wanted, area, 2)) << "shown while painting";
    drawable->blit();
    EXPECT_TRUE(picturesNear(layerBytes(*layer, area), wanted, area, 2)) << "kept by the layer";
    const auto shown = compositeBytes(area);
    EXPECT_TRUE(picturesNear(shown, wanted, area, 2)) << "shown after the commit";
    // Drawn again from the layer alone, the composite does not change.
    layer->contentBuffer()->dirtyTilesInRect(CGRectMake(0, 0, image->size().width, image->size().height));
    EXPECT_TRUE(picturesNear(compositeBytes(area), shown, area, 0)) << "drawn again from the layer";
}

// A stroke shown zoomed out, as the window shows a document fitted to it: the
// half-size level, whose one tile the document's content covers in part (its
// top 300 rows). Laid over several calls, each pulling the level as the canvas
// does, the paint, dodge and sponge strokes' merges, the layer's pass and the
// halving of the stroke's half-float tiles run on the loops after the first
// call on the CPU path (no draw is left), and the level shows the same pixels as
// through the programs (tolerance 2 of 255 on
// premultiplied bytes: the dither's noise and half-float rounding differ); the
// paint stroke shows as the stroke merged over the layer at full size, halved
// (tolerance 3: one level more for the mean's rounding).
TEST_F(KivPaintDrawableTest, AStrokeShownZoomedOutMergesOnTheLoopsWithoutADrawAfterItsFirstCall) {
    const std::array<double, 3> blue{16 / 255.0, 112 / 255.0, 208 / 255.0};
    const Straight under{0.8, 0.5, 0.25, 1};
    std::vector<RoundDab> stroke;
    for (int i = 0; i < 12; ++i) stroke.push_back({40 + 6 * i, 250 + 3 * i, 24, 1.0, blue});
    // A rectangle of whole half-size pixels around the stroke, and that rectangle halved.
    const CGRect area = CGRectMake(36, 246, 108, 64), half = CGRectMake(18, 123, 54, 32);
    const auto levelBytes = [&] {
        image->cleanDisplayBufferInLevel(2);
        const auto tile = image->getGLBufferForLevel(2)->storageAtLocation(CGPointMake(0, 0), false);
        EXPECT_TRUE(tile && tile->textureCoords().size.height < 1) << "the content covers part of the tile";
        if (!tile) return std::vector<uint8_t>{};
        const auto all = bytesOf(*tile);
        std::vector<uint8_t> part;
        for (int y = int(half.origin.y); y < int(CGRectGetMaxY(half)); ++y)
            for (int x = int(half.origin.x); x < int(CGRectGetMaxX(half)); ++x)
                for (int c = 0; c < 4; ++c) part.push_back(all[std::size_t((y * tile->width() + x) * 4 + c)]);
        return part;
    };
    enum class Kind { Paint, Dodge, Sponge };
    for (const Kind kind : {Kind::Paint, Kind::Dodge, Kind::Sponge}) {
        std::vector<uint8_t> shown[2];
        for (const bool onTheCPU : {false, true}) {
            SCOPED_TRACE(::testing::Message() << (kind == Kind::Paint ? "paint" : kind == Kind::Dodge ? "dodge" : "sponge")
                                              << (onTheCPU ? ", CPU loops" : ", programs"));
            onTheCPU_ = onTheCPU;
            const auto layer = attachedLayer(Color::colorWithRed(under[0], under[1], under[2], 1));
            std::shared_ptr<KivStrokeDrawable> drawable;
            if (kind == Kind::Paint) drawable = paintDrawableOn<KivPaintDrawable>(layer);
            if (kind == Kind::Dodge) drawable = paintDrawableOn<KivDodgeBurnDrawable>(layer);
            if (kind == Kind::Sponge) drawable = paintDrawableOn<KivSpongeDrawable>(layer);
            (void)levelBytes();
            for (std::size_t first = 0; first < stroke.size(); first += 3) {
                const std::uint64_t before = KivGPUContext::sharedContext()->draws();
                drawable->drawStrokeArray(
                    dabs({stroke.begin() + std::ptrdiff_t(first), stroke.begin() + std::ptrdiff_t(first + 3)}), false,
                    true, false);
                (void)levelBytes();
                const std::uint64_t draws = KivGPUContext::sharedContext()->draws() - before;
                if (first == 0) continue;
                if (onTheCPU)
                    EXPECT_EQ(draws, 0u) << "the stroke's half floats are halved on the CPU too";
                else
                    EXPECT_GT(draws, 1u) << "the programs draw the merges";
            }
            shown[onTheCPU] = levelBytes();
            image->rootLayers()->detachMerger(layer);
        }
        EXPECT_TRUE(picturesNear(shown[1], shown[0], half, 2)) << "the loops show what the programs show";
        if (kind != Kind::Paint) continue;
        std::vector<Straight> full;
        for (const Straight& dab : referenceStroke(area, stroke)) {
            Straight over = under;
            for (std::size_t c = 0; c < 3; ++c) over[c] = under[c] + (dab[c] - under[c]) * dab[3];
            full.push_back(over);
        }
        std::vector<Straight> halved;
        const int width = int(area.size.width);
        for (int y = 0; y < int(half.size.height); ++y)
            for (int x = 0; x < int(half.size.width); ++x) {
                Straight mean{0, 0, 0, 1};
                for (const int at : {2 * y * width + 2 * x, 2 * y * width + 2 * x + 1, (2 * y + 1) * width + 2 * x,
                                     (2 * y + 1) * width + 2 * x + 1})
                    for (std::size_t c = 0; c < 3; ++c) mean[c] += full[std::size_t(at)][c] / 4;
                halved.push_back(mean);
            }
        EXPECT_TRUE(picturesNear(shown[1], toBytes(halved), half, 3)) << "the stroke over the layer, halved";
    }
}

TEST_F(KivPaintDrawableTest, TheStrokesBlendModeChoosesItsMerge) {
    const auto layer = attachedLayer();
    const auto drawable = paintDrawableOn<KivPaintDrawable>(layer);
    drawable->setPaintBlendMode(4);
    drawable->drawStrokeArray(dabs({{100, 100, 64, 1.0, kRed}}), false, true, false);
    EXPECT_TRUE(KivOperationClassRef::of<KivBrushBlendModeOperation<KivBlendingMultiply>>().isClassOf(
        drawable->mergeNode()->operation()));
    drawable->setPaintBlendMode(2);
    EXPECT_TRUE(KivOperationClassRef::of<KivBrushDissolveOperation>().isClassOf(drawable->mergeNode()->operation()));
    drawable->setPaintBlendMode(99);
    EXPECT_TRUE(KivOperationClassRef::of<KivBlendNormalOperation>().isClassOf(drawable->mergeNode()->operation()))
        << "a number outside the blend modes merges as normal";
}

// The paint (and pencil) stroke's merge in one blend mode, on one path.
class KivPaintBlendModeTest : public KivPaintDrawableTest,
                              public ::testing::WithParamInterface<std::tuple<int, bool>> {
protected:
    void SetUp() override {
        KivPaintDrawableTest::SetUp();
        onTheCPU_ = std::get<1>(GetParam());
    }

    std::shared_ptr<KivLayer3> blendLayer() { return attachedLayerWithPicture(kArea, blendmodes::layerAt); }

    // The stroke laid over the layer's pixels in the mode at each pixel's
    // coverage; for Dissolve, at full coverage where `drawn`, else none.
    static std::vector<uint8_t> reference(int mode, const std::vector<uint8_t>& layer, bool drawn = false,
                                          CGRect area = kArea, const RoundDab& round = kDab) {
        const auto stroke = referenceStroke(area, {round});
        std::vector<Straight> out;
        for (std::size_t i = 0; i < stroke.size(); ++i) {
            Straight b{};
            for (std::size_t c = 0; c < 4; ++c) b[c] = layer[i * 4 + c] / 255.0;
            const double k = mode == 2 ? (drawn && stroke[i][3] > 0 ? 1.0 : 0.0) : stroke[i][3];
            out.push_back(blendmodes::blendedOver(mode, b, {kColour[0], kColour[1], kColour[2], 1.0}, k));
        }
        return toBytes(out);
    }

    // A merge in Dissolve against the reference: each pixel left as it was or
    // drawn whole (within two levels of premultiplied colour), about as many
    // drawn as the coverage says (within 5 %).
    static void expectDissolved(const std::vector<uint8_t>& merged, const std::vector<uint8_t>& before,
                                CGRect area = kArea, const RoundDab& round = kDab) {
        std::vector<double> coverage;
        for (const Straight& pixel : referenceStroke(area, {round})) coverage.push_back(pixel[3]);
        const auto [neither, drawn, expected] = blendmodes::dissolvedAgainst(
            merged, reference(2, before, false, area, round), reference(2, before, true, area, round), coverage,
            [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
                const auto x = premultiplied(a), y = premultiplied(b);
                for (std::size_t c = 0; c < 4; ++c)
                    if (std::abs(int(x[c]) - int(y[c])) > 2) return false;
                return true;
            });
        EXPECT_EQ(neither, 0);
        EXPECT_NEAR(drawn, expected, 0.05 * expected);
    }

    // The sponge (100 + its mode) or dodge and burn (200 + its mode) stroke
    // over the layer's pixels: each moved towards the tool's full change by the
    // coverage the dab lays at three tenths of its flow; the alpha kept.
    static std::vector<uint8_t> tonalReference(int mode, const std::vector<uint8_t>& layer) {
        RoundDab dab = kDab;
        dab.flow *= 0.3;
        const auto stroke = referenceStroke(kArea, {dab});
        std::vector<Straight> out;
        for (std::size_t i = 0; i < stroke.size(); ++i) {
            Straight b{};
            for (std::size_t c = 0; c < 4; ++c) b[c] = layer[i * 4 + c] / 255.0;
            const Straight full =
                mode >= 200 ? blendmodes::dodgedOrBurnt(b, mode - 200) : blendmodes::sponged(b, mode - 100);
            Straight o = b;
            for (std::size_t c = 0; c < 3; ++c) o[c] = b[c] + (full[c] - b[c]) * stroke[i][3];
            out.push_back(o);
        }
        return toBytes(out);
    }

    // Colour levels on both sides of one half, so that the formulas that
    // branch on the top take each branch.
    static constexpr std::array<double, 3> kColour{204 / 255.0, 77 / 255.0, 140 / 255.0};
    static constexpr RoundDab kDab{70, 70, 56, 0.9, kColour};
    static constexpr CGRect kArea = CGRect{CGPoint{60, 60}, CGSize{80, 80}};
};

// Every mode the paint and pencil tools offer besides Normal lays the stroke
// over the layer as the reference does, within two levels of premultiplied
// colour on either path (one for the dither, one for half floats), shown and
// committed; on the CPU path a sample makes no GL draw. Dissolve draws each
// pixel whole or not at all, about as many as the coverage says.
TEST_P(KivPaintBlendModeTest, ASampleBlendsAsTheReference) {
    const int mode = std::get<0>(GetParam());
    const auto layer = blendLayer();
    const auto drawable = paintDrawableOn<KivPaintDrawable>(layer);
    ASSERT_TRUE(drawable);
    drawable->setPaintBlendMode(mode);
    const auto before = layerBytes(*layer, kArea);
    (void)compositeBytes(kArea);
    const auto drawsBefore = KivGPUContext::sharedContext()->draws();
    drawable->drawStrokeArray(dabs({kDab}), false, true, false);
    const auto shown = compositeBytes(kArea);
    const auto draws = KivGPUContext::sharedContext()->draws() - drawsBefore;
    RecordProperty("gl_draws", int(draws));
    if (*onTheCPU_) {
        EXPECT_EQ(draws, 0u);
    }
    drawable->blit();
    // The commit merges anew, with dither of its own.
    const auto committed = layerBytes(*layer, kArea);

    if (mode == 2) {
        expectDissolved(committed, before);
        return;
    }
    int largest = 0;
    const auto expected = premultiplied(reference(mode, before)), got = premultiplied(committed);
    for (std::size_t i = 0; i < expected.size() && i < got.size(); ++i)
        largest = std::max(largest, std::abs(int(expected[i]) - int(got[i])));
    RecordProperty("largest_difference", largest);
    EXPECT_TRUE(picturesNear(shown, reference(mode, before), kArea, 2)) << "shown";
    EXPECT_TRUE(picturesNear(committed, reference(mode, before), kArea, 2)) << "committed";
}

INSTANTIATE_TEST_SUITE_P(Modes, KivPaintBlendModeTest, ::testing::Combine(::testing::Range(2, 28), ::testing::Bool()),
                         [](const auto& info) {
                             return blendmodes::modeName(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "CPU" : "GPU");
                         });

// Dissolve over the document's bottom row of tiles, which its content covers
// in part, merges as over a whole tile: on the CPU path a sample makes no GL
// draw, and on either path each pixel is left as it was or drawn whole as the
// reference draws it (two levels of premultiplied colour), shown and
// committed, about as many drawn as the coverage says (within 5 %).
class KivPaintDissolveEdgeTest : public KivPaintBlendModeTest {};

TEST_P(KivPaintDissolveEdgeTest, AStrokeOverAPartlyCoveredTileDissolvesAsTheReference) {
    // The dab and the area lie in the tile of rows 512 to 600.
    const RoundDab round{300, 536, 56, 0.9, kColour};
    const CGRect area = CGRectMake(290, 526, 80, 74);
    const auto layer = attachedLayerWithPicture(area, blendmodes::layerAt);
    const auto drawable = paintDrawableOn<KivPaintDrawable>(layer);
    ASSERT_TRUE(drawable);
    drawable->setPaintBlendMode(2);
    const auto before = layerBytes(*layer, area);
    const auto shownLevel = [&] {
        image->updateGraphIfNecessary();
        image->cleanDisplayBufferInLevel(1);
        return bytesInRect(*image->getGLBufferForLevel(1), area);
    };
    (void)shownLevel();
    const auto drawsBefore = KivGPUContext::sharedContext()->draws();
    drawable->drawStrokeArray(dabs({round}), false, true, false);
    const auto shown = shownLevel();
    const auto draws = KivGPUContext::sharedContext()->draws() - drawsBefore;
    RecordProperty("gl_draws", int(draws));
    if (*onTheCPU_) {
        EXPECT_EQ(draws, 0u);
    }
    drawable->blit();
    const auto committed = layerBytes(*layer, area);
    for (const auto& [name, merged] : {std::pair{"shown", shown}, std::pair{"committed", committed}}) {
        SCOPED_TRACE(name);
        expectDissolved(merged, before, area, round);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, KivPaintDissolveEdgeTest, ::testing::Combine(::testing::Values(2), ::testing::Bool()),
                         [](const auto& info) { return std::string(std::get<1>(info.param) ? "CPU" : "GPU"); });

// Over a layer whose tile holds its pixels in a texture (a picture just drawn
// through GL), with the dabs laid on the CPU: the first merge over the tile
// moves it into RAM for good, and a later sample over it merges over its
// pixels there as the reference does, within the picture tests' two levels.
// Modes: 1 Normal, 4 Multiply, 24 Hue; 0 the eraser; 100 + the sponge's mode;
// 200 + the dodge or burn mode.
class KivPaintLayerInRAMTest : public KivPaintBlendModeTest {};

TEST_P(KivPaintLayerInRAMTest, ALaterSampleOverTheTileMergesOverItsPixelsInRAM) {
    const int mode = std::get<0>(GetParam());
    const auto layer = blendLayer();
    std::shared_ptr<KivPaintDrawable> drawable;
    if (mode == 0) {
        drawable = paintDrawableOn<KivEraserDrawable>(layer);
    } else if (mode >= 200) {
        const auto tonal = paintDrawableOn<KivDodgeBurnDrawable>(layer);
        if (tonal) tonal->setAdjustMode(mode - 200);
        drawable = tonal;
    } else if (mode >= 100) {
        const auto sponge = paintDrawableOn<KivSpongeDrawable>(layer);
        if (sponge) sponge->setSpongeMode(mode - 100);
        drawable = sponge;
    } else {
        drawable = paintDrawableOn<KivPaintDrawable>(layer);
        if (drawable) drawable->setPaintBlendMode(mode);
    }
    ASSERT_TRUE(drawable);
    const auto before = layerBytes(*layer, kArea);
    (void)compositeBytes(kArea);
    const auto tiles = layer->contentBuffer()->bufferInLevel(1)->storagesInRect(kArea);
    ASSERT_EQ(tiles.size(), 1u);
    ASSERT_FALSE(tiles[0]->data8());
    // A first sample in the same tile, clear of the area.
    drawable->drawStrokeArray(dabs({RoundDab{230, 70, 56, 0.9, kColour}}), false, true, false);
    (void)compositeBytes(kArea);
    EXPECT_TRUE(tiles[0]->data8());
    drawable->drawStrokeArray(dabs({kDab}), false, true, false);
    const auto shown = compositeBytes(kArea);
    std::vector<uint8_t> expected = mode >= 100 ? tonalReference(mode, before) : reference(mode, before);
    if (mode == 0) {
        // The eraser keeps the colour and takes the coverage off the alpha.
        const auto stroke = referenceStroke(kArea, {kDab});
        for (std::size_t i = 0; i < stroke.size(); ++i) {
            std::copy_n(before.begin() + std::ptrdiff_t(i * 4), 4, expected.begin() + std::ptrdiff_t(i * 4));
            expected[i * 4 + 3] = uint8_t(std::lround(before[i * 4 + 3] * (1 - stroke[i][3])));
        }
    }
    EXPECT_TRUE(picturesNear(shown, expected, kArea, 2));
}

INSTANTIATE_TEST_SUITE_P(Modes, KivPaintLayerInRAMTest,
                         ::testing::Combine(::testing::Values(0, 1, 4, 24, 101, 102, 202, 206),
                                            ::testing::Values(true)),
                         [](const auto& info) {
                             const int mode = std::get<0>(info.param);
                             if (mode >= 200) return "DodgeBurn" + std::to_string(mode - 200);
                             if (mode >= 100) return "Sponge" + std::to_string(mode - 100);
                             return mode == 0 ? std::string("Eraser")
                                              : mode == 1 ? std::string("Normal") : blendmodes::modeName(mode);
                         });

TEST_P(KivPaintDrawablePathTest, WetPaintReachesOnlySixTenthsWhereTheStrokeCoversFully) {
    const auto layer = attachedLayer();
    const auto drawable = paintDrawableOn<KivPaintDrawable>(layer);
    drawable->setPaintWet(true);
    drawable->drawStrokeArray(dabs({{100, 100, 64, 1.0, kRed}, {104, 100, 64, 1.0, kRed}}), false, true, false);
    EXPECT_TRUE(KivOperationClassRef::of<KivDrawFinalizeOperation>().isClassOf(drawable->finalizeNode()->operation()));
    drawable->blit();
    EXPECT_TRUE(picturesNear(layerBytes(*layer, kCore), toBytes(byColumn(kCore, kRed, [](int) { return 0.6; })),
                             kCore, 2));
}

TEST_P(KivPaintDrawablePathTest, APatternOncePerStrokeStaysOnTheDocumentWhileOnePerDabAccumulates) {
    const std::array<uint8_t, 4> period{255, 153, 51, 0};
    const auto value = [&](int x) { return period[std::size_t(x % 4)] / 255.0; };
    for (const bool eachDab : {false, true}) {
        SCOPED_TRACE(eachDab ? "each dab" : "once per stroke");
        const auto layer = attachedLayer();
        const auto drawable = paintDrawableOn<KivPaintDrawable>(layer);
        drawable->setPaintPatternEnabled(true);
        drawable->setPaintPatternEachStroke(eachDab);
        drawable->setPatternStorage(columnPattern(period));
        drawable->setPatternScale(1);
        drawable->setPatternOpacity(1);
        drawable->setPatternBlending(4);
        EXPECT_EQ(drawable->hasFinalizeNode(), !eachDab);
        // Two dabs, the second a few pixels on: the pattern does not move with them.
        auto stroke = dabs({{100, 100, 64, 1.0, kRed}, {103, 100, 64, 1.0, kRed}});
        for (const auto& dab : stroke) dab->setPatternEachStrokeOpacity(1);
        drawable->drawStrokeArray(stroke, false, true, false);
        drawable->blit();
        const auto expected = byColumn(kCore, kRed, [&](int x) {
            const double v = value(x);
            return eachDab ? 1 - (1 - v) * (1 - v) : v;
        });
        EXPECT_TRUE(picturesNear(layerBytes(*layer, kCore), toBytes(expected), kCore, 2));
        image->rootLayers()->detachMerger(layer);
    }
}

// The dabs' settings are read once a call: a pattern switched between two calls
// of one stroke takes effect at the second call's dabs, and only there.
TEST_P(KivPaintDrawablePathTest, APatternSwitchedBetweenCallsMarksOnlyTheDabsDrawnWhileItIsOn) {
    const CGRect secondCore = CGRectOffset(kCore, 100, 0);
    const std::array<uint8_t, 4> period{255, 153, 51, 0};
    const std::function<double(int)> patterned = [&](int x) { return period[std::size_t(x % 4)] / 255.0; };
    const std::function<double(int)> plain = [](int) { return 1.0; };
    for (const bool onFirst : {false, true}) {
        SCOPED_TRACE(onFirst ? "on, then off" : "off, then on");
        const auto layer = attachedLayer();
        const auto drawable = paintDrawableOn<KivPaintDrawable>(layer);
        drawable->setPaintPatternEachStroke(true);
        drawable->setPatternStorage(columnPattern(period));
        drawable->setPatternScale(1);
        drawable->setPatternOpacity(1);
        drawable->setPatternBlending(4);
        for (const int x : {100, 200}) {
            drawable->setPaintPatternEnabled((x == 100) == onFirst);
            auto stroke = dabs({{x, 100, 64, 1.0, kRed}});
            stroke.front()->setPatternEachStrokeOpacity(1);
            drawable->drawStrokeArray(stroke, false, true, false);
        }
        drawable->blit();
        EXPECT_TRUE(picturesNear(layerBytes(*layer, kCore), toBytes(byColumn(kCore, kRed, onFirst ? patterned : plain)),
                                 kCore, 2));
        EXPECT_TRUE(picturesNear(layerBytes(*layer, secondCore),
                                 toBytes(byColumn(secondCore, kRed, onFirst ? plain : patterned)), secondCore, 2));
        image->rootLayers()->detachMerger(layer);
    }
}

TEST_P(KivPaintDrawablePathTest, ASecondTipCombinesWithTheMainTipByItsBlending) {
    const auto layer = attachedLayer();
    const auto drawable = paintDrawableOn<KivPaintDrawable>(layer);
    drawable->setPaintDualBrush(true);
    drawable->setAuxStampBlending(4);
    const std::vector<RoundDab> main = {{100, 100, 64, 0.8, kRed}};
    const std::vector<RoundDab> second = {{112, 112, 40, 1.0, kRed}};
    drawable->drawStrokeArray(dabs(main), false, false, false);
    drawable->drawStrokeArray(dabs(second), true, true, false);
    EXPECT_TRUE(KivOperationClassRef::of<KivDrawFinalizeDoubleBrushOperation>().isClassOf(
        drawable->finalizeNode()->operation()));
    drawable->blit();
    const CGRect area = CGRectMake(96, 96, 72, 72);
    auto expected = referenceStroke(area, main);
    const auto tip = referenceStroke(area, second);
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i][3] *= tip[i][3];
    EXPECT_TRUE(picturesNear(layerBytes(*layer, area), toBytes(expected), area, 2));
}

TEST_P(KivPaintDrawablePathTest, TonalDabsAddThreeTenthsOfTheirFlowToTheCoverage) {
    const std::vector<RoundDab> stroke = {{100, 100, 64, 1.0, kRed}, {110, 100, 64, 0.5, kRed}};
    // What the same dabs lay at three tenths of their flow.
    std::vector<RoundDab> scaled = stroke;
    for (auto& dab : scaled) dab.flow *= 0.3;
    const CGRect area = CGRectMake(96, 96, 82, 72);
    for (const bool sponge : {true, false}) {
        SCOPED_TRACE(sponge ? "sponge" : "dodge and burn");
        const auto layer = attachedLayer();
        std::shared_ptr<KivStrokeDrawable> drawable;
        if (sponge)
            drawable = paintDrawableOn<KivSpongeDrawable>(layer);
        else
            drawable = paintDrawableOn<KivDodgeBurnDrawable>(layer);
        drawable->drawStrokeArray(dabs(stroke), false, true, false);
        EXPECT_TRUE(picturesNear(drawnBytes(*drawable, area), toBytes(referenceStroke(area, scaled)), area));
        image->rootLayers()->detachMerger(layer);
    }
}

TEST_P(KivPaintDrawablePathTest, TheEraserCutsAnUnlockedLayerAndRecoloursALockedOne) {
    const Straight blue{0, 0, 1, 1};
    const std::vector<RoundDab> stroke = {{100, 100, 64, 0.8, kRed}};
    const CGRect area = CGRectMake(96, 96, 72, 72);
    const auto coverage = referenceStroke(area, stroke);
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "locked" : "unlocked");
        const auto layer = attachedLayer(Color::colorWithRed(blue[0], blue[1], blue[2], 1));
        layer->properties()->setBool(locked, QStringLiteral("lockTransparency"));
        const auto drawable = paintDrawableOn<KivEraserDrawable>(layer);
        EXPECT_FALSE(drawable->ditheringAllowed());
        drawable->drawStrokeArray(dabs(stroke), false, true, false);
        drawable->blit();
        std::vector<Straight> expected;
        for (const Straight& dab : coverage) {
            const double k = dab[3];
            expected.push_back(locked ? Straight{k, 0, 1 - k, 1} : Straight{0, 0, 1, 1 - k});
        }
        EXPECT_TRUE(picturesNear(layerBytes(*layer, area), toBytes(expected), area, 2));
        image->rootLayers()->detachMerger(layer);
    }
}

TEST_P(KivPaintDrawablePathTest, DabColoursSurviveTheFinalizePassOnlyWithColourDynamics) {
    const std::array<double, 3> blue{0, 0, 1};
    const CGRect secondCore = CGRectOffset(kCore, 100, 0);
    for (const bool dynamics : {false, true}) {
        SCOPED_TRACE(dynamics ? "colour dynamics" : "one colour");
        const auto layer = attachedLayer();
        const auto drawable = paintDrawableOn<KivPaintDrawable>(layer);
        drawable->setPaintWet(true);
        drawable->setPaintColorsDynamics(dynamics);
        drawable->drawStrokeArray(dabs({{100, 100, 64, 1.0, kRed}, {200, 100, 64, 1.0, blue}}), false, true, false);
        drawable->blit();
        const auto wet = [](int) { return 0.6; };
        EXPECT_TRUE(picturesNear(layerBytes(*layer, kCore), toBytes(byColumn(kCore, dynamics ? kRed : blue, wet)),
                                 kCore, 2))
            << "without colour dynamics the whole stroke takes its latest dab's colour";
        EXPECT_TRUE(picturesNear(layerBytes(*layer, secondCore), toBytes(byColumn(secondCore, blue, wet)), secondCore, 2));
        image->rootLayers()->detachMerger(layer);
    }
}

}  // namespace
