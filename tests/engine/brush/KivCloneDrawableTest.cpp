#include "BlendModeReference.h"
#include "KernelTestSupport.h"

#include "engine/brush/KivCloneDrawable.h"
#include "engine/brush/KivHealDrawable.h"
#include "engine/document/KivSelectable.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivRequests.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivStorageManager.h"
#include "foundation/MVDocumentError.h"
#include "platform/Error.h"
#include "platform/NotificationCenter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>

namespace {

constexpr int kWidth = 1024, kHeight = 600;

// The source picture: smooth ramps in every channel, more transparent towards the bottom right.
Straight sourceAt(int x, int y) {
    const double alpha = x > 700 && y > 400 ? 0.5 : 1.0;
    return {(x % 256) / 255.0, (y % 200) / 255.0, ((x + 2 * y) % 256) / 255.0, alpha};
}

class KivCloneDrawableTest : public KernelTest {
protected:
    // With dabsOnTheCPU set, the drawable lays its dabs and runs the passes after
    // them with the CPU loops (true) or the GL programs (false).
    template <class T>
    std::shared_ptr<T> cloneDrawableOn(const std::shared_ptr<KivLayer3>& layer) {
        layer->addDrawableWithMode(8, KivDrawable3::drawableClass<T>());
        const auto made = std::dynamic_pointer_cast<T>(layer->drawable());
        if (made) made->setDabsOnTheCPU(dabsOnTheCPU);
        return made;
    }

    std::optional<bool> dabsOnTheCPU;

    // The picture over the whole document in RAM, as the clone tool snapshots it; the caller cleans it up.
    static std::shared_ptr<KivStorage2> documentPicture(const std::function<Straight(int, int)>& picture) {
        std::vector<Straight> pixels;
        pixels.reserve(std::size_t(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) pixels.push_back(picture(x, y));
        return storageWithPixels(kWidth, kHeight, KivPixelFormat::RGBA8, toBytes(pixels), false);
    }

    // Writes the picture into the aux drawable at the document's origin and moves it by the displacement.
    void loadSource(KivStrokeDrawable& drawable, const std::function<Straight(int, int)>& picture, CGPoint displacement) {
        const auto source = documentPicture(picture);
        const auto& aux = drawable.auxDrawable();
        ASSERT_TRUE(aux);
        aux->setOrigin(CGPointMake(0, 0));
        aux->contentBuffer()->bufferInLevel(1)->applyRAMStorage(*source, CGRectMake(0, 0, kWidth, kHeight));
        aux->setOrigin(displacement);
        if (const auto node = aux->contentNode()) node->dirtyAll();
        source->cleanup();
    }

    std::shared_ptr<KivLayer3> filledLayer(const Color& colour) {
        const auto layer = attachedLayer();
        fillWithColor(*layer->contentBuffer()->bufferInLevel(1), colour);
        layer->changed();
        return layer;
    }

    // The source moved by the displacement (to the nearest whole pixel), cut out
    // by the dab (coverage times flow) and laid over the layer's pixels in the
    // mode (1 to 27): the mode's colour, mixed with the
    // source's by the layer's alpha, drawn over at the coverage; with
    // `dissolved`, drawn at full coverage wherever the pixel dissolves in.
    static std::vector<uint8_t> referenceBlend(int mode, const std::vector<uint8_t>& layer, CGRect area,
                                               const RoundDab& round, CGPoint displacement,
                                               const std::function<bool(int, int)>& dissolved = {}) {
        const auto disc = discCoverage(round.diameter);
        const int w = int(area.size.width);
        std::vector<Straight> out;
        for (int y = 0; y < int(area.size.height); ++y)
            for (int x = 0; x < w; ++x) {
                const int px = x + int(area.origin.x), py = y + int(area.origin.y);
                Straight b{};
                for (std::size_t c = 0; c < 4; ++c) b[c] = layer[std::size_t(y * w + x) * 4 + c] / 255.0;
                const int dx = px - round.x, dy = py - round.y;
                const bool inside = dx >= 0 && dy >= 0 && dx < round.diameter && dy < round.diameter;
                const double t = inside ? disc[std::size_t(dy * round.diameter + dx)] / 255.0 * round.flow : 0.0;
                const Straight top =
                    sourceAt(px - int(std::lround(displacement.x)), py - int(std::lround(displacement.y)));
                double k = top[3] * t;
                if (mode == 2) k = k > 0 && dissolved(px, py) ? 1.0 : 0.0;
                out.push_back(blendmodes::blendedOver(mode, b, top, k));
            }
        return toBytes(out);
    }

    static int countDifferent(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        int different = 0;
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) different += a[i] != b[i];
        return different;
    }

    // The document's composite over a rectangle across any of its tiles (of one side).
    std::vector<uint8_t> shownBytes(CGRect rect) {
        image->updateGraphIfNecessary();
        auto& processor = KivProcessingManager::sharedInstance().graphProcessor();
        std::map<std::pair<int, int>, std::vector<uint8_t>> tiles;
        int side = 0;
        const auto tileAt = [&](int column, int row) -> const std::vector<uint8_t>& {
            auto& pixels = tiles[{column, row}];
            if (pixels.empty())
                if (const auto tile = processor.getCleanStorageWithNode(image->displayNode(), CGPointMake(column, row), 1)) {
                    pixels = pixelsOf(*tile);
                    side = tile->width();
                    KivGraphProcessor::auxUnlockOperationStorage(tile);
                }
            return pixels;
        };
        if (tileAt(0, 0).empty() || side == 0) return {};
        std::vector<uint8_t> part;
        for (int y = int(rect.origin.y); y < int(CGRectGetMaxY(rect)); ++y)
            for (int x = int(rect.origin.x); x < int(CGRectGetMaxX(rect)); ++x) {
                const auto& pixels = tileAt(x / side, y / side);
                const std::size_t i = std::size_t(((y % side) * side + x % side) * 4);
                if (pixels.size() < i + 4) return {};
                part.insert(part.end(), pixels.begin() + std::ptrdiff_t(i), pixels.begin() + std::ptrdiff_t(i) + 4);
            }
        return part;
    }

    // The largest difference of a channel between two premultiplied pictures.
    static int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        const auto x = premultiplied(a), y = premultiplied(b);
        int largest = 0;
        for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) largest = std::max(largest, std::abs(x[i] - y[i]));
        return largest;
    }
};

// The drawable's paths: its dabs and the passes after them on the CPU or through the programs.
class KivClonePathTest : public KivCloneDrawableTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        KivCloneDrawableTest::SetUp();
        dabsOnTheCPU = GetParam();
    }
};

std::string pathName(bool onTheCPU) { return onTheCPU ? "CPULoops" : "Programs"; }

// One dab and the picture around it: inside one tile of the document and of the
// moved source, across the corner where four of each meet, and with the source
// moved by parts of a pixel.
struct CloneCase {
    const char* name;
    RoundDab round;
    CGRect area;
    CGPoint displacement;
};

class KivCloneStrokeTest : public KivCloneDrawableTest,
                           public ::testing::WithParamInterface<std::tuple<bool, bool, CloneCase>> {
protected:
    void SetUp() override {
        KivCloneDrawableTest::SetUp();
        dabsOnTheCPU = std::get<1>(GetParam());
    }
};

// A dab copies the displaced source over the layer as the CPU reference does,
// within two levels on either path, shown and committed; the commit is one
// undo step, clears the coverage and keeps the source.
TEST_P(KivCloneStrokeTest, ADabCopiesTheDisplacedSourceOverTheLayer) {
    const auto layer = filledLayer(Color::colorWithRed(0.2, 0.5, 0.7, 1.0));
    const auto drawable = cloneDrawableOn<KivCloneDrawable>(layer);
    ASSERT_TRUE(drawable);
    ASSERT_TRUE(drawable->auxDrawable());
    drawable->setFramebufferReads(std::get<0>(GetParam()));
    const CGPoint displacement = std::get<2>(GetParam()).displacement;
    loadSource(*drawable, sourceAt, displacement);

    const CGRect area = std::get<2>(GetParam()).area;
    const RoundDab round = std::get<2>(GetParam()).round;
    const auto before = layerBytes(*layer, area);
    drawable->drawStrokeArray(dabs({round}), false, true, false);
    const auto expected = referenceBlend(1, before, area, round, displacement);
    const auto shown = shownBytes(area);
    EXPECT_TRUE(picturesNear(shown, expected, area, 2));
    RecordProperty("largest_difference_shown", largestDifference(shown, expected));

    layer->setBlitReason(QStringLiteral("Clone"));
    drawable->blit();
    const auto committed = layerBytes(*layer, area);
    EXPECT_TRUE(picturesNear(committed, expected, area, 2));
    RecordProperty("largest_difference_committed", largestDifference(committed, expected));
    ASSERT_EQ(image->undoManager()->undoCount(), 1u);
    EXPECT_EQ(undoTitle(*image->undoManager()), QStringLiteral("Clone"));
    EXPECT_EQ(drawnBytes(*drawable, area), std::vector<uint8_t>(area.size.width * area.size.height * 4, 0));
    // The source is still there for the next stroke.
    const auto source = bytesInRect(*drawable->auxDrawable()->contentBuffer()->bufferInLevel(1),
                                    CGRectOffset(area, displacement.x, displacement.y));
    EXPECT_NE(source, std::vector<uint8_t>(source.size(), 0));

    image->undoManager()->undo();
    EXPECT_EQ(layerBytes(*layer, area), before);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, KivCloneStrokeTest,
    ::testing::Combine(::testing::Bool(), ::testing::Bool(),
                       ::testing::Values(CloneCase{"InsideATile", {250, 100, 56, 0.8}, CGRectMake(240, 90, 80, 80),
                                                   CGPointMake(150, -40)},
                                         CloneCase{"AcrossTileCorners", {490, 485, 48, 1.0},
                                                   CGRectMake(480, 475, 70, 70), CGPointMake(150, -40)},
                                         CloneCase{"MovedByPartsOfAPixel", {490, 485, 48, 1.0},
                                                   CGRectMake(480, 475, 70, 70), CGPointMake(150.3, -40.7)})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param) ? "ReadingFramebuffer" : "ThroughCopies") +
               pathName(std::get<1>(info.param)) + std::get<2>(info.param).name;
    });

// Cloning across the selection's edge on an unlocked layer leaves every pixel
// outside the selection exactly as it was.
TEST_P(KivClonePathTest, OutsideTheSelectionTheLayerKeepsItsPixelsExactly) {
    const auto layer = stripedLayer();
    const CGRect area = CGRectMake(60, 60, 120, 120);
    const auto before = layerBytes(*layer, area);
    image->selectable()->selectRectangle(CGRectMake(60, 60, 50, 120));
    const auto drawable = cloneDrawableOn<KivCloneDrawable>(layer);
    loadSource(*drawable, sourceAt, CGPointMake(-300, -200));
    drawable->drawStrokeArray(dabs({{70, 80, 64, 1.0}}), false, true, false);
    drawable->blit();

    const auto after = layerBytes(*layer, area);
    int outsideChanged = 0, insideChanged = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x)
            for (std::size_t c = 0; c < 4; ++c) {
                const std::size_t i = std::size_t(y * 120 + x) * 4 + c;
                (x < 50 ? insideChanged : outsideChanged) += after[i] != before[i];
            }
    EXPECT_EQ(outsideChanged, 0);
    EXPECT_GT(insideChanged, 0);
}

// On a transparency-locked layer the copied pixels change colours only where the layer has some.
TEST_P(KivClonePathTest, ALockedLayerKeepsItsTransparentPixels) {
    const auto layer = stripedLayer();
    layer->properties()->setBool(true, QStringLiteral("lockTransparency"));
    const CGRect area = CGRectMake(60, 60, 120, 120);
    const auto before = layerBytes(*layer, area);
    const auto drawable = cloneDrawableOn<KivCloneDrawable>(layer);
    loadSource(*drawable, sourceAt, CGPointMake(-300, -200));
    drawable->drawStrokeArray(dabs({{70, 70, 64, 1.0}}), false, true, false);
    drawable->blit();

    expectTransparentPixelsKept(before, layerBytes(*layer, area));
}

// Reloading the source at another displacement, as the heal does after each
// commit, has only the composite tiles the stroke covers remade: none while
// the stroke is clear, and those it covers then show the source at its new
// place.
TEST_P(KivClonePathTest, AReloadedSourceRemakesOnlyTheTilesTheStrokeCovers) {
    const auto layer = filledLayer(Color::colorWithRed(0.2, 0.5, 0.7, 1.0));
    const auto drawable = cloneDrawableOn<KivCloneDrawable>(layer);
    ASSERT_TRUE(drawable);
    loadSource(*drawable, sourceAt, CGPointMake(150, -40));
    (void)remadeDisplayTiles();
    const auto source = documentPicture(sourceAt);
    const std::shared_ptr<void> cleanup(nullptr, [&](void*) { source->cleanup(); });

    drawable->loadSource(*source, CGPointMake(-77, 33));
    EXPECT_EQ(remadeDisplayTiles(), (std::set<std::pair<int, int>>{}));

    // A dab inside the first tile, then the source moved under it.
    const RoundDab round{250, 100, 56, 0.8};
    const CGRect area = CGRectMake(240, 90, 80, 80);
    const auto before = layerBytes(*layer, area);
    drawable->drawStrokeArray(dabs({round}), false, true, false);
    (void)remadeDisplayTiles();
    const CGPoint moved = CGPointMake(12, 9);
    drawable->loadSource(*source, moved);
    EXPECT_EQ(remadeDisplayTiles(), (std::set<std::pair<int, int>>{{0, 0}}));
    const auto expected = referenceBlend(1, before, area, round, moved);
    EXPECT_TRUE(picturesNear(shownBytes(area), expected, area, 2));
}

INSTANTIATE_TEST_SUITE_P(Paths, KivClonePathTest, ::testing::Bool(),
                         [](const auto& info) { return pathName(info.param); });

// --- Blend modes ----------------------------------------------------------------------------------

// The clone's merge in one blend mode, on one path.
class KivCloneBlendModeTest : public KivCloneDrawableTest, public ::testing::WithParamInterface<std::tuple<int, bool>> {
protected:
    void SetUp() override {
        KivCloneDrawableTest::SetUp();
        dabsOnTheCPU = std::get<1>(GetParam());
    }

    std::shared_ptr<KivLayer3> blendLayer() {
        return attachedLayerWithPicture(CGRectMake(0, 0, kWidth, kHeight), blendmodes::layerAt);
    }

    struct Sample {
        std::shared_ptr<KivLayer3> layer;
        std::shared_ptr<KivCloneDrawable> drawable;
        std::vector<uint8_t> before, shown;
    };
    // One dab in the mode, shown over the area: on the CPU path without a GL draw.
    template <class T>
    Sample sample(int mode, const RoundDab& round = kDab, CGRect area = kArea) {
        Sample made{blendLayer(), nullptr, {}, {}};
        made.drawable = cloneDrawableOn<T>(made.layer);
        if (!made.drawable) return made;
        made.drawable->setCloneBlendMode(mode);
        loadSource(*made.drawable, sourceAt, kDisplacement);
        made.before = layerBytes(*made.layer, area);
        (void)shownBytes(area);
        const auto drawsBefore = KivGPUContext::sharedContext()->draws();
        made.drawable->drawStrokeArray(dabs({round}), false, true, false);
        made.shown = shownBytes(area);
        const auto draws = KivGPUContext::sharedContext()->draws() - drawsBefore;
        RecordProperty("gl_draws", int(draws));
        if (*dabsOnTheCPU) {
            EXPECT_EQ(draws, 0u);
        }
        return made;
    }

    // A picture merged in Dissolve against the reference: each pixel either left
    // as it was or drawn at full coverage (within two levels of premultiplied
    // colour), about as many drawn as the coverage says (within 5 %).
    static void expectDissolved(const std::vector<uint8_t>& merged, const std::vector<uint8_t>& before, CGRect area,
                                const RoundDab& round) {
        const auto kept = referenceBlend(2, before, area, round, kDisplacement, [](int, int) { return false; });
        const auto drawn = referenceBlend(2, before, area, round, kDisplacement, [](int, int) { return true; });
        const auto disc = discCoverage(round.diameter);
        std::vector<double> coverage;
        for (int y = int(area.origin.y); y < int(CGRectGetMaxY(area)); ++y)
            for (int x = int(area.origin.x); x < int(CGRectGetMaxX(area)); ++x) {
                const int dx = x - round.x, dy = y - round.y;
                const bool inside = dx >= 0 && dy >= 0 && dx < round.diameter && dy < round.diameter;
                coverage.push_back(inside ? disc[std::size_t(dy * round.diameter + dx)] / 255.0 * round.flow *
                                                sourceAt(x - int(kDisplacement.x), y - int(kDisplacement.y))[3]
                                          : 0.0);
            }
        const auto [neither, drawnCount, expected] = blendmodes::dissolvedAgainst(
            merged, kept, drawn, coverage,
            [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) { return largestDifference(a, b) <= 2; });
        EXPECT_EQ(neither, 0);
        EXPECT_NEAR(drawnCount, expected, 0.05 * expected);
    }

    static constexpr RoundDab kDab{70, 70, 56, 0.9};
    static constexpr CGRect kArea = CGRect{CGPoint{60, 60}, CGSize{80, 80}};
    static constexpr CGPoint kDisplacement = CGPoint{-37, 21};
};

// Every mode the tool offers besides Normal lays the source over the layer as
// the reference does, within two levels of premultiplied colour on either
// path, shown and committed; on the CPU path a sample makes no GL draw.
TEST_P(KivCloneBlendModeTest, ASampleBlendsAsTheReference) {
    const int mode = std::get<0>(GetParam());
    const auto [layer, drawable, before, shown] = sample<KivCloneDrawable>(mode);
    ASSERT_TRUE(drawable);

    layer->setBlitReason(QStringLiteral("Clone"));
    drawable->blit();
    const auto committed = layerBytes(*layer, kArea);
    EXPECT_EQ(shown, committed);
    EXPECT_GT(countDifferent(committed, before), 1000);

    if (mode == 2) {
        expectDissolved(committed, before, kArea, kDab);
        return;
    }
    const auto expected = referenceBlend(mode, before, kArea, kDab, kDisplacement);
    EXPECT_TRUE(picturesNear(shown, expected, kArea, 2));
    RecordProperty("largest_difference", largestDifference(committed, expected));
}

INSTANTIATE_TEST_SUITE_P(Modes, KivCloneBlendModeTest, ::testing::Combine(::testing::Range(2, 28), ::testing::Bool()),
                         [](const auto& info) {
                             return blendmodes::modeName(std::get<0>(info.param)) + pathName(std::get<1>(info.param));
                         });

// On the CPU path a sample moves the layer's tile under it, held in a texture,
// into RAM for good: a later dab over the tile merges over those pixels, not
// over rows read back from the texture, and still lays the source as the
// reference does, in Normal and in the modes merged through a scratch.
class KivCloneLayerInRAMTest : public KivCloneBlendModeTest {};

TEST_P(KivCloneLayerInRAMTest, ALaterDabOverTheTileMergesOverItsPixelsInRAM) {
    const int mode = std::get<0>(GetParam());
    const auto layer = blendLayer();
    const auto drawable = cloneDrawableOn<KivCloneDrawable>(layer);
    ASSERT_TRUE(drawable);
    drawable->setCloneBlendMode(mode);
    loadSource(*drawable, sourceAt, kDisplacement);
    const auto before = layerBytes(*layer, kArea);
    (void)shownBytes(kArea);
    const auto tiles = layer->contentBuffer()->bufferInLevel(1)->storagesInRect(kArea);
    ASSERT_EQ(tiles.size(), 1u);
    ASSERT_FALSE(tiles[0]->data8());
    // A first dab in the same tile, clear of the area.
    drawable->drawStrokeArray(dabs({RoundDab{230, 70, 56, 0.9}}), false, true, false);
    (void)shownBytes(kArea);
    EXPECT_TRUE(tiles[0]->data8());
    drawable->drawStrokeArray(dabs({kDab}), false, true, false);
    const auto shown = shownBytes(kArea);
    const auto expected = referenceBlend(mode, before, kArea, kDab, kDisplacement);
    EXPECT_TRUE(picturesNear(shown, expected, kArea, 2));
    RecordProperty("largest_difference", largestDifference(shown, expected));
}

INSTANTIATE_TEST_SUITE_P(Modes, KivCloneLayerInRAMTest,
                         ::testing::Combine(::testing::Values(1, 4, 24), ::testing::Values(true)),
                         [](const auto& info) {
                             const int mode = std::get<0>(info.param);
                             return mode == 1 ? std::string("Normal") : blendmodes::modeName(mode);
                         });

// Dissolve over the document's bottom row of tiles, which its content covers
// in part: the grain follows the stroke tile's texture coordinates there as
// over a whole tile, so on the CPU path a sample draws nothing and, on either
// path, lays the source as the reference does, shown and (the clone)
// committed. The heal brush's samples merge as the clone's.
class KivCloneDissolveEdgeTest : public KivCloneBlendModeTest {};

TEST_P(KivCloneDissolveEdgeTest, ASampleOverAPartlyCoveredTileDissolvesAsTheReference) {
    // The dab and the area lie in the tile of rows 512 to 600.
    const RoundDab round{300, 536, 56, 0.9};
    const CGRect area = CGRectMake(290, 526, 80, 74);
    {
        SCOPED_TRACE("clone");
        const auto [layer, drawable, before, shown] = sample<KivCloneDrawable>(2, round, area);
        ASSERT_TRUE(drawable);
        ASSERT_EQ(layer->contentBuffer()->bufferInLevel(1)->storageAtPoint(CGPointMake(300, 536))->textureCoords(),
                  CGRectMake(0, 0, 1, 88.0 / 512));
        expectDissolved(shown, before, area, round);
        layer->setBlitReason(QStringLiteral("Clone"));
        drawable->blit();
        const auto committed = layerBytes(*layer, area);
        EXPECT_EQ(shown, committed);
        image->rootLayers()->detachMerger(layer);
    }
    SCOPED_TRACE("heal");
    const auto [layer, drawable, before, shown] = sample<KivHealDrawable>(2, round, area);
    ASSERT_TRUE(drawable);
    expectDissolved(shown, before, area, round);
}

INSTANTIATE_TEST_SUITE_P(Paths, KivCloneDissolveEdgeTest, ::testing::Combine(::testing::Values(2), ::testing::Bool()),
                         [](const auto& info) { return pathName(std::get<1>(info.param)); });

// The heal brush's samples merge as the clone's do (it heals only at the commit).
class KivHealBlendModeTest : public KivCloneBlendModeTest {};

TEST_P(KivHealBlendModeTest, ASampleBlendsAsTheReference) {
    const int mode = std::get<0>(GetParam());
    const auto [layer, drawable, before, shown] = sample<KivHealDrawable>(mode);
    ASSERT_TRUE(drawable);
    EXPECT_TRUE(picturesNear(shown, referenceBlend(mode, before, kArea, kDab, kDisplacement), kArea, 2));
}

INSTANTIATE_TEST_SUITE_P(Modes, KivHealBlendModeTest, ::testing::Combine(::testing::Values(4, 16, 24), ::testing::Bool()),
                         [](const auto& info) {
                             return blendmodes::modeName(std::get<0>(info.param)) + pathName(std::get<1>(info.param));
                         });


// A clone or heal stroke over tiles the document's content covers in part:
// those of the half- and eighth-size levels, as the window shows a document
// fitted to it, and the bottom row's at full size. Laid over several calls,
// each pulling the level as the canvas does, on the CPU path a call draws
// nothing: the source moved under the stroke, its mask and the merge in the
// mode all run on the loops, where the programs draw them each call. The level
// shows what the programs show, within two levels of premultiplied colour.
TEST_F(KivCloneDrawableTest, AStrokeOverPartlyCoveredTilesDrawsNothingOnTheCPU) {
    const auto drawToLevel = [&](KivStrokeDrawable& drawable, const std::vector<RoundDab>& round, int level) {
        const auto before = KivGPUContext::sharedContext()->draws();
        if (!round.empty()) drawable.drawStrokeArray(dabs(round), false, true, false);
        image->updateGraphIfNecessary();
        image->cleanDisplayBufferInLevel(level);
        return KivGPUContext::sharedContext()->draws() - before;
    };
    // The stroke starts `top` rows down; the area holds it, in whole pixels of the level.
    struct Case {
        bool heals;
        int mode, level, top;
    };
    for (const Case& each : {Case{false, 1, 2, 250}, Case{false, 4, 2, 250}, Case{true, 16, 2, 250},
                             Case{false, 24, 4, 250}, Case{false, 4, 1, 520}, Case{true, 24, 1, 520}}) {
        std::vector<RoundDab> stroke;
        for (int i = 0; i < 12; ++i) stroke.push_back({40 + 6 * i, each.top + 3 * i, 24, 0.9});
        const CGRect area = CGRectMake(32, each.top - 10, 112, 72);
        const std::string name = std::string(each.heals ? "heal" : "clone") + std::to_string(each.mode) + "_level" +
                                 std::to_string(each.level);
        const double scale = std::pow(2.0, each.level - 1);
        const CGRect scaled = CGRectMake(0, 0, area.size.width / scale, area.size.height / scale);
        std::vector<uint8_t> shown[2];
        for (const bool onTheCPU : {false, true}) {
            SCOPED_TRACE(name + (onTheCPU ? ", CPU loops" : ", programs"));
            dabsOnTheCPU = onTheCPU;
            const auto layer = attachedLayerWithPicture(CGRectMake(0, 0, kWidth, kHeight), blendmodes::layerAt);
            const std::shared_ptr<KivCloneDrawable> drawable =
                each.heals ? cloneDrawableOn<KivHealDrawable>(layer) : cloneDrawableOn<KivCloneDrawable>(layer);
            ASSERT_TRUE(drawable);
            drawable->setCloneBlendMode(each.mode);
            loadSource(*drawable, sourceAt, CGPointMake(-37, 21));
            (void)drawToLevel(*drawable, {}, each.level);
            const auto untouched = bytesInRect(*image->getGLBufferForLevel(each.level), area);
            for (std::size_t first = 0; first < stroke.size(); first += 3) {
                const auto draws = drawToLevel(
                    *drawable, {stroke.begin() + std::ptrdiff_t(first), stroke.begin() + std::ptrdiff_t(first + 3)},
                    each.level);
                if (first == 0) RecordProperty((name + (onTheCPU ? "_cpu" : "_gl") + "_draws").c_str(), int(draws));
                if (onTheCPU)
                    EXPECT_EQ(draws, 0u);
                else
                    EXPECT_GT(draws, 1u) << "the programs draw the clone's passes";
            }
            shown[onTheCPU] = bytesInRect(*image->getGLBufferForLevel(each.level), area);
            EXPECT_GT(countDifferent(untouched, shown[onTheCPU]), int(shown[onTheCPU].size() / 4))
                << "the level shows the stroke";
            image->rootLayers()->detachMerger(layer);
        }
        EXPECT_TRUE(picturesNear(shown[1], shown[0], scaled, 2)) << "the loops show what the programs show";
        RecordProperty((name + "_largest_difference").c_str(), largestDifference(shown[1], shown[0]));
    }
}

// The same stroke in Dissolve, shown at half size, where every tile of the
// level is covered in part: on the CPU path a call draws nothing, and its
// grain (drawn or not, pixel by pixel, on noise of its own) changes about as
// many of the level's pixels as the programs' does, within 10 %.
TEST_F(KivCloneDrawableTest, ADissolveStrokeShownAtHalfSizeDrawsNothingOnTheCPU) {
    std::vector<RoundDab> stroke;
    for (int i = 0; i < 12; ++i) stroke.push_back({40 + 6 * i, 250 + 3 * i, 24, 0.9});
    const CGRect area = CGRectMake(32, 240, 112, 72);
    int changed[2] = {0, 0};
    for (const bool onTheCPU : {false, true}) {
        SCOPED_TRACE(onTheCPU ? "CPU loops" : "programs");
        dabsOnTheCPU = onTheCPU;
        const auto layer = attachedLayerWithPicture(CGRectMake(0, 0, kWidth, kHeight), blendmodes::layerAt);
        const auto drawable = cloneDrawableOn<KivCloneDrawable>(layer);
        ASSERT_TRUE(drawable);
        drawable->setCloneBlendMode(2);
        loadSource(*drawable, sourceAt, CGPointMake(-37, 21));
        image->updateGraphIfNecessary();
        image->cleanDisplayBufferInLevel(2);
        const auto untouched = bytesInRect(*image->getGLBufferForLevel(2), area);
        for (std::size_t first = 0; first < stroke.size(); first += 3) {
            const auto before = KivGPUContext::sharedContext()->draws();
            drawable->drawStrokeArray(
                dabs({stroke.begin() + std::ptrdiff_t(first), stroke.begin() + std::ptrdiff_t(first + 3)}), false,
                true, false);
            image->updateGraphIfNecessary();
            image->cleanDisplayBufferInLevel(2);
            const auto draws = KivGPUContext::sharedContext()->draws() - before;
            if (onTheCPU)
                EXPECT_EQ(draws, 0u);
            else
                EXPECT_GT(draws, 1u) << "the programs draw the clone's passes";
        }
        const auto shown = bytesInRect(*image->getGLBufferForLevel(2), area);
        for (std::size_t i = 0; i + 3 < shown.size(); i += 4)
            changed[onTheCPU] += !std::equal(shown.begin() + std::ptrdiff_t(i), shown.begin() + std::ptrdiff_t(i + 4),
                                             untouched.begin() + std::ptrdiff_t(i));
        image->rootLayers()->detachMerger(layer);
    }
    RecordProperty("changed_by_the_programs", changed[0]);
    RecordProperty("changed_by_the_loops", changed[1]);
    EXPECT_GT(changed[0], 100);
    EXPECT_NEAR(changed[1], changed[0], 0.1 * changed[0]);
}

// --- Healing --------------------------------------------------------------------------------------

class KivHealDrawableTest : public KivCloneDrawableTest {
protected:
    void TearDown() override {
        NotificationCenter::defaultCenter()->removeObserver(this);
        KivCloneDrawableTest::TearDown();
    }

    void watchAlerts() {
        NotificationCenter::defaultCenter()->addObserver(this, KivShowAlertRequestNotification, nullptr,
                                                         [this](const Notification&) { ++alerts; });
    }

    int alerts = 0;
};

class KivHealPathTest : public KivHealDrawableTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        KivHealDrawableTest::SetUp();
        dabsOnTheCPU = GetParam();
    }
};

// Where the layer and the displaced source are each one colour, the healed
// stroke takes the layer's colour and keeps the source's alpha.
TEST_P(KivHealPathTest, HealingUniformColoursGivesTheLayersColour) {
    const Color layerColour = Color::colorWithRed(200 / 255.0, 60 / 255.0, 40 / 255.0, 1.0);
    const auto layer = filledLayer(layerColour);
    const auto drawable = cloneDrawableOn<KivHealDrawable>(layer);
    loadSource(*drawable, [](int, int) { return Straight{30 / 255.0, 120 / 255.0, 220 / 255.0, 1.0}; },
               CGPointMake(-200, 100));
    const CGRect area = CGRectMake(300, 200, 64, 64);
    drawable->drawStrokeArray(dabs({{300, 200, 64, 1.0}, {320, 210, 64, 1.0}}), false, true, false);
    drawable->blit();

    EXPECT_GT(drawable->lastIterationCount(), 0);
    EXPECT_LE(drawable->lastIterationCount(), KivHealDrawable::MaxIterations);
    EXPECT_FALSE(drawable->healStorage());
    EXPECT_FALSE(drawable->paintedAreaStorage());
    ASSERT_EQ(image->undoManager()->undoCount(), 1u);
    const auto after = layerBytes(*layer, area);
    const std::array<int, 4> wanted{200, 60, 40, 255};
    int off = 0;
    for (std::size_t i = 0; i < after.size(); ++i) off += std::abs(int(after[i]) - wanted[i % 4]) > 2;
    EXPECT_EQ(off, 0);
}

// A stroke that leaves no coverage, or whose displaced source lies wholly off
// the source's rectangle, heals nothing and is still committed.
TEST_P(KivHealPathTest, NothingToHealStillCommits) {
    const auto layer = filledLayer(Color::colorWithRed(0.5, 0.5, 0.5, 1.0));
    const auto drawable = cloneDrawableOn<KivHealDrawable>(layer);
    loadSource(*drawable, sourceAt, CGPointMake(0, 0));
    drawable->blit();
    EXPECT_EQ(drawable->lastIterationCount(), 0);
    EXPECT_EQ(image->undoManager()->undoCount(), 1u);

    drawable->auxDrawable()->setOrigin(CGPointMake(2000, 0));
    drawable->drawStrokeArray(dabs({{100, 100, 32, 1.0}}), false, true, false);
    drawable->blit();
    EXPECT_EQ(drawable->lastIterationCount(), 0);
    EXPECT_EQ(image->undoManager()->undoCount(), 2u);
}

// A heal whose working buffers would pass the storage manager's limits is
// refused with an error and an alert; the stroke is committed as cloned.
TEST_P(KivHealPathTest, AHealBeyondTheMemoryLimitsIsRefusedAndTheStrokeKept) {
    watchAlerts();
    const auto layer = filledLayer(Color::colorWithRed(0.5, 0.5, 0.5, 1.0));
    const auto drawable = cloneDrawableOn<KivHealDrawable>(layer);
    loadSource(*drawable, [](int, int) { return Straight{1, 0, 0, 1}; }, CGPointMake(0, 0));
    drawable->drawStrokeArray(dabs({{100, 100, 64, 1.0}}), false, true, false);
    KivStorageManager::sharedInstance().setMaxImagePixels(100);
    Error error;
    EXPECT_FALSE(drawable->finalizePaintedArea(&error));
    EXPECT_EQ(error.code(), MVDocumentErrorImageSizeExceedsLimit);
    EXPECT_FALSE(drawable->healStorage());

    drawable->blit();
    EXPECT_EQ(alerts, 1);
    ASSERT_EQ(image->undoManager()->undoCount(), 1u);
    EXPECT_EQ(layerBytes(*layer, CGRectMake(130, 130, 1, 1)), (std::vector<uint8_t>{255, 0, 0, 255}));
}

INSTANTIATE_TEST_SUITE_P(Paths, KivHealPathTest, ::testing::Bool(),
                         [](const auto& info) { return pathName(info.param); });

// A field filled with a value that never settles still stops after the last iteration.
TEST_F(KivHealDrawableTest, TheSolverStopsAfterItsLastIteration) {
    const int side = 12;
    auto mask = storageWithPixels(side, side, KivPixelFormat::RGBA8, std::vector<uint8_t>(side * side * 4, 255), false);
    auto field = KivStorage2::initWithSize(CGSizeMake(side, side), std::nullopt, KivPixelFormat::RGBFloat);
    field->allocRAM();
    auto* values = reinterpret_cast<float*>(field->data8());
    for (int i = 0; i < side * side * 3; ++i) values[i] = 1.0f;
    values[(5 * side + 5) * 3] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(KivHealDrawable::solveLaplace(*field, *mask), KivHealDrawable::MaxIterations);
    field->cleanup();
    mask->cleanup();
}

// The relaxation converges to the same field whether its rows are split over
// one worker or many, and its stopping point follows the field's area, so a
// strip and the same strip turned on its side take as many iterations.
TEST_F(KivHealDrawableTest, TheSolverDoesNotDependOnWorkersOrOrientation) {
    struct Run {
        int width, height, cores;
    };
    const auto solve = [this](const Run& run, std::vector<float>& out) {
        KivStorageManager::sharedInstance().setCpuCores(run.cores);
        std::vector<uint8_t> maskBytes(std::size_t(run.width * run.height * 4), 255);
        auto field = KivStorage2::initWithSize(CGSizeMake(run.width, run.height), std::nullopt, KivPixelFormat::RGBFloat);
        field->allocRAM();
        for (int y = 0; y < run.height; ++y)
            for (int x = 0; x < run.width; ++x) {
                // The long sides are fixed at different values, the rest free.
                const int along = run.width > run.height ? x : y, across = run.width > run.height ? y : x;
                const int acrossSize = std::min(run.width, run.height);
                const bool edge = across == 0 || across == acrossSize - 1;
                if (edge) maskBytes[std::size_t(y * run.width + x) * 4 + 3] = 0;
                auto* v = reinterpret_cast<float*>(field->data8() + y * field->bytesPerRow()) + x * 3;
                for (int c = 0; c < 3; ++c) v[c] = edge ? float(across == 0 ? 40 * c + along % 7 : -90) : 0.0f;
            }
        auto mask = storageWithPixels(run.width, run.height, KivPixelFormat::RGBA8, maskBytes, false);
        const int iterations = KivHealDrawable::solveLaplace(*field, *mask);
        const auto* v = reinterpret_cast<const float*>(field->data8());
        // Listed along the strip, then across it, whichever way it lies.
        const bool flat = run.width > run.height;
        out.clear();
        for (int along = 0; along < std::max(run.width, run.height); ++along)
            for (int across = 0; across < std::min(run.width, run.height); ++across) {
                const int x = flat ? along : across, y = flat ? across : along;
                for (int c = 0; c < 3; ++c) out.push_back(v[(y * run.width + x) * 3 + c]);
            }
        field->cleanup();
        mask->cleanup();
        return iterations;
    };
    std::vector<float> one, many, turned;
    const int flat = solve({240, 9, 1}, one);
    EXPECT_EQ(solve({240, 9, 5}, many), flat);
    EXPECT_EQ(many, one);
    EXPECT_NEAR(solve({9, 240, 3}, turned), flat, 1);
    EXPECT_LT(flat, KivHealDrawable::MaxIterations);
    for (std::size_t i = 0; i < one.size(); ++i) ASSERT_NEAR(turned[i], one[i], 0.05) << i;
}

}  // namespace
