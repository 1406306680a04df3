#include "engine/graph/KivAverageMergeOperation.h"
#include "engine/graph/KivBlendOperationClasses.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivFullBlendMultiplyOperation.h"
#include "engine/graph/KivFullBlendNormalOperation.h"
#include "engine/graph/KivGraphProcessor.h"
#include "engine/graph/KivLayerCompositor.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivPassthroughOperation.h"
#include "tests/engine/graph/BlendReference.h"
#include "tests/engine/graph/GraphProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A stack of layer merges composited on the CPU gives the picture the layer
// program draws, and the CPU compositor follows the independent reference in
// every blend mode it lays.
namespace {

const CGRect bothTiles = CGRectMake(0, 0, 1024, 512);

// RGBA8 at a document point of layer `index`: colours and alphas that sweep every
// level across the tiles, with fully clear and fully opaque stripes.
using Pattern = std::function<std::array<uint8_t, 4>(int x, int y)>;

Pattern layerPattern(int index) {
    return [index](int x, int y) -> std::array<uint8_t, 4> {
        const int band = (x / 37 + index) % 5;
        const auto alpha = static_cast<uint8_t>(band == 0 ? 0 : band == 1 ? 255 : (x * 3 + y * 5 + index * 41) & 255);
        return {static_cast<uint8_t>((x + index * 60) & 255), static_cast<uint8_t>((y * 2 + index * 17) & 255),
                static_cast<uint8_t>((x ^ y) & 255), alpha};
    };
}

// The reference for a stack at one pixel: the backdrop, then each layer with its
// opacity composited over it from the bottom up in its blend mode (Normal where
// `modes` has none), every result stored as RGBA8.
std::array<uint8_t, 4> referenceStack(const uint8_t* backdrop,
                                      const std::vector<std::pair<const uint8_t*, float>>& layers,
                                      const std::vector<int>& modes = {}) {
    blendref::LayerSettings settings;
    settings.merge = 1;
    std::array<uint8_t, 4> stored{backdrop[0], backdrop[1], backdrop[2], backdrop[3]};
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const auto& [layer, opacity] = layers[i];
        settings.inputAlpha = opacity;
        const blendref::RGBA top = blendref::fromBytes(layer);
        const blendref::RGBA bottom = blendref::fromBytes(stored.data());
        const int mode = i < modes.size() ? modes[i] : KivBlendingNormal;
        const auto bytes = blendref::toBytes(
            blendref::layerComposite(blendref::blendColours(mode, bottom.c, top.c).front(), bottom, top, settings));
        for (std::size_t k = 0; k < 4; ++k) stored[k] = uint8_t(bytes[k]);
    }
    return stored;
}

class MergeChainTest : public GraphProcessorTest {
protected:
    void TearDown() override {
        processor().setCPUCompositingAllowed(true);
        GraphProcessorTest::TearDown();
    }

    // A layer over both tiles with the pattern, its tiles clean, in RAM or on the GPU.
    std::shared_ptr<KivNode3> patternLayer(const Pattern& pattern, bool inRAM, CGRect rect = bothTiles) {
        auto layer = gradientLayer(rect);
        paint(layer, pattern, inRAM);
        return layer;
    }
    // Paints the layer's tiles with the pattern, leaving them clean.
    static void paint(const std::shared_ptr<KivNode3>& layer, const Pattern& pattern, bool inRAM) {
        for (const auto& tile : layer->tiledBufferInLevel(1)->allStorages()) {
            const CGRect placed = tile->untrimmedRectInDocumentSpace();
            tile->lockInRAMToWrite();
            for (int y = 0; y < tile->height(); ++y) {
                for (int x = 0; x < tile->width(); ++x) {
                    const auto colour = pattern(x + int(placed.origin.x), y + int(placed.origin.y));
                    std::memcpy(tile->data8() + std::ptrdiff_t(y) * tile->bytesPerRow() + x * 4, colour.data(), 4);
                }
            }
            tile->unlock();
            if (inRAM) tile->moveToRAM();
            tile->setDirty(false);
        }
    }
    std::shared_ptr<KivNode3> merge(std::shared_ptr<KivOperation2> operation, const std::shared_ptr<KivNode3>& below,
                                    const std::shared_ptr<KivNode3>& top, double opacity, CGRect rect = CGRectNull) {
        operation->setParameter(1, KivParameterKey::merge);
        operation->setParameter(opacity, KivParameterKey::inputAlpha);
        auto node = over(below, std::move(operation), rect);
        top->connectToParentNode(node);
        return node;
    }
    // Both tiles of the node, made anew, side by side.
    std::vector<uint8_t> composite(const std::shared_ptr<KivNode3>& display) {
        display->mipmapBuffer()->dirtyTilesInRect(CGRectInfinite);
        return shown(display);
    }
    // Both tiles of the node as they are made now, side by side.
    std::vector<uint8_t> shown(const std::shared_ptr<KivNode3>& display) {
        std::vector<uint8_t> picture(1024 * 512 * 4);
        for (int column = 0; column < 2; ++column) {
            const auto tile = processor().getCleanStorageWithNode(display, CGPointMake(column, 0), 1);
            EXPECT_TRUE(tile);
            if (!tile) continue;
            const std::vector<uint8_t> pixels = pixelsOf(*tile);
            for (int y = 0; y < 512; ++y)
                std::memcpy(picture.data() + (std::size_t(y) * 1024 + std::size_t(column) * 512) * 4,
                            pixels.data() + std::size_t(y) * 512 * 4, 512 * 4);
            KivGraphProcessor::auxUnlockOperationStorage(tile);
        }
        return picture;
    }
    std::vector<uint8_t> bothWays(const std::shared_ptr<KivNode3>& display) {
        processor().setCPUCompositingAllowed(false);
        drawn = composite(display);
        processor().setCPUCompositingAllowed(true);
        return composite(display);
    }
    std::vector<uint8_t> drawn;
};

// Layers in RAM or on the GPU, clear and plain tiles, opacities from none to full,
// a merge that keeps a buffer of its own in the middle of the chain, and a
// Multiply merge among the Normal ones: the same picture both ways.
TEST_F(MergeChainTest, aStackCompositedOnTheCPUMatchesTheDrawnOne) {
    auto below = patternLayer(layerPattern(0), false);
    const std::array<double, 10> opacities{1.0, 0.35, 0.0, 0.8, 1.0, 0.5, 0.9, 1.0, 0.65, 0.2};
    for (int i = 0; i < int(opacities.size()); ++i) {
        // Uniform layers become plain tiles: one clear, one a colour.
        Pattern pattern = layerPattern(i + 1);
        if (i == 2) pattern = [](int, int) { return std::array<uint8_t, 4>{0, 0, 0, 0}; };
        if (i == 6) pattern = [](int, int) { return std::array<uint8_t, 4>{51, 153, 230, 102}; };
        const auto layer = patternLayer(pattern, i % 3 == 1);
        std::shared_ptr<KivOperation2> operation = KivFullBlendNormalOperation::createOperation();
        if (i == 5) operation = KivFullBlendMultiplyOperation::createOperation();
        below = merge(operation, below, layer, opacities[std::size_t(i)], i == 3 || i == 9 ? bothTiles : CGRectNull);
    }
    const std::vector<uint8_t> composited = bothWays(below);
    // Both ways round every merge's result to 8 bits; the layer program's float
    // maths lands on the other side of a rounding edge now and then (one step, as
    // against the reference), and two merges in a row can each do it.
    EXPECT_TRUE(testsupport::rgbaImagesNear(testsupport::nextPictureName(), composited, drawn, 1024, 512, 2));
    EXPECT_TRUE(everyCountIsZero());
}

// Layers in blend modes other than Normal, one of them mixed with its backdrop
// as a document lays its opacity, are laid by the CPU within the chain (every
// merge counted there, on each of the two tiles) and give the reference's
// picture and the drawn one. A Dissolve layer, which the CPU does not lay, is
// drawn between the chain below it and the one above it.
TEST_F(MergeChainTest, layersInOtherModesAreLaidOnTheCPUWithinTheChain) {
    struct Layer {
        int mode;
        float opacity, mix;  // a mix of 1: none
    };
    struct Case {
        const char* name;
        std::vector<Layer> layers;
        uint64_t laidPerTile;
    };
    const std::vector<Case> cases = {
        {"five modes, one mixed",
         {{KivBlendingMultiply, 1.0f, 1.0f},
          {KivBlendingNormal, 0.8f, 1.0f},
          {KivBlendingScreen, 0.9f, 0.6f},
          {KivBlendingDifference, 1.0f, 1.0f},
          {KivBlendingLighten, 0.7f, 1.0f}},
         5},
        {"a Dissolve layer between",
         {{KivBlendingDarken, 1.0f, 1.0f}, {KivBlendingDissolve, 0.5f, 1.0f}, {KivBlendingLinearDodge, 0.9f, 1.0f}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto below = patternLayer(layerPattern(0), false);
        for (std::size_t i = 0; i < c.layers.size(); ++i) {
            const Layer& layer = c.layers[i];
            const auto top = patternLayer(layerPattern(int(i) + 1), i % 2 == 1);
            const auto merged = merge(KivFullBlendOperationClassForBlending(layer.mode).createOperation(), below, top,
                                      layer.opacity, i + 1 == c.layers.size() ? bothTiles : CGRectNull);
            if (layer.mix == 1.0f) {
                below = merged;
                continue;
            }
            auto mix = KivAverageMergeOperation::createOperation();
            mix->setParameter(layer.mix, KivParameterKey::inputAlpha);
            const auto mixed = over(below, std::move(mix), CGRectNull);
            merged->connectToParentNode(mixed);
            below = mixed;
        }
        const uint64_t laidBefore = processor().mergesLaidOnTheCPU();
        const std::vector<uint8_t> composited = bothWays(below);
        EXPECT_EQ(processor().mergesLaidOnTheCPU() - laidBefore, 2 * c.laidPerTile);
        // Drawn, a mixed layer is rounded to 8 bits once more, between its merge and its mix.
        EXPECT_TRUE(testsupport::rgbaImagesNear(testsupport::nextPictureName(), composited, drawn, 1024, 512, 3));
        EXPECT_TRUE(everyCountIsZero());
        if (c.laidPerTile != c.layers.size()) continue;  // a dissolved picture has no reference here

        std::vector<uint8_t> expected(composited.size());
        for (int y = 0; y < 512; ++y) {
            for (int x = 0; x < 1024; ++x) {
                std::vector<std::array<uint8_t, 4>> colours;
                for (int i = 0; i <= int(c.layers.size()); ++i) colours.push_back(layerPattern(i)(x, y));
                std::vector<std::pair<const uint8_t*, float>> layers;
                std::vector<int> modes;
                for (std::size_t i = 0; i < c.layers.size(); ++i) {
                    layers.emplace_back(colours[i + 1].data(), c.layers[i].opacity * c.layers[i].mix);
                    modes.push_back(c.layers[i].mode);
                }
                const auto stored = referenceStack(colours[0].data(), layers, modes);
                std::memcpy(&expected[(std::size_t(y) * 1024 + std::size_t(x)) * 4], stored.data(), 4);
            }
        }
        // Each merge a step from the reference now and then, as for Normal stacks.
        EXPECT_TRUE(testsupport::rgbaImagesNear(testsupport::nextPictureName(), composited, expected, 1024, 512, 2));
    }
}

// A chain requested below a node that holds the display: the scratch result is handed
// up, and a stack whose backdrop is missing composites over clear.
TEST_F(MergeChainTest, aChainUnderAnotherNodeAndOverNothingMatchesTheDrawnOne) {
    auto chain = merge(KivFullBlendNormalOperation::createOperation(), patternLayer(layerPattern(3), true),
                       patternLayer(layerPattern(4), false), 0.7);
    chain = merge(KivFullBlendNormalOperation::createOperation(), chain, patternLayer(layerPattern(5), false), 1.0);
    auto display = over(chain, KivPassthroughOperation::createOperation(), bothTiles);
    const std::vector<uint8_t> composited = bothWays(display);
    EXPECT_TRUE(testsupport::rgbaImagesNear(testsupport::nextPictureName(), composited, drawn, 1024, 512, 1));

    auto empty = keep(nodeWith(KivLoadBufferOperation::createOperation(), QStringLiteral("Nothing")));
    auto overNothing =
        merge(KivFullBlendNormalOperation::createOperation(), empty, patternLayer(layerPattern(6), false), 0.6,
              bothTiles);
    const std::vector<uint8_t> again = bothWays(overNothing);
    EXPECT_TRUE(testsupport::rgbaImagesNear(testsupport::nextPictureName(), again, drawn, 1024, 512, 1));
    EXPECT_TRUE(everyCountIsZero());
}

// A document whose width is no multiple of the tile size: its last tiles are
// trimmed, which the CPU does not composite, and the chain there is drawn merge by
// merge instead, giving the same picture and every scratch back.
TEST_F(MergeChainTest, trimmedTilesAreDrawnMergeByMerge) {
    const CGRect narrower = CGRectMake(0, 0, 1000, 512);
    auto below = patternLayer(layerPattern(7), false, narrower);
    for (int i = 0; i < 3; ++i)
        below = merge(KivFullBlendNormalOperation::createOperation(), below,
                      patternLayer(layerPattern(8 + i), i == 1, narrower), 0.9, i == 2 ? narrower : CGRectNull);
    const std::vector<uint8_t> composited = bothWays(below);
    // Two steps apart at most, as for any stack of merges (see above); the trimmed
    // tile is drawn the same way both times.
    EXPECT_TRUE(testsupport::rgbaImagesNear(testsupport::nextPictureName(), composited, drawn, 1024, 512, 2));
    for (int y = 0; y < 512; ++y) {
        const auto at = std::ptrdiff_t(y * 1024 + 512) * 4;
        ASSERT_TRUE(std::equal(composited.begin() + at, composited.begin() + at + 512 * 4, drawn.begin() + at)) << y;
    }
    EXPECT_TRUE(everyCountIsZero());
}

// Layers as a document lays them, each one's Normal merge mixed with its backdrop
// by an average merge at the layer's opacity: the CPU lays them as one chain, by
// the product of the opacities, and gives the reference's picture and the drawn one.
// The trimmed tiles of a narrower document, which the CPU does not lay, are drawn
// node by node instead.
TEST_F(MergeChainTest, layersMixedWithTheirBackdropsCompositeAsOneChain) {
    struct Layer {
        float opacity, mix;
    };
    const std::array<Layer, 4> settings{Layer{1.0f, 0.5f}, Layer{0.7f, 1.0f}, Layer{1.0f, 0.0f}, Layer{0.6f, 0.8f}};
    const auto stack = [&](CGRect rect) {
        auto below = patternLayer(layerPattern(0), false, rect);
        for (std::size_t i = 0; i < settings.size(); ++i) {
            const auto merged = merge(KivFullBlendNormalOperation::createOperation(), below,
                                      patternLayer(layerPattern(int(i) + 1), i == 1, rect), settings[i].opacity);
            auto mix = KivAverageMergeOperation::createOperation();
            mix->setParameter(settings[i].mix, KivParameterKey::inputAlpha);
            const auto mixed = over(below, std::move(mix), i + 1 == settings.size() ? rect : CGRectNull);
            merged->connectToParentNode(mixed);
            below = mixed;
        }
        return below;
    };
    const std::vector<uint8_t> trimmed = bothWays(stack(CGRectMake(0, 0, 1000, 512)));
    for (int y = 0; y < 512; ++y) {
        const auto at = std::ptrdiff_t(y * 1024 + 512) * 4;
        ASSERT_TRUE(std::equal(trimmed.begin() + at, trimmed.begin() + at + 488 * 4, drawn.begin() + at)) << y;
    }
    EXPECT_TRUE(everyCountIsZero());

    const std::vector<uint8_t> composited = bothWays(stack(bothTiles));
    std::vector<uint8_t> expected(composited.size());
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 1024; ++x) {
            std::vector<std::array<uint8_t, 4>> colours;
            for (int i = 0; i <= int(settings.size()); ++i) colours.push_back(layerPattern(i)(x, y));
            std::vector<std::pair<const uint8_t*, float>> layers;
            for (std::size_t i = 0; i < settings.size(); ++i)
                layers.emplace_back(colours[i + 1].data(), settings[i].opacity * settings[i].mix);
            const auto stored = referenceStack(colours[0].data(), layers);
            std::memcpy(&expected[(std::size_t(y) * 1024 + std::size_t(x)) * 4], stored.data(), 4);
        }
    }
    EXPECT_TRUE(testsupport::rgbaImagesNear(testsupport::nextPictureName(), composited, expected, 1024, 512, 2));
    // Drawn, every layer is rounded to 8 bits once more, between its merge and its mix.
    EXPECT_TRUE(testsupport::rgbaImagesNear(testsupport::nextPictureName(), composited, drawn, 1024, 512, 3));
    EXPECT_TRUE(everyCountIsZero());
}

// Whether the chain is composited on the CPU or drawn merge by merge, and whether
// its top merge keeps the displayed tile or makes a scratch for a node above.
struct DirtyRectCase {
    bool onTheCPU, underAnotherNode;
};
class MergeChainDirtyRectTest : public MergeChainTest, public ::testing::WithParamInterface<DirtyRectCase> {};

// A small rectangle of the top layer dirtied (as after a dab) while the layer
// changed everywhere: the display's tile is made again only there, matching the
// reference for the whole stack, and every pixel outside keeps its old value,
// both ways.
TEST_P(MergeChainDirtyRectTest, aSmallDirtyRectangleIsRecompositedAloneAndMatchesTheReference) {
    processor().setCPUCompositingAllowed(GetParam().onTheCPU);
    const std::vector<float> opacities{0.8f, 1.0f, 0.5f};
    std::vector<Pattern> patterns{layerPattern(0), layerPattern(1), layerPattern(2), layerPattern(3)};
    auto display = patternLayer(patterns[0], false);
    std::vector<std::shared_ptr<KivNode3>> layers;
    for (std::size_t i = 0; i < opacities.size(); ++i) {
        layers.push_back(patternLayer(patterns[i + 1], i == 1));
        const bool keepsTiles = i + 1 == opacities.size() && !GetParam().underAnotherNode;
        display = merge(KivFullBlendNormalOperation::createOperation(), display, layers.back(), opacities[i],
                        keepsTiles ? bothTiles : CGRectNull);
    }
    if (GetParam().underAnotherNode) display = over(display, KivPassthroughOperation::createOperation(), bothTiles);
    const std::vector<uint8_t> before = composite(display);

    patterns.back() = layerPattern(9);
    paint(layers.back(), patterns.back(), false);
    const CGRect dirty = CGRectMake(300, 200, 40, 24);
    layers.back()->dirtyRect(dirty);
    const std::vector<uint8_t> after = shown(display);

    // Within the rectangle the whole stack again, by the reference; the pixel
    // around it may be made again too (scaled levels round outwards).
    std::vector<uint8_t> expected = before;
    for (int y = int(dirty.origin.y); y < int(CGRectGetMaxY(dirty)); ++y) {
        for (int x = int(dirty.origin.x); x < int(CGRectGetMaxX(dirty)); ++x) {
            std::vector<std::array<uint8_t, 4>> colours;
            for (const Pattern& pattern : patterns) colours.push_back(pattern(x, y));
            const auto stored = referenceStack(colours[0].data(), {{colours[1].data(), opacities[0]},
                                                                   {colours[2].data(), opacities[1]},
                                                                   {colours[3].data(), opacities[2]}});
            std::memcpy(&expected[(std::size_t(y) * 1024 + std::size_t(x)) * 4], stored.data(), 4);
        }
    }
    const CGRect ring = CGRectInset(dirty, -1, -1);
    std::vector<uint8_t> actual = after;
    for (int y = int(ring.origin.y); y < int(CGRectGetMaxY(ring)); ++y) {
        for (int x = int(ring.origin.x); x < int(CGRectGetMaxX(ring)); ++x) {
            if (CGRectContainsPoint(dirty, CGPointMake(x + 0.5, y + 0.5))) continue;
            const std::size_t at = (std::size_t(y) * 1024 + std::size_t(x)) * 4;
            std::memcpy(&actual[at], &expected[at], 4);
        }
    }
    // Three merges, each a step from the reference at most now and then.
    EXPECT_TRUE(testsupport::rgbaImagesNear(testsupport::nextPictureName(), actual, expected, 1024, 512, 2));
    // Outside the rectangle and its ring nothing changed at all.
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 1024; ++x) {
            if (CGRectContainsPoint(ring, CGPointMake(x + 0.5, y + 0.5))) continue;
            const std::size_t at = (std::size_t(y) * 1024 + std::size_t(x)) * 4;
            ASSERT_TRUE(std::equal(after.begin() + std::ptrdiff_t(at), after.begin() + std::ptrdiff_t(at) + 4,
                                   before.begin() + std::ptrdiff_t(at)))
                << x << ", " << y;
        }
    }
    EXPECT_TRUE(everyCountIsZero());
}

INSTANTIATE_TEST_SUITE_P(Paths, MergeChainDirtyRectTest,
                         ::testing::Values(DirtyRectCase{true, false}, DirtyRectCase{false, false},
                                           DirtyRectCase{true, true}, DirtyRectCase{false, true}),
                         [](const auto& info) {
                             return std::string(info.param.onTheCPU ? "CPU" : "Drawn") +
                                    (info.param.underAnotherNode ? "UnderAnotherNode" : "");
                         });

// The compositor lays only the area it is given: the rest of the output keeps its
// bytes, and only the area's rows are read and handed on.
TEST(LayerCompositorTest, anAreaIsLaidAloneAndOnlyItsRowsAreReadAndWritten) {
    constexpr int width = 300, height = 200;
    const std::size_t bytes = std::size_t(width) * height * 4;
    std::vector<uint8_t> backdrop(bytes), layer(bytes);
    for (std::size_t p = 0; p < bytes; ++p) {
        backdrop[p] = uint8_t((p * 7 + 3) & 255);
        layer[p] = uint8_t((p * 13 + p / 900) & 255);
    }
    std::vector<uint8_t> whole(bytes);
    KivLayerCompositor compositor;
    ASSERT_TRUE(compositor.composite({backdrop.data(), {}}, {{{layer.data(), {}}, 0.7f}}, whole.data(), width, height));

    struct Case {
        const char* name;
        KivLayerCompositor::Area area;
        int left, top, right, bottom;  // the area within the picture
    };
    for (const Case& c : {Case{"inside", {17, 150, 40, 9}, 17, 150, 57, 159},
                          Case{"wider than a chunk", {1, 3, 299, 120}, 1, 3, 300, 123},
                          Case{"over the edges", {-5, 190, 400, 30}, 0, 190, 300, 200},
                          Case{"empty", {10, 10, 0, 5}, 0, 0, 0, 0}}) {
        std::vector<uint8_t> output(bytes, 77);
        std::vector<int> rowsRead, rowsWritten;
        const KivLayerCompositor::RowReader reader = [&](std::size_t, int first, int count, uint8_t* destination) {
            for (int row = first; row < first + count; ++row) rowsRead.push_back(row);
            std::memcpy(destination, layer.data() + std::size_t(first) * width * 4, std::size_t(count) * width * 4);
            return true;
        };
        const KivLayerCompositor::RowWriter writer = [&](int first, int count, const uint8_t*) {
            for (int row = first; row < first + count; ++row) rowsWritten.push_back(row);
        };
        ASSERT_TRUE(compositor.composite({backdrop.data(), {}}, {{{nullptr, {}, true}, 0.7f}}, output.data(), width,
                                         height, reader, writer, c.area))
            << c.name;
        std::vector<int> areaRows;
        for (int row = c.top; row < c.bottom; ++row) areaRows.push_back(row);
        EXPECT_EQ(rowsRead, areaRows) << c.name;
        EXPECT_EQ(rowsWritten, areaRows) << c.name;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::size_t at = (std::size_t(y) * width + std::size_t(x)) * 4;
                const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                for (std::size_t k = 0; k < 4; ++k)
                    ASSERT_EQ(output[at + k], inside ? whole[at + k] : 77) << c.name << " at " << x << ", " << y;
            }
        }
    }
}

// The compositor itself against the reference formula, over every alpha and
// opacity edge: clear and opaque layers, a clear backdrop, no opacity.
TEST(LayerCompositorTest, followsTheReferenceFormula) {
    constexpr int width = 256, height = 9;
    std::vector<uint8_t> backdrop(width * height * 4), first(backdrop.size()), second(backdrop.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* b = &backdrop[std::size_t(y * width + x) * 4];
            uint8_t* t = &first[std::size_t(y * width + x) * 4];
            uint8_t* u = &second[std::size_t(y * width + x) * 4];
            const uint8_t b0[4] = {uint8_t(x), uint8_t(255 - x), uint8_t(y * 30), uint8_t(y == 0 ? 0 : y * 31)};
            const uint8_t t0[4] = {uint8_t(x * 7), uint8_t(y * 20), uint8_t(x ^ 0x5a), uint8_t(x)};
            const uint8_t u0[4] = {uint8_t(200), uint8_t(x / 2), uint8_t(y), uint8_t((x * 13 + y) & 255)};
            std::memcpy(b, b0, 4);
            std::memcpy(t, t0, 4);
            std::memcpy(u, u0, 4);
        }
    }
    struct Case {
        float opacityFirst, opacitySecond;
    };
    for (const Case c : {Case{1.0f, 1.0f}, Case{0.5f, 0.25f}, Case{0.0f, 1.0f}, Case{1.0f, 0.0f}}) {
        std::vector<uint8_t> actual(backdrop.size());
        ASSERT_TRUE(KivLayerCompositor().composite(
            {backdrop.data(), {}}, {{{first.data(), {}}, c.opacityFirst}, {{second.data(), {}}, c.opacitySecond}},
            actual.data(), width, height));
        std::vector<uint8_t> expected(backdrop.size());
        for (std::size_t p = 0; p < backdrop.size(); p += 4) {
            const auto stored =
                referenceStack(&backdrop[p], {{&first[p], c.opacityFirst}, {&second[p], c.opacitySecond}});
            std::memcpy(&expected[p], stored.data(), 4);
        }
        EXPECT_TRUE(testsupport::rgbaImagesNear(testsupport::nextPictureName(), actual, expected, width, height, 1))
            << c.opacityFirst << ", " << c.opacitySecond;
    }
    // A plain backdrop and layer are their colour at every pixel.
    std::vector<uint8_t> plain(4 * 4);
    ASSERT_TRUE(KivLayerCompositor().composite({nullptr, {10, 20, 30, 255}}, {{{nullptr, {250, 0, 0, 128}}, 1.0f}},
                                                plain.data(), 2, 2));
    for (std::size_t p = 0; p < plain.size(); p += 4) {
        EXPECT_TRUE(pixelsNear({plain.begin() + std::ptrdiff_t(p), plain.begin() + std::ptrdiff_t(p) + 4}, {130, 10, 15, 255}));
    }
}

// However a picture's rows and columns fall into the pieces the compositor lays
// at a time (one pixel wide, many narrow rows at once, rows wider than a piece,
// a last piece of a few rows), every pixel comes out as it does composited on
// its own, byte for byte, through layers in memory, a plain one and a blend mode.
TEST(LayerCompositorTest, aPictureOfAnyShapeGivesEachPixelAsLaidAlone) {
    struct Case {
        int width, height;
    };
    for (const Case c : {Case{1, 50}, Case{7, 300}, Case{300, 45}, Case{2048, 3}, Case{2100, 4}}) {
        const std::size_t bytes = std::size_t(c.width) * std::size_t(c.height) * 4;
        std::mt19937 random(std::uint32_t(c.width * 1000 + c.height));
        std::vector<uint8_t> backdrop(bytes), first(bytes), second(bytes);
        for (auto* picture : {&backdrop, &first, &second})
            for (uint8_t& byte : *picture) byte = uint8_t(random());
        const auto layersAt = [&](std::size_t at) {
            return std::vector<KivLayerCompositor::Layer>{{{first.data() + at, {}}, 0.8f, KivBlendingNormal},
                                                          {{nullptr, {40, 200, 90, 100}}, 0.5f, KivBlendingNormal},
                                                          {{second.data() + at, {}}, 0.6f, KivBlendingMultiply}};
        };
        std::vector<uint8_t> whole(bytes);
        KivLayerCompositor compositor;
        ASSERT_TRUE(compositor.composite({backdrop.data(), {}}, layersAt(0), whole.data(), c.width, c.height));
        for (std::size_t at = 0; at < bytes; at += 4) {
            std::array<uint8_t, 4> alone{};
            ASSERT_TRUE(compositor.composite({backdrop.data() + at, {}}, layersAt(at), alone.data(), 1, 1));
            ASSERT_TRUE(std::equal(alone.begin(), alone.end(), whole.begin() + std::ptrdiff_t(at)))
                << c.width << " × " << c.height << " at pixel " << at / 4;
        }
    }
}

// Every blend mode the compositor lays, one layer at full and at part opacity
// over backdrops of every alpha, against the reference within one 8-bit step
// (the layer program's own tolerance against it): the colours and alphas at the
// formulas' switch points (0, 1/255, one half either side, 254/255, 1) against
// one another, and pseudo-random ones. Where two colours tie in luminosity so
// closely that single precision may pick either, either answer is taken.
TEST(LayerCompositorTest, everyModeFollowsTheReferenceFormula) {
    constexpr int width = 128, height = 48;
    const std::array<uint8_t, 8> edges{0, 1, 64, 127, 128, 129, 254, 255};
    std::mt19937 random(5);
    std::vector<uint8_t> backdrop(std::size_t(width) * height * 4), layer(backdrop.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* b = &backdrop[std::size_t(y * width + x) * 4];
            uint8_t* t = &layer[std::size_t(y * width + x) * 4];
            for (int c = 0; c < 4; ++c) {
                b[c] = uint8_t(random());
                t[c] = uint8_t(random());
            }
            // The first 64 columns pair every edge value with every other, in grey
            // (rows of three) and in one channel; the alphas of the first rows are edges too.
            if (x < 64) {
                const uint8_t low = edges[std::size_t(x / 8)], high = edges[std::size_t(x % 8)];
                const int channels = y % 2 == 0 ? 3 : 1;
                for (int c = 0; c < channels; ++c) {
                    b[(c + y) % 3] = low;
                    t[(c + y) % 3] = high;
                }
            }
            if (y < 16) {
                b[3] = edges[std::size_t(y % 8)];
                t[3] = edges[std::size_t((y / 2 + x) % 8)];
            }
        }
    }
    KivLayerCompositor compositor;
    for (int mode = KivBlendingNormal; mode <= KivBlendingLuminosity; ++mode) {
        ASSERT_EQ(KivLayerCompositor::lays(mode), mode != KivBlendingDissolve) << mode;
        if (mode == KivBlendingDissolve) continue;
        for (const float opacity : {1.0f, 0.6f}) {
            std::vector<uint8_t> actual(backdrop.size());
            ASSERT_TRUE(compositor.composite({backdrop.data(), {}}, {{{layer.data(), {}}, opacity, mode}},
                                             actual.data(), width, height));
            blendref::LayerSettings settings;
            settings.merge = 1;
            settings.inputAlpha = opacity;
            // The reference's answer nearest to each pixel, for the pictures of a failure.
            std::vector<uint8_t> nearest(actual.size());
            for (std::size_t p = 0; p < actual.size(); p += 4) {
                const blendref::RGBA b = blendref::fromBytes(&backdrop[p]), t = blendref::fromBytes(&layer[p]);
                int best = 256;
                for (const blendref::RGB& B : blendref::blendColours(mode, b.c, t.c)) {
                    const std::array<int, 4> want = blendref::toBytes(blendref::layerComposite(B, b, t, settings));
                    int off = 0;
                    for (std::size_t k = 0; k < 4; ++k) off = std::max(off, std::abs(want[k] - int(actual[p + k])));
                    if (off >= best) continue;
                    best = off;
                    for (std::size_t k = 0; k < 4; ++k) nearest[p + k] = uint8_t(want[k]);
                }
            }
            EXPECT_TRUE(testsupport::rgbaImagesNear(testsupport::nextPictureName(), actual, nearest, width, height, 1))
                << "mode " << mode << " at opacity " << opacity;
        }
    }
    // A mode the compositor does not lay is refused, nothing laid.
    std::vector<uint8_t> untouched(backdrop.size(), 9);
    EXPECT_FALSE(compositor.composite({backdrop.data(), {}}, {{{layer.data(), {}}, 1.0f, KivBlendingDissolve}},
                                      untouched.data(), width, height));
    EXPECT_EQ(untouched, std::vector<uint8_t>(backdrop.size(), 9));
}

// Sources read band by band on the calling thread give the same bytes as the same
// rows in memory, however the bands fall, and the laid rows are handed on in
// order; a failing reader stops the compositing and nothing is handed on.
TEST(LayerCompositorTest, sourcesReadBandByBandMatchSourcesInMemory) {
    // Wide enough for two chunks of a row, and enough bands that the caller has to
    // wait for band buffers to be laid before reading into them again.
    constexpr int width = 300, height = 1111;
    const std::size_t bytes = std::size_t(width) * height * 4;
    std::vector<std::vector<uint8_t>> pixels(5, std::vector<uint8_t>(bytes));
    for (std::size_t s = 0; s < pixels.size(); ++s) {
        for (std::size_t p = 0; p < bytes; ++p) pixels[s][p] = uint8_t((p * (s + 3) + p / 1200 * 7 + s * 41) & 255);
    }
    const std::vector<float> opacities{1.0f, 0.6f, 0.3f, 0.9f};
    const auto layersOf = [&](const std::vector<bool>& read) {
        std::vector<KivLayerCompositor::Layer> layers;
        for (std::size_t i = 0; i < opacities.size(); ++i) layers.push_back({{read[i + 1] ? nullptr : pixels[i + 1].data(), {}, read[i + 1]}, opacities[i]});
        return layers;
    };
    std::vector<uint8_t> expected(bytes);
    KivLayerCompositor compositor;
    ASSERT_TRUE(compositor.composite({pixels[0].data(), {}}, layersOf({false, false, false, false, false}),
                                     expected.data(), width, height));

    struct Case {
        const char* name;
        std::vector<bool> read;  // the backdrop, then each layer
        int failAtRow;           // the reader fails from this row on (−1: never)
    };
    const std::thread::id caller = std::this_thread::get_id();
    for (const Case& c : {Case{"all read", {true, true, true, true, true}, -1},
                          Case{"some read", {false, true, false, true, false}, -1},
                          Case{"reader fails", {true, true, true, true, true}, 200}}) {
        std::vector<int> rowsRead(pixels.size(), 0);
        bool onCaller = true;
        const KivLayerCompositor::RowReader reader = [&](std::size_t index, int first, int count, uint8_t* destination) {
            onCaller = onCaller && std::this_thread::get_id() == caller;
            if (c.failAtRow >= 0 && first + count > c.failAtRow) return false;
            std::memcpy(destination, pixels[index].data() + std::size_t(first) * width * 4, std::size_t(count) * width * 4);
            rowsRead[index] += count;
            return true;
        };
        // The writer gets every row once, in order, on the caller's thread.
        std::vector<uint8_t> written(bytes);
        int nextRow = 0;
        const KivLayerCompositor::RowWriter writer = [&](int first, int count, const uint8_t* rows) {
            onCaller = onCaller && std::this_thread::get_id() == caller;
            EXPECT_EQ(first, nextRow);
            nextRow = first + count;
            std::memcpy(written.data() + std::size_t(first) * width * 4, rows, std::size_t(count) * width * 4);
        };
        std::vector<uint8_t> actual(bytes);
        const bool ok = compositor.composite({c.read[0] ? nullptr : pixels[0].data(), {}, c.read[0]}, layersOf(c.read),
                                             actual.data(), width, height, reader, writer);
        EXPECT_TRUE(onCaller) << c.name;
        if (c.failAtRow >= 0) {
            EXPECT_FALSE(ok) << c.name;
            EXPECT_EQ(nextRow, 0) << c.name << ": rows were written";
            continue;
        }
        ASSERT_TRUE(ok) << c.name;
        EXPECT_EQ(actual, expected) << c.name;
        EXPECT_EQ(nextRow, height) << c.name;
        EXPECT_EQ(written, expected) << c.name;
        for (std::size_t s = 0; s < pixels.size(); ++s) EXPECT_EQ(rowsRead[s], c.read[s] ? height : 0) << c.name << " " << s;
    }

    // A source to be read needs a reader, and there is a limit to how many are read at once.
    std::vector<uint8_t> out(bytes);
    EXPECT_FALSE(compositor.composite({nullptr, {}, true}, {}, out.data(), width, height));
    std::vector<KivLayerCompositor::Layer> many(KivLayerCompositor::kMaxReadSources, {{nullptr, {}, true}, 1.0f});
    EXPECT_FALSE(compositor.composite({nullptr, {}, true}, many, out.data(), width, height,
                                      [](std::size_t, int, int, uint8_t*) { return true; }));
}

}  // namespace
