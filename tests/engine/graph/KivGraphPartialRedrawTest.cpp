#include "engine/graph/KivBlendNormalOperation.h"
#include "engine/graph/KivFullBlendMultiplyOperation.h"
#include "engine/graph/KivFullBlendNormalOperation.h"
#include "engine/graph/KivFullBlendSingleInputOperation.h"
#include "engine/graph/KivGraphProcessor.h"
#include "engine/graph/KivMaskOperation.h"
#include "engine/graph/KivMipmapOperation.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivPassthroughOperation.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivStorageManager.h"
#include "tests/engine/graph/BlendReference.h"
#include "tests/engine/graph/GraphProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

// A tile dirtied in a rectangle is redrawn there only: what changed shows, and the
// rest of the tile keeps the pixels it had, whatever the layers below hold there.
namespace {

using Colour = std::array<uint8_t, 4>;
const CGRect twoTiles = CGRectMake(0, 0, 1024, 512);

class PartialRedrawTest : public GraphProcessorTest {
protected:
    // A layer over two tiles of one colour, its tiles clean.
    std::shared_ptr<KivNode3> flatLayer(const Colour& colour) {
        auto layer = gradientLayer(twoTiles);
        for (const auto& tile : layer->tiledBufferInLevel(1)->allStorages()) paint(*tile, CGRectInfinite, colour);
        return layer;
    }
    // Paints the pixels of the tile inside the document rectangle; the tile stays clean.
    static void paint(KivStorage2& tile, CGRect rect, const Colour& colour) {
        const CGRect placed = tile.untrimmedRectInDocumentSpace();
        tile.lockInRAMToWrite();
        for (int y = 0; y < tile.height(); ++y) {
            for (int x = 0; x < tile.width(); ++x) {
                if (!CGRectContainsPoint(rect, CGPointMake(placed.origin.x + x + 0.5, placed.origin.y + y + 0.5))) continue;
                std::memcpy(tile.data8() + static_cast<std::ptrdiff_t>(y) * tile.bytesPerRow() + x * 4, colour.data(), 4);
            }
        }
        tile.unlock();
        tile.setDirty(false);
    }
    static void paintLayer(const std::shared_ptr<KivNode3>& layer, CGRect rect, const Colour& colour) {
        for (const auto& tile : layer->tiledBufferInLevel(1)->allStorages()) paint(*tile, rect, colour);
    }
    // A Normal merge of `top` over `below`, with a buffer of its own over `rect` or none.
    std::shared_ptr<KivNode3> merge(const std::shared_ptr<KivNode3>& below, const std::shared_ptr<KivNode3>& top,
                                    CGRect rect) {
        auto operation = KivFullBlendNormalOperation::createOperation();
        operation->setParameter(1, KivParameterKey::merge);
        auto node = over(below, operation, rect);
        top->connectToParentNode(node);
        return node;
    }
    // A stroke's Normal merge over the layer, without a buffer of its own.
    std::shared_ptr<KivNode3> strokeMerge(const std::shared_ptr<KivNode3>& layer,
                                          const std::shared_ptr<KivNode3>& stroke, bool onTheCPU) {
        auto operation = KivBlendNormalOperation::createOperation();
        operation->setPixelLoopsOnTheCPU(onTheCPU);
        auto merged = over(layer, operation, CGRectNull);
        stroke->connectToParentNode(merged);
        return merged;
    }
    // Both tiles of the display node, made clean.
    void makeDisplay(const std::shared_ptr<KivNode3>& display) {
        for (const CGPoint location : {CGPointMake(0, 0), CGPointMake(1, 0)}) {
            KivGraphProcessor::auxUnlockOperationStorage(processor().getCleanStorageWithNode(display, location, 1));
        }
    }
    // The display's pixel at a document point.
    static std::vector<uint8_t> shown(const std::shared_ptr<KivNode3>& display, int x, int y) {
        const auto tile = display->tiledBufferInLevel(1)->storageAtLocation(CGPointMake(x / 512, y / 512));
        return pixelAt(*tile, x % 512, y % 512);
    }
    // Normal compositing of the colours from the bottom up.
    static std::vector<uint8_t> composite(std::initializer_list<Colour> colours) {
        blendref::LayerSettings settings;
        settings.merge = 1;
        blendref::RGBA result{};
        bool first = true;
        for (const Colour& colour : colours) {
            const blendref::RGBA layer = blendref::fromBytes(colour.data());
            result = first ? layer : blendref::layerComposite(layer.c, result, layer, settings);
            first = false;
        }
        const auto bytes = blendref::toBytes(result);
        return {uint8_t(bytes[0]), uint8_t(bytes[1]), uint8_t(bytes[2]), uint8_t(bytes[3])};
    }
    static ::testing::AssertionResult near(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected) {
        for (std::size_t c = 0; c < 4; ++c) {
            if (std::abs(int(actual[c]) - int(expected[c])) > 1) {
                return ::testing::AssertionFailure() << "channel " << c << ": " << int(actual[c]) << " instead of "
                                                     << int(expected[c]);
            }
        }
        return ::testing::AssertionSuccess();
    }

    // The display shows `now` inside the dirty rectangle (480, 100, 70, 30),
    // across the two tiles, and `before` around it.
    static void expectRedrawnInTheDirtyRectangleOnly(const std::shared_ptr<KivNode3>& display,
                                                     const std::vector<uint8_t>& now,
                                                     const std::vector<uint8_t>& before) {
        struct Case {
            int x, y;
            bool redrawn;
        };
        for (const Case& c : {Case{480, 100, true}, Case{511, 115, true}, Case{512, 115, true},
                              Case{549, 129, true}, Case{420, 60, false}, Case{515, 140, false},
                              Case{10, 10, false}}) {
            EXPECT_TRUE(near(shown(display, c.x, c.y), c.redrawn ? now : before)) << c.x << ", " << c.y;
        }
    }

    const Colour bottom{200, 40, 10, 255}, middle{10, 90, 250, 128}, top{255, 255, 0, 64};
    const Colour changed{0, 200, 90, 220}, unseen{90, 0, 0, 255};
};

// Where the display's tile was kept when the middle layer changed.
enum class TilePlace { GPU, RAM };

class PartialRedrawOfAStack : public PartialRedrawTest, public ::testing::WithParamInterface<TilePlace> {};

// A stack of three layers (a chain of merges without buffers under the display);
// the middle layer changes in a rectangle across both tiles, but only an asymmetric
// region of the change is declared dirty: the display shows that region and
// keeps its old pixels everywhere else.
TEST_P(PartialRedrawOfAStack, onlyTheDirtyRectangleIsRedrawn) {
    auto lower = flatLayer(bottom);
    auto inner = flatLayer(middle);
    auto upper = flatLayer(top);
    auto display = merge(merge(lower, inner, CGRectNull), upper, twoTiles);
    makeDisplay(display);
    if (GetParam() == TilePlace::RAM) {
        for (const auto& tile : display->tiledBufferInLevel(1)->allStorages()) tile->moveToRAM();
    }

    paintLayer(inner, CGRectMake(400, 40, 300, 200), changed);
    const CGRect dirty = CGRectMake(480, 100, 70, 30);
    inner->dirtyRect(dirty);
    makeDisplay(display);

    const auto now = composite({bottom, changed, top});
    const auto before = composite({bottom, middle, top});
    struct Case {
        int x, y;
        bool redrawn;
    };
    for (const Case& c : {Case{480, 100, true}, Case{511, 115, true}, Case{512, 115, true}, Case{549, 129, true},
                          Case{420, 60, false}, Case{690, 230, false}, Case{515, 140, false}, Case{515, 90, false},
                          Case{10, 10, false}, Case{1000, 500, false}}) {
        EXPECT_TRUE(near(shown(display, c.x, c.y), c.redrawn ? now : before)) << c.x << ", " << c.y;
    }
    EXPECT_TRUE(everyCountIsZero());
}

INSTANTIATE_TEST_SUITE_P(Places, PartialRedrawOfAStack, ::testing::Values(TilePlace::GPU, TilePlace::RAM),
                         [](const auto& info) { return info.param == TilePlace::GPU ? "GPU" : "RAM"; });

class PartialRedrawOfAStroke : public PartialRedrawTest, public ::testing::WithParamInterface<bool> {};

// A stroke's merge over a layer (no buffer of its own) under a display that takes
// its tiles as they are, as a document of one layer being painted has them: the
// stroke shows where it was declared dirty and nowhere else, drawn by the program
// or by the CPU loops; with the loops, the merge's scratch comes from the pool
// kept in RAM. Where the renderer runs on the CPU the display's tiles take the
// clip into their RAM pixels either way (read back from the program's scratch),
// with no texture, so that the next dab makes no GL call for them.
TEST_P(PartialRedrawOfAStroke, showsInItsDirtyRectangleOnly) {
    const bool onTheCPU = GetParam();
    auto stroke = flatLayer({0, 0, 0, 0});
    auto merged = strokeMerge(flatLayer(bottom), stroke, onTheCPU);
    auto mipmap = KivMipmapOperation::createOperation();
    mipmap->setParameter(1, KivParameterKey::level);
    auto display = over(merged, mipmap, twoTiles);
    makeDisplay(display);

    paintLayer(stroke, CGRectMake(400, 40, 300, 200), changed);
    stroke->dirtyRect(CGRectMake(480, 100, 70, 30));
    makeDisplay(display);

    const blendref::RGBA base = blendref::fromBytes(bottom.data()), laid = blendref::fromBytes(changed.data());
    const auto bytes = blendref::toBytes(blendref::strokeComposite(laid.c, base, laid, 1.0, false));
    const std::vector<uint8_t> now{uint8_t(bytes[0]), uint8_t(bytes[1]), uint8_t(bytes[2]), uint8_t(bytes[3])};
    const std::vector<uint8_t> before(bottom.begin(), bottom.end());
    struct Case {
        int x, y;
        bool redrawn;
    };
    for (const Case& c : {Case{480, 100, true}, Case{511, 115, true}, Case{512, 115, true}, Case{549, 129, true},
                          Case{420, 60, false}, Case{690, 230, false}, Case{515, 140, false}, Case{10, 10, false}}) {
        EXPECT_TRUE(near(shown(display, c.x, c.y), c.redrawn ? now : before)) << c.x << ", " << c.y;
    }
    if (onTheCPU) {
        EXPECT_GT(KivStorageManager::sharedInstance().ramAuxStoragesCount(), 0u);
    }
    if (KivGPUContext::rendersOnTheCPU()) {
        for (const auto& tile : display->tiledBufferInLevel(1)->allStorages()) {
            EXPECT_NE(tile->data8(), nullptr);
            EXPECT_EQ(tile->texture(), KivStorage2::kNoGLName);
        }
    }
    EXPECT_TRUE(everyCountIsZero());
}

INSTANTIATE_TEST_SUITE_P(Paths, PartialRedrawOfAStroke, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "CPULoops" : "GLDraw"; });

// A display tile shown clear whose RAM block still holds what it showed
// before (as a tile emptied by an undo keeps its block) takes a stroke's clip
// from the CPU loops into that block: the clip shows the stroke and the rest
// of the tile reads clear, none of the old pixels left.
TEST_F(PartialRedrawTest, aClearTileKeepingOldPixelsShowsOnlyTheClipAfterIt) {
    auto stroke = flatLayer({0, 0, 0, 0});
    auto merged = strokeMerge(flatLayer({0, 0, 0, 0}), stroke, true);
    auto mipmap = KivMipmapOperation::createOperation();
    mipmap->setParameter(1, KivParameterKey::level);
    auto display = over(merged, mipmap, twoTiles);
    makeDisplay(display);
    for (const auto& tile : display->tiledBufferInLevel(1)->allStorages()) {
        ASSERT_TRUE(tile->keepInRAM());
        tile->setPlainColor(std::nullopt);
        paint(*tile, CGRectInfinite, unseen);
        tile->setPlainColor(Color::clearColor());
    }

    paintLayer(stroke, CGRectMake(400, 40, 300, 200), changed);
    stroke->dirtyRect(CGRectMake(480, 100, 70, 30));
    makeDisplay(display);

    const blendref::RGBA laid = blendref::fromBytes(changed.data());
    const auto bytes = blendref::toBytes(blendref::strokeComposite(laid.c, blendref::RGBA{}, laid, 1.0, false));
    const std::vector<uint8_t> now{uint8_t(bytes[0]), uint8_t(bytes[1]), uint8_t(bytes[2]), uint8_t(bytes[3])};
    expectRedrawnInTheDirtyRectangleOnly(display, now, {0, 0, 0, 0});
    for (const auto& tile : display->tiledBufferInLevel(1)->allStorages()) EXPECT_FALSE(tile->plainColor());
    EXPECT_TRUE(everyCountIsZero());
}

// A layer's single-input pass over the stroke's merge, neither with a buffer,
// under a display that takes its tiles as they are, as a document of one layer
// being painted has them. At full opacity without either flag the pass gives
// the merge back unchanged (the loops then lay the merge straight into the
// display's tile); at any other setting of the pass or of the display it
// applies. Either way the stroke shows in the dirty rectangle only, the
// merge's result asked for by itself leaves the display's tile alone, and
// every scratch goes back to the pool.
TEST_F(PartialRedrawTest, aLayersSinglePassOverAStrokeShowsItInItsDirtyRectangleOnly) {
    struct Pass {
        const char* name;
        float opacity;
        int forceOpaqueTop, resultMode;
        double shownOpacity;
    };
    for (const Pass& pass : {Pass{"full opacity", 1.0f, 0, 0, 1.0}, Pass{"half opacity", 0.5f, 0, 0, 1.0},
                             Pass{"opaque top", 1.0f, 1, 0, 1.0}, Pass{"opaque result", 1.0f, 0, 2, 1.0},
                             Pass{"display at half opacity", 1.0f, 0, 0, 0.5}}) {
        SCOPED_TRACE(pass.name);
        auto stroke = flatLayer({0, 0, 0, 0});
        auto layer = flatLayer(middle);
        auto merged = strokeMerge(layer, stroke, true);
        auto single = KivFullBlendSingleInputOperation::createOperation();
        single->setPixelLoopsOnTheCPU(true);
        single->setParameter(KivParameterValue(pass.opacity), KivParameterKey::inputAlpha);
        single->setParameter(pass.forceOpaqueTop, KivParameterKey::forceOpaqueTop);
        single->setParameter(pass.resultMode, KivParameterKey::resultMode);
        auto shownPass = KivPassthroughOperation::createOperation();
        shownPass->setParameter(KivParameterValue(pass.shownOpacity), KivParameterKey::inputAlpha);
        auto display = over(over(merged, single, CGRectNull), shownPass, twoTiles);
        makeDisplay(display);
        const std::vector<uint8_t> old = shown(display, 480, 100);

        paintLayer(stroke, CGRectMake(400, 40, 300, 200), top);
        // Every tile held in RAM, as the loops find them while painting.
        for (const auto& node : {layer, stroke, display})
            for (const auto& tile : node->tiledBufferInLevel(1)->allStorages()) tile->moveToRAM();
        stroke->dirtyRect(CGRectMake(480, 100, 70, 30));
        KivGraphProcessor::auxUnlockOperationStorage(processor().getCleanStorageWithNode(merged, CGPointMake(0, 0), 1));
        EXPECT_EQ(shown(display, 480, 100), old) << "the display's tile changed before it was made again";
        makeDisplay(display);

        const auto passed = [&](const blendref::RGBA& pixel) {
            const auto bytes = blendref::toBytes(pixel);
            const double alpha =
                (pass.resultMode == 2 ? 1.0 : (pass.forceOpaqueTop ? 1.0 : pixel.a) * pass.opacity) * pass.shownOpacity;
            return std::vector<uint8_t>{uint8_t(bytes[0]), uint8_t(bytes[1]), uint8_t(bytes[2]),
                                        uint8_t(std::lround(alpha * 255))};
        };
        const blendref::RGBA base = blendref::fromBytes(middle.data()), laid = blendref::fromBytes(top.data());
        const auto now = passed(blendref::strokeComposite(laid.c, base, laid, 1.0, false));
        const auto before = passed(base);
        expectRedrawnInTheDirtyRectangleOnly(display, now, before);
        EXPECT_TRUE(everyCountIsZero());
    }
}

// A pass over the display's dirty tiles lays the merges that go straight into
// those tiles together once every tile is made: read after the pass, each tile
// is, byte for byte, what it is when made alone, as a request for one tile
// makes it, whatever lies between a stroke in progress (a merge by the CPU
// loops, every tile in RAM) and the display.
TEST_F(PartialRedrawTest, aPassOverDirtyTilesShowsWhatTilesMadeOneByOneShow) {
    using Node = std::shared_ptr<KivNode3>;
    // The display over the stroke's merge: its layer with others, in a group, hidden, masked, passed at an opacity.
    const auto shownAsItIs = [this](const Node& node) {
        return over(node, KivPassthroughOperation::createOperation(), twoTiles);
    };
    const auto atOpacity = [this](const Node& node, float opacity) {
        auto single = KivFullBlendSingleInputOperation::createOperation();
        single->setPixelLoopsOnTheCPU(true);
        single->setParameter(KivParameterValue(opacity), KivParameterKey::inputAlpha);
        return over(node, single, CGRectNull);
    };
    struct Case {
        const char* name;
        std::function<Node(const Node&)> shape;
    };
    const Case cases[] = {
        {"one layer", shownAsItIs},
        {"one layer at full opacity", [&](const Node& merged) { return shownAsItIs(atOpacity(merged, 1.0f)); }},
        {"one layer at half opacity", [&](const Node& merged) { return shownAsItIs(atOpacity(merged, 0.5f)); }},
        {"under another layer", [this](const Node& merged) { return merge(merged, flatLayer(top), twoTiles); }},
        {"over another layer", [this](const Node& merged) { return merge(flatLayer(bottom), merged, twoTiles); }},
        {"under a hidden layer",
         [this](const Node& merged) {
             auto display = merge(merged, flatLayer(unseen), twoTiles);
             display->operation()->setParameter(KivParameterValue(0.0), KivParameterKey::inputAlpha);
             return display;
         }},
        {"in a group", [&](const Node& merged) { return shownAsItIs(merge(flatLayer(bottom), merged, twoTiles)); }},
        {"in Multiply mode",
         [this](const Node& merged) {
             auto multiply = KivFullBlendMultiplyOperation::createOperation();
             multiply->setParameter(1, KivParameterKey::merge);
             auto display = over(flatLayer(bottom), multiply, twoTiles);
             merged->connectToParentNode(display);
             return display;
         }},
        {"masked",
         [&](const Node& merged) {
             auto masked = over(merged, KivMaskOperation::createOperation(), CGRectNull);
             flatLayer(middle)->connectToParentNode(masked);
             return shownAsItIs(masked);
         }},
    };
    // Across both tiles, large enough for the pass to lay its merges together.
    const CGRect dirty = CGRectMake(300, 40, 400, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<std::shared_ptr<KivNode3>, 2> displays, strokes;
        for (std::size_t i = 0; i < 2; ++i) {
            strokes[i] = flatLayer({0, 0, 0, 0});
            displays[i] = c.shape(strokeMerge(flatLayer(middle), strokes[i], true));
            makeDisplay(displays[i]);
        }
        const std::vector<uint8_t> before = shown(displays[0], 480, 100);
        for (std::size_t i = 0; i < 2; ++i) paintLayer(strokes[i], dirty, changed);
        // Every tile held in RAM, as the loops find them while painting.
        for (const auto& node : made)
            if (node->hasTiledBufferInLevel(1))
                for (const auto& tile : node->tiledBufferInLevel(1)->allStorages()) tile->moveToRAM();
        for (const auto& stroke : strokes) stroke->dirtyRect(dirty);

        processor().processDirtyTilesInNode(displays[0], 1);
        makeDisplay(displays[1]);

        EXPECT_NE(shown(displays[0], 480, 100), before) << "the stroke does not show";
        for (const CGPoint location : {CGPointMake(0, 0), CGPointMake(1, 0)}) {
            KivStorage2& passed = *displays[0]->tiledBufferInLevel(1)->storageAtLocation(location);
            KivStorage2& alone = *displays[1]->tiledBufferInLevel(1)->storageAtLocation(location);
            EXPECT_FALSE(passed.dirty());
            EXPECT_TRUE(testsupport::rgbaImagesNear(testsupport::nextPictureName(), pixelsOf(passed), pixelsOf(alone),
                                                    passed.width(), passed.height(), 0))
                << "tile " << location.x;
        }
        EXPECT_TRUE(everyCountIsZero());
    }
}

// A layer's single-input pass straight over the layer's own tiles held in RAM,
// under a display that takes its tiles as they are: a layer reworked in place
// by the CPU loops (the smudge and the wet brush lay into its copy). The pass
// then draws its clip into the display's tile itself. The change shows, passed
// at the pass's setting, in the dirty rectangle only; the rest of the tile
// keeps its pixels, and every scratch goes back to the pool.
TEST_F(PartialRedrawTest, aLayersSinglePassOverItsTilesInRAMDrawsOnlyTheDirtyRectangle) {
    struct Pass {
        const char* name;
        float opacity;
        int forceOpaqueTop, resultMode;
    };
    for (const Pass& pass : {Pass{"full opacity", 1.0f, 0, 0}, Pass{"half opacity", 0.5f, 0, 0},
                             Pass{"opaque top", 1.0f, 1, 0}, Pass{"opaque result", 1.0f, 0, 2}}) {
        SCOPED_TRACE(pass.name);
        auto layer = flatLayer(middle);
        auto single = KivFullBlendSingleInputOperation::createOperation();
        single->setPixelLoopsOnTheCPU(true);
        single->setParameter(KivParameterValue(pass.opacity), KivParameterKey::inputAlpha);
        single->setParameter(pass.forceOpaqueTop, KivParameterKey::forceOpaqueTop);
        single->setParameter(pass.resultMode, KivParameterKey::resultMode);
        auto display = over(over(layer, single, CGRectNull), KivPassthroughOperation::createOperation(), twoTiles);
        makeDisplay(display);

        paintLayer(layer, CGRectMake(400, 40, 300, 200), changed);
        for (const auto& node : {layer, display})
            for (const auto& tile : node->tiledBufferInLevel(1)->allStorages()) tile->moveToRAM();
        layer->dirtyRect(CGRectMake(480, 100, 70, 30));
        makeDisplay(display);

        const auto passed = [&](const Colour& colour) {
            const blendref::RGBA pixel = blendref::fromBytes(colour.data());
            const auto bytes = blendref::toBytes(pixel);
            const double alpha = pass.resultMode == 2 ? 1.0 : (pass.forceOpaqueTop ? 1.0 : pixel.a) * pass.opacity;
            return std::vector<uint8_t>{uint8_t(bytes[0]), uint8_t(bytes[1]), uint8_t(bytes[2]),
                                        uint8_t(std::lround(alpha * 255))};
        };
        expectRedrawnInTheDirtyRectangleOnly(display, passed(changed), passed(middle));
        EXPECT_TRUE(everyCountIsZero());
    }
}

// A stroke's merge by the CPU loops under a display that takes its tiles as
// they are, every tile in RAM: a display tile dirty as a whole (as the first
// sample after the graph changed finds every tile) is laid whole, the layer's
// new pixels across it and the stroke over them, nothing left of what the tile
// held; the other tile stays as it was.
TEST_F(PartialRedrawTest, aStrokeOverALayerMadeWholeShowsAcrossTheTile) {
    auto stroke = flatLayer({0, 0, 0, 0});
    auto layer = flatLayer(middle);
    auto merged = strokeMerge(layer, stroke, true);
    auto display = over(merged, KivPassthroughOperation::createOperation(), twoTiles);
    makeDisplay(display);

    paintLayer(stroke, CGRectMake(400, 40, 300, 200), top);
    paintLayer(layer, CGRectInfinite, changed);
    for (const auto& node : {layer, stroke, display})
        for (const auto& tile : node->tiledBufferInLevel(1)->allStorages()) tile->moveToRAM();
    display->tiledBufferInLevel(1)->storageAtLocation(CGPointMake(0, 0))->setDirty(true);
    makeDisplay(display);

    const blendref::RGBA base = blendref::fromBytes(changed.data()), laid = blendref::fromBytes(top.data());
    const auto bytes = blendref::toBytes(blendref::strokeComposite(laid.c, base, laid, 1.0, false));
    const std::vector<uint8_t> stroked{uint8_t(bytes[0]), uint8_t(bytes[1]), uint8_t(bytes[2]), uint8_t(bytes[3])};
    const std::vector<uint8_t> layerNow(changed.begin(), changed.end()), layerBefore(middle.begin(), middle.end());
    struct Case {
        int x, y;
        const std::vector<uint8_t>& expected;
    };
    for (const Case& c : {Case{400, 40, stroked}, Case{511, 239, stroked}, Case{0, 0, layerNow},
                          Case{399, 100, layerNow}, Case{511, 511, layerNow}, Case{512, 100, layerBefore},
                          Case{1023, 511, layerBefore}}) {
        EXPECT_TRUE(near(shown(display, c.x, c.y), c.expected)) << c.x << ", " << c.y;
    }
    if (KivGPUContext::rendersOnTheCPU()) {
        const auto made = display->tiledBufferInLevel(1)->storageAtLocation(CGPointMake(0, 0));
        EXPECT_NE(made->data8(), nullptr);
        EXPECT_EQ(made->texture(), KivStorage2::kNoGLName);
    }
    EXPECT_TRUE(everyCountIsZero());
}

// A display that takes its tiles as they come (a pass-through with a buffer of
// its own) over a result drawn by the program into a texture, whole: a layer's
// own tile, or the scratch of a merge without a buffer. Where the renderer runs
// on the CPU the display's tile then holds its pixels in RAM, with no texture,
// so that the clips of later samples are copied there without reading it back;
// its pixels are those the program drew, as the same merge drawn into a buffer
// of its own has them. Then a stroke's clip reaches it through the CPU loops:
// only the clip changes, and the tile stays in RAM.
TEST_F(PartialRedrawTest, aWholeResultInATextureIsReadIntoTheDisplaysRAM) {
    auto lower = gradientLayer(twoTiles);
    auto upper = flatLayer(middle);
    for (const auto& layer : {lower, upper}) {
        for (const auto& tile : layer->tiledBufferInLevel(1)->allStorages()) tile->moveToVRAM();
    }
    auto buffered = merge(lower, upper, twoTiles);
    struct Case {
        const char* name;
        std::shared_ptr<KivNode3> below;
        std::shared_ptr<KivNode3> drawn;  // the same pixels drawn by the program into a buffer of its own
    };
    const std::array<Case, 2> cases = {Case{"a layer's tile", lower, lower},
                                       Case{"a merge's scratch", merge(lower, upper, CGRectNull), buffered}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto display = over(c.below, KivPassthroughOperation::createOperation(), twoTiles);
        makeDisplay(display);
        if (c.drawn != c.below) makeDisplay(c.drawn);
        for (const CGPoint location : {CGPointMake(0, 0), CGPointMake(1, 0)}) {
            const auto tile = display->tiledBufferInLevel(1)->storageAtLocation(location);
            const auto expected = c.drawn->tiledBufferInLevel(1)->storageAtLocation(location);
            ASSERT_TRUE(tile && expected);
            if (KivGPUContext::rendersOnTheCPU()) {
                EXPECT_NE(tile->data8(), nullptr);
                EXPECT_EQ(tile->texture(), KivStorage2::kNoGLName);
            }
            EXPECT_EQ(pixelsOf(*tile), pixelsOf(*expected)) << location.x;
        }
        EXPECT_TRUE(everyCountIsZero());
    }

    // A stroke merged by the CPU loops over the layer, drawn where it was declared dirty.
    auto stroke = flatLayer({0, 0, 0, 0});
    auto operation = KivBlendNormalOperation::createOperation();
    operation->setPixelLoopsOnTheCPU(true);
    auto merged = over(lower, operation, CGRectNull);
    stroke->connectToParentNode(merged);
    auto display = over(merged, KivPassthroughOperation::createOperation(), twoTiles);
    makeDisplay(display);
    const auto before = display->tiledBufferInLevel(1)->storageAtLocation(CGPointMake(1, 0));
    const std::vector<uint8_t> old = pixelsOf(*before);
    paintLayer(stroke, CGRectMake(400, 40, 300, 200), changed);
    stroke->dirtyRect(CGRectMake(530, 100, 20, 30));
    makeDisplay(display);
    const auto tile = display->tiledBufferInLevel(1)->storageAtLocation(CGPointMake(1, 0));
    const std::vector<uint8_t> now = pixelsOf(*tile);
    const blendref::RGBA laid = blendref::fromBytes(changed.data());
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 512; ++x) {
            const std::size_t at = (std::size_t(y) * 512 + std::size_t(x)) * 4;
            const std::vector<uint8_t> was(old.begin() + std::ptrdiff_t(at), old.begin() + std::ptrdiff_t(at) + 4);
            const std::vector<uint8_t> is(now.begin() + std::ptrdiff_t(at), now.begin() + std::ptrdiff_t(at) + 4);
            // The dirty rectangle, a pixel more on each side.
            if (x >= 17 && x < 39 && y >= 99 && y < 131) {
                const blendref::RGBA base = blendref::fromBytes(was.data());
                const auto bytes = blendref::toBytes(blendref::strokeComposite(laid.c, base, laid, 1.0, false));
                const std::vector<uint8_t> expected{uint8_t(bytes[0]), uint8_t(bytes[1]), uint8_t(bytes[2]),
                                                    uint8_t(bytes[3])};
                ASSERT_TRUE(near(is, expected)) << x << ", " << y;
            } else {
                ASSERT_EQ(is, was) << x << ", " << y;
            }
        }
    }
    if (KivGPUContext::rendersOnTheCPU()) {
        EXPECT_EQ(tile->texture(), KivStorage2::kNoGLName);
    }
    EXPECT_TRUE(everyCountIsZero());
}

// A merge that keeps a buffer of its own (a group) sits under the display: its tile
// is redrawn where it changed and read whole by the display, which redraws the
// change too.
TEST_F(PartialRedrawTest, aBufferedNodeBelowIsRedrawnWhereItChanged) {
    auto lower = flatLayer(bottom);
    auto inner = flatLayer(middle);
    auto upper = flatLayer(top);
    auto group = merge(lower, inner, twoTiles);
    auto display = merge(group, upper, twoTiles);
    makeDisplay(display);

    paintLayer(lower, CGRectMake(0, 0, 1024, 512), unseen);  // not declared: must not show
    paintLayer(lower, CGRectMake(600, 300, 20, 20), changed);
    lower->dirtyRect(CGRectMake(600, 300, 20, 20));
    makeDisplay(display);

    EXPECT_TRUE(near(shown(display, 610, 310), composite({changed, middle, top})));
    EXPECT_TRUE(near(shown(display, 630, 310), composite({bottom, middle, top})));
    EXPECT_TRUE(near(shown(display, 100, 100), composite({bottom, middle, top})));
    EXPECT_FALSE(group->tiledBufferInLevel(1)->storageAtLocation(CGPointMake(1, 0))->dirty());
    EXPECT_TRUE(everyCountIsZero());
}

// A tile dirtied as a whole is redrawn as a whole, even after a rectangle was
// declared dirty in it.
TEST_F(PartialRedrawTest, aTileDirtyAsAWholeIsRedrawnWhole) {
    auto lower = flatLayer(bottom);
    auto upper = flatLayer(top);
    auto display = merge(lower, upper, twoTiles);
    makeDisplay(display);

    paintLayer(lower, CGRectInfinite, changed);
    lower->dirtyRect(CGRectMake(10, 10, 5, 5));
    display->tiledBufferInLevel(1)->storageAtLocation(CGPointMake(0, 0))->setDirty(true);
    makeDisplay(display);

    EXPECT_TRUE(near(shown(display, 300, 300), composite({changed, top})));
    EXPECT_TRUE(near(shown(display, 600, 300), composite({bottom, top}))) << "the other tile was not dirty";
}

// Passes its input on as a pass-through does, but asks for its whole output:
// a tile above it is never made in part.
class WholeOutputPassthrough : public KivOperationClass<WholeOutputPassthrough, KivPassthroughOperation> {
public:
    bool forceProcessingWholeOutput() const override { return true; }
};

// Whether a tile may be made in part is kept by the node between requests, and
// follows a change below it: a node asking for its whole output linked in over
// the middle layer, such a node removed, a pass-through's operation replaced by
// such an operation. Before and after the change the middle layer changes
// everywhere while only a small rectangle is declared dirty: a display tile
// made in part shows the change in that rectangle only, one made whole shows
// it across the tile.
enum class GraphChange { LinkWholeNode, RemoveWholeNode, ReplaceOperation };

class PartialRedrawAfterAGraphChange : public PartialRedrawTest, public ::testing::WithParamInterface<GraphChange> {};

TEST_P(PartialRedrawAfterAGraphChange, followsTheGraph) {
    const GraphChange change = GetParam();
    auto lower = flatLayer(bottom);
    auto inner = flatLayer(middle);
    std::shared_ptr<KivNode3> between;
    if (change == GraphChange::RemoveWholeNode)
        between = over(inner, WholeOutputPassthrough::createOperation(), CGRectNull);
    if (change == GraphChange::ReplaceOperation)
        between = over(inner, KivPassthroughOperation::createOperation(), CGRectNull);
    auto display = merge(lower, between ? between : inner, twoTiles);
    makeDisplay(display);

    const CGRect dirty = CGRectMake(100, 100, 20, 20);
    const auto paintAndDeclare = [&](const Colour& colour) {
        paintLayer(inner, CGRectInfinite, colour);
        inner->dirtyRect(dirty);
        makeDisplay(display);
    };
    const bool wholeBefore = change == GraphChange::RemoveWholeNode;
    paintAndDeclare(changed);
    EXPECT_TRUE(near(shown(display, 110, 110), composite({bottom, changed})));
    const auto outsideBefore = composite({bottom, wholeBefore ? changed : middle});
    EXPECT_TRUE(near(shown(display, 300, 300), outsideBefore));

    switch (change) {
    case GraphChange::LinkWholeNode:
        inner->disconnectFromParentNode(display);
        between = over(inner, WholeOutputPassthrough::createOperation(), CGRectNull);
        between->connectToParentNode(display);
        break;
    case GraphChange::RemoveWholeNode:
        between->disconnectFromParentNode(display);
        inner->disconnectFromParentNode(between);
        inner->connectToParentNode(display);
        break;
    case GraphChange::ReplaceOperation: between->setOperation(WholeOutputPassthrough::createOperation()); break;
    }
    paintAndDeclare(unseen);
    EXPECT_TRUE(near(shown(display, 110, 110), composite({bottom, unseen})));
    const bool wholeAfter = !wholeBefore;
    EXPECT_TRUE(near(shown(display, 300, 300), wholeAfter ? composite({bottom, unseen}) : outsideBefore));
    EXPECT_TRUE(near(shown(display, 600, 300), composite({bottom, middle}))) << "the other tile was not dirty";
    EXPECT_TRUE(everyCountIsZero());
}

INSTANTIATE_TEST_SUITE_P(Changes, PartialRedrawAfterAGraphChange,
                         ::testing::Values(GraphChange::LinkWholeNode, GraphChange::RemoveWholeNode,
                                           GraphChange::ReplaceOperation),
                         [](const auto& info) {
                             switch (info.param) {
                             case GraphChange::LinkWholeNode: return "LinkWholeNode";
                             case GraphChange::RemoveWholeNode: return "RemoveWholeNode";
                             default: return "ReplaceOperation";
                             }
                         });

}  // namespace
