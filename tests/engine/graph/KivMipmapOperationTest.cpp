#include "engine/graph/KivMipmapOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivGPUContext.h"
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

// An independent reference for one output channel of the halving: the
// program's formula in doubles on channels scaled to [0, 1], then rounded to
// the nearest byte.
Pixel halvedReference(const std::array<Pixel, 4>& block) {
    double alpha = 0;
    for (const Pixel& p : block) alpha += p[3] / 255.0;
    alpha /= 4.0;
    Pixel out{};
    for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (const Pixel& p : block) sum += alpha > 0 ? p[c] / 255.0 * (p[3] / 255.0) : p[c] / 255.0;
        const double value = alpha > 0 ? sum / 4.0 / alpha : sum / 4.0;
        out[std::size_t(c)] = uint8_t(std::floor(value * 255.0 + 0.5));
    }
    out[3] = uint8_t(std::floor(alpha * 255.0 + 0.5));
    return out;
}

// Children in RAM on a software renderer are halved by the CPU loop: each
// quarter against the independent reference and against the halving program on
// the same children in textures, within one level (the program rounds floats
// at half-way values), across visible edges, a plain child and a missing one
// (whose quarter keeps its pixels); child and output stay in RAM.
TEST_F(KivMipmapOperationTest, ChildrenInRAMAreHalvedOnTheCPUAsTheProgramHalvesThem) {
    if (!KivGPUContext::rendersOnTheCPU()) GTEST_SKIP() << "the CPU halving is made for a software renderer";
    constexpr int side = 32;
    const auto patterned = [](int seed) {
        std::vector<uint8_t> px;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const int band = (x * 3 + y * 5 + seed * 11) % 17;
                // Transparent pixels carry colours too, and alpha runs over its range.
                px.push_back(uint8_t(x * 8 + seed * 50));
                px.push_back(uint8_t(y * 8 + 3));
                px.push_back(uint8_t((x * y + seed) * 13));
                px.push_back(band < 5 ? 0 : uint8_t(band * 15 + seed));
            }
        return px;
    };
    struct Case {
        const char* name;
        double visibleWidth, visibleHeight;  // the output's visible part, as a fraction
        bool plainFourth, missingSecond;
    };
    const Case cases[] = {
        {"whole", 1.0, 1.0, false, false},
        {"odd visible edges", 23.0 / side, 29.0 / side, false, false},
        {"edge inside the first quarters", 11.0 / side, 1.0, false, false},
        {"plain child and a missing one", 1.0, 1.0, true, true},
    };
    const Pixel keep = {9, 8, 7, 200};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<std::vector<uint8_t>, 4> pixels;
        std::array<std::shared_ptr<KivStorage2>, 4> ram, gpu;
        for (int i = 0; i < 4; ++i) {
            pixels[std::size_t(i)] = patterned(i);
            ram[std::size_t(i)] = storageWithPixels(side, side, KivPixelFormat::RGBA8, pixels[std::size_t(i)], false);
            gpu[std::size_t(i)] = storageWithPixels(side, side, KivPixelFormat::RGBA8, pixels[std::size_t(i)], true);
        }
        const Color plain = Color::colorWithRed(0.2, 0.6, 1.0, 0.4);
        if (c.plainFourth) {
            ram[3] = KivStorage2::initWithSize(CGSizeMake(side, side), plain, KivPixelFormat::RGBA8);
            gpu[3] = KivStorage2::initWithSize(CGSizeMake(side, side), plain, KivPixelFormat::RGBA8);
        }
        if (c.missingSecond) ram[1] = gpu[1] = nullptr;
        std::vector<uint8_t> filled;
        for (int i = 0; i < side * side; ++i) filled.insert(filled.end(), keep.begin(), keep.end());
        std::shared_ptr<KivStorage2> outputs[2] = {
            storageWithPixels(side, side, KivPixelFormat::RGBA8, filled, false),
            storageWithPixels(side, side, KivPixelFormat::RGBA8, filled, true)};
        for (auto& output : outputs) {
            output->setLevel(2);
            output->setTextureCoords(CGRectMake(0, 0, c.visibleWidth, c.visibleHeight));
            made.push_back(output);
        }
        for (auto& children : {ram, gpu})
            for (const auto& child : children)
                if (child) made.push_back(child);
        auto op = levelOperation(2);
        run(*op, outputs[0], ram);
        // Nothing took a texture.
        EXPECT_EQ(outputs[0]->framebuffer(), KivStorage2::kNoGLName);
        ASSERT_NE(outputs[0]->data8(), nullptr);
        for (const auto& child : ram)
            EXPECT_TRUE(!child || child->plainColor() || child->framebuffer() == KivStorage2::kNoGLName);
        std::vector<uint8_t> cpu(std::size_t(side) * side * 4);
        for (int y = 0; y < side; ++y)
            std::memcpy(cpu.data() + std::size_t(y) * side * 4, outputs[0]->data8() + std::size_t(y) * std::size_t(outputs[0]->bytesPerRow()),
                        std::size_t(side) * 4);
        run(*levelOperation(2), outputs[1], gpu);
        const std::vector<uint8_t> program = pixelsOf(*outputs[1]);

        const int half = side / 2;
        const int shownX = int(std::lround(c.visibleWidth * side)), shownY = int(std::lround(c.visibleHeight * side));
        int worstReference = 0, worstProgram = 0, offReference = 0, offProgram = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const int quarter = (x >= half ? 1 : 0) + (y >= half ? 2 : 0);
                const int left = (quarter % 2) * half, top = (quarter / 2) * half;
                Pixel expected = keep;
                if (c.missingSecond && quarter == 1) {
                    expected = keep;
                } else if (c.plainFourth && quarter == 3) {
                    expected = {51, 153, 255, 102};
                } else {
                    // The last child pixel inside the visible part, which blocks beyond it repeat.
                    const int lastX = std::max(0, 2 * (shownX - left) - 1), lastY = std::max(0, 2 * (shownY - top) - 1);
                    const auto child = [&](int cx, int cy) {
                        const uint8_t* p = pixels[std::size_t(quarter)].data() +
                                           (std::size_t(std::min(cy, lastY)) * side + std::size_t(std::min(cx, lastX))) * 4;
                        return Pixel{p[0], p[1], p[2], p[3]};
                    };
                    const int bx = 2 * (x - left), by = 2 * (y - top);
                    expected = halvedReference({child(bx, by), child(bx + 1, by), child(bx, by + 1), child(bx + 1, by + 1)});
                }
                for (std::size_t k = 0; k < 4; ++k) {
                    const std::size_t i = (std::size_t(y) * side + std::size_t(x)) * 4 + k;
                    worstReference = std::max(worstReference, std::abs(int(cpu[i]) - int(expected[k])));
                    worstProgram = std::max(worstProgram, std::abs(int(cpu[i]) - int(program[i])));
                    offReference += cpu[i] != expected[k];
                    offProgram += cpu[i] != program[i];
                }
            }
        // Off by one from the reference only where the value lies (within the
        // reference's rounding of its quotients by 255) half-way between two
        // bytes: under one channel in fifty, where a loop that truncated would be
        // off in about half. The program's conversion to bytes rounds its floats
        // less closely: off by one in up to one channel in six, never by more.
        EXPECT_LE(worstReference, 1);
        EXPECT_LE(worstProgram, 1);
        EXPECT_LE(offReference, side * side * 4 / 50);
        EXPECT_LE(offProgram, side * side * 4 / 6);
    }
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
