#include "engine/graph/KivMipmapOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivHalfFloats.h"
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

    // The four children of a level-2 halving, held in RAM and in textures, of
    // the same pixels (in the format), the fourth plain and the second missing
    // when asked; and the two outputs filled with `keep`, in RAM and in a
    // texture, of the visible part (fractions of the side).
    struct Halving {
        std::array<std::shared_ptr<KivStorage2>, 4> ram, gpu;
        std::array<std::shared_ptr<KivStorage2>, 2> outputs;
    };
    Halving halving(int side, int64_t format, const std::array<std::vector<uint8_t>, 4>& pixels, bool plainFourth,
                    bool missingSecond, const Pixel& keep, double visibleWidth, double visibleHeight) {
        Halving made_;
        for (std::size_t i = 0; i < 4; ++i) {
            made_.ram[i] = storageWithPixels(side, side, format, pixels[i], false);
            made_.gpu[i] = storageWithPixels(side, side, format, pixels[i], true);
        }
        if (plainFourth) {
            const Color plain = Color::colorWithRed(0.2, 0.6, 1.0, 0.4);
            made_.ram[3] = KivStorage2::initWithSize(CGSizeMake(side, side), plain, format);
            made_.gpu[3] = KivStorage2::initWithSize(CGSizeMake(side, side), plain, format);
        }
        if (missingSecond) made_.ram[1] = made_.gpu[1] = nullptr;
        std::vector<uint8_t> filled;
        for (int i = 0; i < side * side; ++i) filled.insert(filled.end(), keep.begin(), keep.end());
        made_.outputs = {storageWithPixels(side, side, KivPixelFormat::RGBA8, filled, false),
                         storageWithPixels(side, side, KivPixelFormat::RGBA8, filled, true)};
        for (auto& output : made_.outputs) {
            output->setLevel(2);
            output->setTextureCoords(CGRectMake(0, 0, visibleWidth, visibleHeight));
            made.push_back(output);
        }
        for (const auto& children : {made_.ram, made_.gpu})
            for (const auto& child : children)
                if (child) made.push_back(child);
        return made_;
    }

    // What a level-2 halving of side × side children is expected to give, row
    // by row as bytes: `keep` in a missing second quarter, the plain colour in a
    // plain fourth, else block(quarter, cells) for the output pixel's 2 × 2 child
    // pixels (x, y), those beyond the last child pixel inside the visible part
    // repeating it.
    template <class Block>
    static std::vector<uint8_t> expectedHalving(int side, double visibleWidth, double visibleHeight, bool plainFourth,
                                                bool missingSecond, const Pixel& keep, Block block) {
        const int half = side / 2;
        const int shownX = int(std::lround(visibleWidth * side)), shownY = int(std::lround(visibleHeight * side));
        std::vector<uint8_t> expected;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const int quarter = (x >= half ? 1 : 0) + (y >= half ? 2 : 0);
                const int left = (quarter % 2) * half, top = (quarter / 2) * half;
                Pixel pixel = keep;
                if (plainFourth && quarter == 3) {
                    pixel = {51, 153, 255, 102};
                } else if (!(missingSecond && quarter == 1)) {
                    const int lastX = std::max(0, 2 * (shownX - left) - 1), lastY = std::max(0, 2 * (shownY - top) - 1);
                    std::array<std::pair<int, int>, 4> cells;
                    for (std::size_t k = 0; k < 4; ++k)
                        cells[k] = {std::min(2 * (x - left) + int(k % 2), lastX), std::min(2 * (y - top) + int(k / 2), lastY)};
                    pixel = block(quarter, cells);
                }
                expected.insert(expected.end(), pixel.begin(), pixel.end());
            }
        return expected;
    }

    // How far two pictures of RGBA bytes lie apart: the largest difference of a
    // channel, the channels that differ, and the alpha channels among them.
    struct Differences {
        int worst = 0, off = 0, offAlpha = 0;
    };
    static Differences differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        Differences found;
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
            found.worst = std::max(found.worst, std::abs(int(a[i]) - int(b[i])));
            found.off += a[i] != b[i];
            found.offAlpha += i % 4 == 3 && a[i] != b[i];
        }
        return found;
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
        for (std::size_t i = 0; i < 4; ++i) pixels[i] = patterned(int(i));
        const auto [ram, gpu, outputs] =
            halving(side, KivPixelFormat::RGBA8, pixels, c.plainFourth, c.missingSecond, keep, c.visibleWidth, c.visibleHeight);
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

        const std::vector<uint8_t> expected = expectedHalving(
            side, c.visibleWidth, c.visibleHeight, c.plainFourth, c.missingSecond, keep,
            [&](int quarter, const std::array<std::pair<int, int>, 4>& cells) {
                std::array<Pixel, 4> block;
                for (std::size_t k = 0; k < 4; ++k) {
                    const uint8_t* p = pixels[std::size_t(quarter)].data() +
                                       (std::size_t(cells[k].second) * side + std::size_t(cells[k].first)) * 4;
                    block[k] = Pixel{p[0], p[1], p[2], p[3]};
                }
                return halvedReference(block);
            });
        const Differences reference = differences(cpu, expected), fromProgram = differences(cpu, program);
        // Off by one from the reference only where the value lies (within the
        // reference's rounding of its quotients by 255) half-way between two
        // bytes: under one channel in fifty, where a loop that truncated would be
        // off in about half. The program's conversion to bytes rounds its floats
        // less closely: off by one in up to one channel in six, never by more.
        EXPECT_LE(reference.worst, 1);
        EXPECT_LE(fromProgram.worst, 1);
        EXPECT_LE(reference.off, side * side * 4 / 50);
        EXPECT_LE(fromProgram.off, side * side * 4 / 6);
    }
}

// Half-float children (a stroke's tiles) in RAM are halved on the CPU into
// bytes as the halving program halves the same children in textures, and as an
// independent reference in doubles does: content over and beyond [0, 1],
// transparent pixels carrying colours, partly covered children, a child all
// transparent, visible parts of odd sizes, and a plain child beside a missing
// one (whose quarter keeps its pixels). The loop rounds the exact quotient (off
// from the reference only at a tie); the software renderer's quotient for the
// colours is a few parts in 10^4 off, so near half-way between two bytes it
// may round the other way: off by one, never more, in a colour channel in
// twenty-five at most (one in thirty to seventy here), alpha never.
TEST_F(KivMipmapOperationTest, HalfFloatChildrenAreHalvedOnTheCPUAsTheProgramHalvesThem) {
    if (!KivGPUContext::rendersOnTheCPU()) GTEST_SKIP() << "the CPU halving is made for a software renderer";
    constexpr int side = 64;
    enum class Content { Varied, PartlyCovered, Transparent };
    const auto halves = [](int seed, Content content) {
        std::vector<uint8_t> px;
        uint32_t state = 2654435761u * uint32_t(seed + 1);
        const auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return float(state >> 8) / float(1u << 24);
        };
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                float pixel[4] = {next() * 1.1f - 0.05f, next(), next() * next(), next()};
                // Alpha fine near both ends, exact zeros and ones among it.
                if ((x + y + seed) % 7 == 0) pixel[3] = 0.0f;
                if ((x * 3 + y) % 11 == 0) pixel[3] = 1.0f;
                if ((x + 2 * y) % 13 == 0) pixel[3] = next() / 512.0f;
                if (content == Content::PartlyCovered && (x - side / 2) * (x - side / 2) + (y - 20) * (y - 20) > 400)
                    pixel[3] = 0.0f;
                // One pixel in a corner keeps an all-transparent child from being plain.
                if (content == Content::Transparent && x + y > 0) pixel[3] = 0.0f;
                for (const float value : pixel) {
                    const uint16_t half = KivHalfFloats::narrow(value);
                    px.push_back(uint8_t(half & 0xFF));
                    px.push_back(uint8_t(half >> 8));
                }
            }
        return px;
    };
    struct Case {
        const char* name;
        double visibleWidth, visibleHeight;  // the output's visible part, as a fraction
        Content content;
        bool plainFourth, missingSecond;
    };
    const Case cases[] = {
        {"whole", 1.0, 1.0, Content::Varied, false, false},
        {"partly covered", 1.0, 1.0, Content::PartlyCovered, false, false},
        {"all transparent", 1.0, 1.0, Content::Transparent, false, false},
        {"odd visible edges", 45.0 / side, 59.0 / side, Content::Varied, false, false},
        {"edge inside the first quarters", 21.0 / side, 1.0, Content::PartlyCovered, false, false},
        {"plain child and a missing one", 1.0, 1.0, Content::Varied, true, true},
    };
    const Pixel keep = {9, 8, 7, 200};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<std::vector<uint8_t>, 4> pixels;
        for (std::size_t i = 0; i < 4; ++i) pixels[i] = halves(int(i), c.content);
        const auto [ram, gpu, outputs] = halving(side, KivPixelFormat::RGBAHalf, pixels, c.plainFourth, c.missingSecond,
                                                 keep, c.visibleWidth, c.visibleHeight);
        const std::uint64_t before = KivGPUContext::sharedContext()->draws();
        run(*levelOperation(2), outputs[0], ram);
        EXPECT_EQ(KivGPUContext::sharedContext()->draws(), before) << "nothing is drawn";
        EXPECT_EQ(outputs[0]->framebuffer(), KivStorage2::kNoGLName);
        for (const auto& child : ram)
            EXPECT_TRUE(!child || child->plainColor() || child->framebuffer() == KivStorage2::kNoGLName);
        run(*levelOperation(2), outputs[1], gpu);
        const std::vector<uint8_t> cpu = pixelsOf(*outputs[0]), program = pixelsOf(*outputs[1]);

        const std::vector<uint8_t> expected = expectedHalving(
            side, c.visibleWidth, c.visibleHeight, c.plainFourth, c.missingSecond, keep,
            [&](int quarter, const std::array<std::pair<int, int>, 4>& cells) {
                std::array<double, 4> sum{}, weighted{};
                for (const auto& [cx, cy] : cells) {
                    const uint8_t* p = pixels[std::size_t(quarter)].data() + (std::size_t(cy) * side + std::size_t(cx)) * 8;
                    std::array<double, 4> value{};
                    for (std::size_t j = 0; j < 4; ++j) value[j] = KivHalfFloats::widen(uint16_t(p[2 * j] | (p[2 * j + 1] << 8)));
                    for (std::size_t j = 0; j < 4; ++j) {
                        sum[j] += value[j];
                        weighted[j] += value[j] * value[3];
                    }
                }
                const auto toByte = [](double v) { return uint8_t(std::floor(std::clamp(v, 0.0, 1.0) * 255 + 0.5)); };
                Pixel pixel;
                for (std::size_t j = 0; j < 3; ++j) pixel[j] = toByte(sum[3] > 0 ? weighted[j] / sum[3] : sum[j] / 4);
                pixel[3] = toByte(sum[3] / 4);
                return pixel;
            });
        const Differences reference = differences(cpu, expected), fromProgram = differences(cpu, program);
        EXPECT_LE(reference.worst, 1);
        EXPECT_LE(reference.off, side * side * 4 / 1000);
        EXPECT_LE(fromProgram.worst, 1);
        EXPECT_LE(fromProgram.off, side * side * 3 / 25);
        EXPECT_EQ(fromProgram.offAlpha, 0);
    }
}

// A child in RAM changed in a rectangle since it was last halved is halved
// again only where that change reaches: the result equals a whole remake from
// the changed child, and a pixel of the quarter beyond the change keeps what it
// held. Changes inside the tile, at the last visible column (which the blocks
// beyond the visible edge repeat), across the quarter's far corner, and of a
// half-float child.
TEST_F(KivMipmapOperationTest, AChildChangedInARectangleIsHalvedAgainOnlyThere) {
    if (!KivGPUContext::rendersOnTheCPU()) GTEST_SKIP() << "the CPU halving is made for a software renderer";
    constexpr int side = 32;
    struct Case {
        const char* name;
        int64_t format;
        double visibleWidth;
        CGRect changed;   // in child pixels (level 1: document points)
        QPoint untouched;  // an output pixel the change does not reach
    };
    const Case cases[] = {
        {"inside", KivPixelFormat::RGBA8, 1.0, CGRectMake(5, 6, 3, 2), QPoint(15, 15)},
        {"at the last visible column", KivPixelFormat::RGBA8, 11.0 / side, CGRectMake(20, 3, 2, 2), QPoint(2, 14)},
        {"across the far corner", KivPixelFormat::RGBA8, 1.0, CGRectMake(27, 28, 5, 4), QPoint(0, 0)},
        {"half floats", KivPixelFormat::RGBAHalf, 1.0, CGRectMake(9, 17, 6, 5), QPoint(1, 1)},
    };
    const auto childPixels = [](int64_t format, int seed) {
        std::vector<uint8_t> px;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const int band = (x * 3 + y * 5 + seed * 7) % 17;
                const uint8_t p[4] = {uint8_t(x * 8 + seed * 40), uint8_t(y * 8 + 3), uint8_t((x * y + seed) * 13),
                                      band < 4 ? uint8_t(0) : uint8_t(band * 15)};
                for (const uint8_t c : p) {
                    if (format == KivPixelFormat::RGBA8) {
                        px.push_back(c);
                    } else {
                        const uint16_t half = KivHalfFloats::narrow(float(c) / 255.0f);
                        px.push_back(uint8_t(half & 0xFF));
                        px.push_back(uint8_t(half >> 8));
                    }
                }
            }
        return px;
    };
    const Pixel keep = {9, 8, 7, 200}, marked = {1, 2, 3, 4};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int bytes = c.format == KivPixelFormat::RGBA8 ? 4 : 8;
        std::vector<uint8_t> before = childPixels(c.format, 0), after = before;
        const std::vector<uint8_t> other = childPixels(c.format, 1);
        for (int y = int(c.changed.origin.y); y < int(CGRectGetMaxY(c.changed)); ++y)
            for (int x = int(c.changed.origin.x); x < int(CGRectGetMaxX(c.changed)); ++x)
                for (int k = 0; k < bytes; ++k) {
                    const std::size_t i = (std::size_t(y) * side + std::size_t(x)) * std::size_t(bytes) + std::size_t(k);
                    after[i] = other[i];
                }
        std::vector<uint8_t> filled;
        for (int i = 0; i < side * side; ++i) filled.insert(filled.end(), keep.begin(), keep.end());
        const auto levelTile = [&] {
            auto output = storageWithPixels(side, side, KivPixelFormat::RGBA8, filled, false);
            output->setLevel(2);
            output->setTextureCoords(CGRectMake(0, 0, c.visibleWidth, 1.0));
            made.push_back(output);
            return output;
        };
        const auto childOf = [&](const std::vector<uint8_t>& pixels) {
            auto child = storageWithPixels(side, side, c.format, pixels, false);
            child->setUntrimmedRectInDocumentSpace(CGRectMake(0, 0, side, side));
            made.push_back(child);
            return child;
        };
        // The output made whole from the child, then the child changed in the rectangle.
        const auto output = levelTile();
        const auto child = childOf(before);
        run(*levelOperation(2), output, {child, nullptr, nullptr, nullptr});
        ASSERT_NE(output->data8(), nullptr);
        for (int y = 0; y < side; ++y)
            std::memcpy(child->data8() + std::ptrdiff_t(y) * child->bytesPerRow(),
                        after.data() + std::size_t(y) * side * std::size_t(bytes), std::size_t(side * bytes));
        child->mipmapDirtenRectInDocumentSpace(c.changed);
        output->setDirty(false);
        output->dirtenRectInDocumentSpace(c.changed);
        std::memcpy(output->data8() + std::ptrdiff_t(c.untouched.y()) * output->bytesPerRow() + c.untouched.x() * 4,
                    marked.data(), 4);
        run(*levelOperation(2), output, {child, nullptr, nullptr, nullptr});
        EXPECT_FALSE(child->mipmapDirty());

        const auto whole = levelTile();
        run(*levelOperation(2), whole, {childOf(after), nullptr, nullptr, nullptr});
        int different = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                if (x == c.untouched.x() && y == c.untouched.y()) {
                    EXPECT_EQ(at(*output, x, y), marked) << "a pixel the change does not reach is not made again";
                    continue;
                }
                different += at(*output, x, y) != at(*whole, x, y);
            }
        EXPECT_EQ(different, 0) << "made again where the change reaches, as a whole remake makes it";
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
