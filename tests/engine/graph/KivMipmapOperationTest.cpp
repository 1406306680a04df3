#include "engine/graph/KivMipmapOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "tests/engine/graph/GraphTestSupport.h"

namespace {

using Pixel = std::array<uint8_t, 4>;

constexpr Pixel kRed = {255, 0, 0, 255};
constexpr Pixel kGreen = {0, 255, 0, 255};
constexpr Pixel kBlue = {0, 0, 255, 255};
constexpr Pixel kWhite = {255, 255, 255, 255};
constexpr Pixel kClear = {0, 0, 0, 0};

class KivMipmapOperationTest : public GraphTest {
protected:
    static constexpr int kTile = 4;

    std::vector<std::shared_ptr<KivStorage2>> made;

    void TearDown() override {
        for (auto& s : made) s->cleanup();
        GraphTest::TearDown();
    }

    // A tile whose pixel (x, y) is at(x, y), in the texture form.
    std::shared_ptr<KivStorage2> tile(const std::function<Pixel(int, int)>& at, int level = 1) {
        std::vector<uint8_t> px;
        for (int y = 0; y < kTile; ++y)
            for (int x = 0; x < kTile; ++x) {
                const Pixel p = at(x, y);
                px.insert(px.end(), p.begin(), p.end());
            }
        auto s = storageWithPixels(kTile, kTile, KivPixelFormat::RGBA8, px, true);
        s->setLevel(level);
        made.push_back(s);
        return s;
    }
    std::shared_ptr<KivStorage2> plainTile(const Color& colour, int level = 1) {
        auto s = KivStorage2::initWithSize(CGSizeMake(kTile, kTile), colour, KivPixelFormat::RGBA8);
        s->setLevel(level);
        made.push_back(s);
        return s;
    }
    std::shared_ptr<KivStorage2> outputTile(int level, const Pixel& fill) {
        auto s = tile([&](int, int) { return fill; }, level);
        s->setDirty(true);
        return s;
    }
    static Pixel at(KivStorage2& s, int x, int y) {
        const std::vector<uint8_t> px = pixelsOf(s);
        const std::size_t i = static_cast<std::size_t>((y * s.width() + x) * 4);
        return {px[i], px[i + 1], px[i + 2], px[i + 3]};
    }
    static ::testing::AssertionResult near(const Pixel& actual, const Pixel& expected) {
        for (int c = 0; c < 4; ++c)
            if (std::abs(int(actual[c]) - int(expected[c])) > 1)
                return ::testing::AssertionFailure() << int(actual[0]) << "," << int(actual[1]) << "," << int(actual[2])
                                                     << "," << int(actual[3]) << " instead of " << int(expected[0])
                                                     << "," << int(expected[1]) << "," << int(expected[2]) << ","
                                                     << int(expected[3]);
        return ::testing::AssertionSuccess();
    }

    std::shared_ptr<KivMipmapOperation> levelOperation(int level) {
        auto op = KivMipmapOperation::createOperation();
        op->setParameter(level, KivParameterKey::level);
        return op;
    }
    void run(KivMipmapOperation& op, const std::shared_ptr<KivStorage2>& output,
             std::array<std::shared_ptr<KivStorage2>, 4> inputs) {
        op.setInputStorage1(inputs[0]);
        op.setInputStorage2(inputs[1]);
        op.setInputStorage3(inputs[2]);
        op.setInputStorage4(inputs[3]);
        op.setOutputStorage(output);
        op.process();
    }
};

TEST_F(KivMipmapOperationTest, HalvingTwoRedAndTwoTransparentPixelsGivesRedAtHalfAlpha) {
    // Red columns between transparent ones that carry a dark colour: every 2 × 2
    // block holds two of each, and the dark colour must not show.
    auto child = tile([](int x, int) { return x % 2 ? Pixel{20, 20, 20, 0} : kRed; });
    auto output = outputTile(2, kBlue);
    auto op = levelOperation(2);
    run(*op, output, {child, nullptr, nullptr, nullptr});
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_TRUE(near(at(*output, x, y), {255, 0, 0, 128})) << x << "," << y;
    EXPECT_FALSE(output->plainColor());
    // The quarters of the missing children keep what they had.
    EXPECT_TRUE(near(at(*output, 3, 3), kBlue));
    EXPECT_TRUE(near(at(*output, 2, 0), kBlue));

    // Four transparent pixels give alpha 0 with their plain mean colour (one
    // opaque pixel elsewhere keeps the tile from being plain).
    auto transparent = tile([](int x, int y) {
        if (x == 3 && y == 3) return kBlue;
        return x % 2 ? Pixel{200, 0, 0, 0} : Pixel{0, 100, 0, 0};
    });
    transparent->setMipmapDirty(true);
    run(*op, output, {transparent, nullptr, nullptr, nullptr});
    EXPECT_TRUE(near(at(*output, 0, 0), {100, 50, 0, 0}));
}

TEST_F(KivMipmapOperationTest, AllClearChildrenClearTheOutputAndMarkEverythingClean) {
    auto output = outputTile(2, kBlue);
    std::array<std::shared_ptr<KivStorage2>, 4> children;
    for (auto& c : children) c = plainTile(Color::clearColor());
    children[3] = plainTile(Color::colorWithRed(1, 0, 0, 0));  // any transparent colour
    auto op = levelOperation(2);
    run(*op, output, children);
    EXPECT_TRUE(output->isEmpty());
    EXPECT_FALSE(output->dirty());
    for (auto& c : children) EXPECT_FALSE(c->mipmapDirty());
}

TEST_F(KivMipmapOperationTest, OneDirtyChildRedrawsOnlyItsQuarter) {
    auto output = outputTile(2, kWhite);
    std::array<std::shared_ptr<KivStorage2>, 4> children = {
        tile([](int, int) { return kRed; }), tile([](int, int) { return kGreen; }),
        tile([](int, int) { return kBlue; }), plainTile(Color::colorWithRed(1, 0, 0, 0.5))};
    auto op = levelOperation(2);
    run(*op, output, children);
    const Pixel quarters[4] = {kRed, kGreen, kBlue, {255, 0, 0, 128}};
    for (int q = 0; q < 4; ++q)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                ASSERT_TRUE(near(at(*output, x + (q % 2) * 2, y + (q / 2) * 2), quarters[q])) << "quarter " << q + 1;

    // Only child 2 changed since; child 1 changed too but without saying so.
    auto changed1 = tile([](int, int) { return kWhite; });
    changed1->setMipmapDirty(false);
    auto changed2 = tile([](int, int) { return kBlue; });
    children[0] = changed1;
    children[1] = changed2;
    for (auto& c : children) EXPECT_TRUE(c == changed2 || !c->mipmapDirty());
    run(*op, output, children);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            EXPECT_TRUE(near(at(*output, x, y), kRed)) << "the untouched quarter was redrawn";
            EXPECT_TRUE(near(at(*output, x + 2, y), kBlue)) << "the changed quarter was not redrawn";
            EXPECT_TRUE(near(at(*output, x, y + 2), kBlue));
            EXPECT_TRUE(near(at(*output, x + 2, y + 2), {255, 0, 0, 128}));
        }
    EXPECT_FALSE(changed2->mipmapDirty());
}

TEST_F(KivMipmapOperationTest, AtTheVisibleEdgeTheBlockRepeatsTheLastVisiblePixels) {
    // The output shows three of its four columns; the top-right child holds the
    // columns red, green, blue, white.
    auto output = outputTile(2, kClear);
    output->setTextureCoords(CGRectMake(0, 0, 0.75, 1));
    const Pixel columns[4] = {kRed, kGreen, kBlue, kWhite};
    auto child = tile([&](int x, int) { return columns[x]; });
    auto op = levelOperation(2);
    run(*op, output, {nullptr, child, nullptr, nullptr});
    EXPECT_TRUE(near(at(*output, 2, 0), {128, 128, 0, 255}));
    // Column 3 lies beyond the visible part: it repeats the last visible child column.
    EXPECT_TRUE(near(at(*output, 3, 0), kGreen));
}

TEST_F(KivMipmapOperationTest, RetilingDrawsTheOverlappingLayerTilesOntoTheDocumentGrid) {
    // Layer tiles start 2 pixels left of the document tile: the document tile takes
    // the right half of one and the left half of the next, after being cleared
    // (only two of four inputs).
    auto left = tile([](int x, int) { return x < 2 ? kBlue : kRed; });
    left->setUntrimmedRectInDocumentSpace(CGRectMake(-2, 0, kTile, kTile));
    auto right = tile([](int x, int) { return x < 2 ? kGreen : kWhite; });
    right->setUntrimmedRectInDocumentSpace(CGRectMake(2, 0, kTile, kTile));
    auto output = outputTile(1, kWhite);
    output->setUntrimmedRectInDocumentSpace(CGRectMake(0, 0, kTile, kTile));
    auto op = levelOperation(1);
    run(*op, output, {left, right, nullptr, nullptr});
    const Pixel expected[4] = {kRed, kRed, kGreen, kGreen};
    for (int x = 0; x < kTile; ++x)
        for (int y = 0; y < kTile; ++y) ASSERT_TRUE(near(at(*output, x, y), expected[x])) << x << "," << y;

    // A layer tile covering only the top half leaves the rest transparent.
    auto top = tile([](int, int) { return kRed; });
    top->setUntrimmedRectInDocumentSpace(CGRectMake(0, -2, kTile, kTile));
    run(*op, output, {top, nullptr, nullptr, nullptr});
    EXPECT_TRUE(near(at(*output, 1, 1), kRed));
    EXPECT_TRUE(near(at(*output, 1, 2), kClear));
}

TEST_F(KivMipmapOperationTest, LevelOnePassesAlignedLayersThrough) {
    auto layer = KivNode3::createNode();
    auto mipmapNode = KivNode3::createNode();
    layer->connectToParentNode(mipmapNode);
    auto op = levelOperation(1);
    EXPECT_EQ(op->processingMode(), KivProcessingModePassInput1);  // no node
    op->setNode(mipmapNode);
    EXPECT_EQ(op->processingMode(), KivProcessingModePassInput1);  // the layer has no buffer
    layer->setMipmapBuffer(KivMipmapBuffer::createMipmapBuffer());
    EXPECT_EQ(op->processingMode(), KivProcessingModePassInput1);
    layer->mipmapBuffer()->setOffsetToDocumentTopLeftCornerInDocumentSpace(CGPointMake(100, 0));
    EXPECT_EQ(op->processingMode(), KivProcessingModeMipmap);
    layer->mipmapBuffer()->setOffsetToDocumentTopLeftCornerInDocumentSpace(CGPointMake(0, 0));
    layer->mipmapBuffer()->setTileSize(256);
    EXPECT_EQ(op->processingMode(), KivProcessingModeMipmap);
    for (int level : {2, 3, 4}) EXPECT_EQ(levelOperation(level)->processingMode(), KivProcessingModeMipmap);
    layer->mipmapBuffer()->cleanup();
    layer->cleanup();
    mipmapNode->cleanup();
}

}  // namespace
