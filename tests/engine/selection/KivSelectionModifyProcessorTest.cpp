#include "FakeSelectionMask.h"

#include "engine/graph/KivDistanceOperation.h"
#include "engine/selection/KivSelectionMaskFilters.h"
#include "engine/selection/KivSelectionModifyProcessor.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivTiledBuffer.h"
#include "tests/support/ImageComparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// A mask larger than one tile, starting left of and above the document, so that
// the passes cross tile seams and read past the mask's edges.
constexpr CGRect kMaskRect{{-40, -24}, {700, 560}};
constexpr int kWidth = 700;
constexpr int kHeight = 560;

// A selection mask kept in tiles, as the document keeps its own.
class TiledSelectionMask : public KivSelectionMask {
public:
    TiledSelectionMask() {
        buffer_ = KivMipmapBuffer::createMipmapBuffer();
        buffer_->setRectInDocumentSpace(kMaskRect);
        buffer_->setOffsetToDocumentTopLeftCornerInDocumentSpace(CGPointMake(0, 0));
        buffer_->setFormat(KivPixelFormat::OneComponent8);
        buffer_->setColorForCreatedStorages(Color::clearColor());
        buffer_->prepareMipmapsFromLevel(1, 1);
        buffer_->setName(QStringLiteral("Test Mask Mipmap Buffer"));
        buffer_->bufferInLevel(1)->updateTileDataIfNecessary();
    }
    ~TiledSelectionMask() override { buffer_->cleanup(); }

    const std::shared_ptr<KivStorage2>& storage() const override { return none_; }
    int64_t combineMode() const override { return KivSelectionCombineModeNew; }
    CGRect maskRectInDocumentSpace() const override { return kMaskRect; }
    CGSize maskDocumentSize() const override { return CGSizeMake(600, 500); }
    std::shared_ptr<KivTiledBuffer> getTiledBuffer() const override { return buffer_->bufferInLevel(1); }
    std::shared_ptr<KivStorage2> compositeRAMStorage(bool) override { return nullptr; }
    CGPoint convertPointFromDocumentSpaceToOpenGL(CGPoint point) const override { return point; }
    double canvasScaleFactor() const override { return 1; }
    CGSize canvasOpenGLSize() const override { return CGSizeMake(0, 0); }
    void renderMarchingAntsFromCopy(KivStorage2& copy) override {
        antsCopies.push_back(SelectionTest::pixelsOf(copy));
    }

    void load(const std::vector<uint8_t>& pixels) {
        getTiledBuffer()->loadRawBytes(pixels.data(), KivPixelFormat::OneComponent8, kMaskRect.size, kWidth, 1,
                                       kMaskRect.origin);
    }
    std::vector<uint8_t> values() const {
        const auto copy = getTiledBuffer()->getRAMStorageWithRect(CGRectInfinite);
        std::vector<uint8_t> result = SelectionTest::pixelsOf(*copy);
        copy->cleanup();
        return result;
    }

    std::vector<std::vector<uint8_t>> antsCopies;

private:
    std::shared_ptr<KivMipmapBuffer> buffer_;
    std::shared_ptr<KivStorage2> none_;
};

// A large block touching the mask's left edge with a two-pixel line leaving it,
// a disc across the seam of the first tiles, a hole, and a lone dot; every
// pixel wholly selected or not at all.
std::vector<uint8_t> figure() {
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight, 0);
    auto at = [&](int x, int y) -> uint8_t& { return pixels[size_t(y) * kWidth + size_t(x)]; };
    for (int y = 60; y < 300; ++y)
        for (int x = 0; x < 260; ++x) at(x, y) = 255;
    for (int y = 150; y < 190; ++y)
        for (int x = 100; x < 140; ++x) at(x, y) = 0;
    for (int y = 120; y < 122; ++y)
        for (int x = 260; x < 480; ++x) at(x, y) = 255;
    for (int y = 380; y < 540; ++y)
        for (int x = 460; x < 620; ++x) {
            if (std::hypot(x - 540.0, y - 460.0) < 70) at(x, y) = 255;
        }
    at(620, 100) = 255;
    return pixels;
}

struct ModifyCase {
    const char* name;
    int radius;
    // The command through the processor, and the CPU loops it must match.
    std::function<void(KivSelectionModifyProcessor&, int)> command;
    std::function<void(const KivMaskPlane&, int)> reference;
    // How far an edge may lie from the reference's, in whole pixels (see below).
    int edgeShift = 0;
};

class KivSelectionModifyProcessorTest : public SelectionTest, public ::testing::WithParamInterface<ModifyCase> {};

// The tile passes against the CPU loops over the whole mask. The passes carry
// distances as whole pixels and a fraction in 8-bit channels, so a value of the
// one-pixel rim may land a level away from the loops' exact distance: one level
// is the tolerance. The blur's program keeps its two passes apart as 8-bit
// values where the loops sum in floats throughout, and its 16-bit weights
// round the curve's: within the same level. Smooth's second pass measures from the first pass's rim as
// partial coverage, where the loops count a rim pixel as selected or not by
// the 128 threshold; its edge may therefore lie up to a pixel from the loops',
// and each of its values is held to lie, within the level, between the lowest
// and the highest reference value of its 3 × 3 neighbourhood.
constexpr int kTolerance = 1;

// For each pixel, the reference value itself when the actual one is within the
// tolerance of it, else the actual value brought into the range of the
// reference over the neighbourhood of the shift.
std::vector<uint8_t> referenceWithShiftedEdges(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected,
                                               int shift) {
    std::vector<uint8_t> result = expected;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const size_t i = size_t(y) * kWidth + size_t(x);
            if (std::abs(actual[i] - expected[i]) <= kTolerance) continue;
            int low = 255, high = 0;
            for (int qy = std::max(0, y - shift); qy <= std::min(kHeight - 1, y + shift); ++qy)
                for (int qx = std::max(0, x - shift); qx <= std::min(kWidth - 1, x + shift); ++qx) {
                    low = std::min<int>(low, expected[size_t(qy) * kWidth + size_t(qx)]);
                    high = std::max<int>(high, expected[size_t(qy) * kWidth + size_t(qx)]);
                }
            result[i] = uint8_t(std::clamp<int>(actual[i], low, high));
        }
    return result;
}

TEST_P(KivSelectionModifyProcessorTest, TilePassesMatchTheCPULoops) {
    const ModifyCase& c = GetParam();
    const std::vector<uint8_t> source = figure();

    std::vector<uint8_t> expected = source;
    c.reference(KivMaskPlane{expected.data(), kWidth, kHeight, kWidth}, c.radius);
    ASSERT_NE(expected, source) << "the command changes nothing on the figure";

    auto mask = std::make_shared<TiledSelectionMask>();
    mask->load(source);
    ASSERT_EQ(mask->values(), source);
    const auto processor = KivSelectionModifyProcessor::initWithSelection(mask);
    processor->setPixelLoopsOnTheCPU(false);
    c.command(*processor, c.radius);

    const std::vector<uint8_t> actual = mask->values();
    EXPECT_TRUE(testsupport::pixelBytesNear(actual, referenceWithShiftedEdges(actual, expected, c.edgeShift), kWidth,
                                            kHeight, 1, kTolerance));
    ASSERT_EQ(mask->antsCopies.size(), 1u);
    EXPECT_EQ(mask->antsCopies.front(), actual);
    // Nothing of the command is kept for the next one.
    EXPECT_FALSE(processor->operation() || processor->operation2() || processor->inputBuffer() ||
                 processor->outputMipmapBuffer() || processor->outputMipmapBuffer2());
}

void expand(KivSelectionModifyProcessor& p, int r) { p.expandWithRadius(r); }
void contract(KivSelectionModifyProcessor& p, int r) { p.contractWithRadius(r); }
void border(KivSelectionModifyProcessor& p, int r) { p.borderWithRadius(r); }
void smooth(KivSelectionModifyProcessor& p, int r) { p.smoothWithRadius(r); }
void blur(KivSelectionModifyProcessor& p, int r) { p.blurWithRadius(r); }
void expandLoops(const KivMaskPlane& m, int r) { KivDistanceMask(m, r, KivMaskDistance::Outside); }
void contractLoops(const KivMaskPlane& m, int r) { KivDistanceMask(m, r, KivMaskDistance::Inside); }
void borderLoops(const KivMaskPlane& m, int r) { KivDistanceMask(m, r, KivMaskDistance::Centre); }
void smoothLoops(const KivMaskPlane& m, int r) { KivSmoothMask(m, r); }
void blurLoops(const KivMaskPlane& m, int r) { KivBlurMask(m, r, false); }

INSTANTIATE_TEST_SUITE_P(
    Cases, KivSelectionModifyProcessorTest,
    ::testing::Values(ModifyCase{"expand2", 2, expand, expandLoops}, ModifyCase{"expand17", 17, expand, expandLoops},
                      ModifyCase{"contract2", 2, contract, contractLoops},
                      ModifyCase{"contract17", 17, contract, contractLoops},
                      ModifyCase{"border2", 2, border, borderLoops}, ModifyCase{"border17", 17, border, borderLoops},
                      ModifyCase{"smooth2", 2, smooth, smoothLoops, 1},
                      ModifyCase{"smooth17", 17, smooth, smoothLoops, 1},
                      ModifyCase{"blur2", 2, blur, blurLoops}, ModifyCase{"blur17", 17, blur, blurLoops},
                      // Beyond the distance operation's reach the loops take over.
                      ModifyCase{"expandPastTheOperationsRadius", KivDistanceOperation::kMaxRadius + 1, expand,
                                 expandLoops}),
    [](const auto& info) { return std::string(info.param.name); });

// The choice of path: on this software renderer the commands run the CPU loops
// unless told otherwise, and forced passes are really the tile passes, which
// read an anti-aliased edge as partial coverage where the loops threshold it.
class KivSelectionModifyProcessorPathTest : public SelectionTest {};

TEST_F(KivSelectionModifyProcessorPathTest, RunsTheLoopsOnASoftwareRendererUnlessTheTilePassesAreForced) {
    std::vector<uint8_t> source(size_t(kWidth) * kHeight, 0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double d = std::hypot(x - 300.0, y - 260.0);
            source[size_t(y) * kWidth + size_t(x)] = uint8_t(std::lround(255 * std::clamp(100.5 - d, 0.0, 1.0)));
        }
    std::vector<uint8_t> loops = source;
    expandLoops(KivMaskPlane{loops.data(), kWidth, kHeight, kWidth}, 3);

    for (const std::optional<bool> onTheCPU : {std::optional<bool>(), std::optional<bool>(false)}) {
        auto mask = std::make_shared<TiledSelectionMask>();
        mask->load(source);
        const auto processor = KivSelectionModifyProcessor::initWithSelection(mask);
        processor->setPixelLoopsOnTheCPU(onTheCPU);
        if (!onTheCPU) {
            ASSERT_TRUE(processor->pixelLoopsOnTheCPU()) << "this machine renders on a GPU";
        }
        processor->expandWithRadius(3);
        if (onTheCPU)
            EXPECT_NE(mask->values(), loops);
        else
            EXPECT_EQ(mask->values(), loops);
    }
}

}  // namespace
