/*
 * Draws the stroke and layer blend operations and holds their pixels to a separate reference
 * calculation. Fixed tables of colour pairs go through the fixture's draw, which sets storages and
 * rectangles, processes and reads the bytes back; expectMatchesReference then works out the same
 * pixels from the same inputs and allows one 8-bit step. Other tests cover what the reference does
 * not: class lookup, processing modes, dither and dissolve, which are judged by averages and
 * repeatability, and the CPU loops, which have to paint like the GL programs. Storages are cleaned
 * up after their pixels have been read.
 */
#include "engine/graph/KivBlendDissolveOperation.h"
#include "engine/graph/KivBlendNormalOperation.h"
#include "engine/graph/KivBlendOperationClasses.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivFullBlendDissolveOperation.h"
#include "engine/graph/KivFullBlendMergeOperation.h"
#include "engine/graph/KivFullBlendMultiplyOperation.h"
#include "engine/graph/KivFullBlendNormalOperation.h"
#include "engine/graph/KivFullBlendSingleInputOperation.h"
#include "engine/graph/KivBlendHardMixOperation.h"
#include "engine/graph/KivFullBlendHardMixOperation.h"
#include "engine/graph/KivBlendLuminosityOperation.h"
#include "engine/graph/KivFullBlendLuminosityOperation.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivPixelFormat.h"
#include "tests/engine/graph/BlendReference.h"
#include "tests/engine/graph/GraphTestSupport.h"

#include <QFloat16>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <sstream>

namespace {

// Side of the square pictures drawn from the pair tables. pairTable, draw and the coordinates
// worked out from byte offsets all rely on it.
constexpr int kSide = 32;

// Half floats: the inputs of the drawing tests. 8-bit channels also carry no 0.5.
std::vector<uint8_t> halfPixels(const std::vector<float>& values) {
    // Two bytes for each value, so an RGBA pixel takes eight. The values are copied as they lie in
    // memory, in the byte order of the machine.
    std::vector<uint8_t> bytes(values.size() * 2);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const qfloat16 h(values[i]);
        std::memcpy(&bytes[i * 2], &h, 2);
    }
    return bytes;
}

// The same for 8-bit channels, scaled to 0..1 first. The result is twice as long as the input.
std::vector<uint8_t> halfPixels(const std::vector<uint8_t>& bytes) {
    std::vector<float> values;
    for (uint8_t b : bytes) values.push_back(b / 255.0f);
    return halfPixels(values);
}

// The value a half-float input really holds for a byte. 128 / 255 is 0.50196, but the nearest half
// float is 1028 / 2048 = 0.501953125. Close to the switch point of a formula, starting the
// reference from the unrounded number could lead it down another branch than the draw.
double halfRounded(uint8_t byte) { return static_cast<float>(qfloat16(byte / 255.0f)); }

blendref::RGBA fromHalfBytes(const uint8_t* p) {
    return {{halfRounded(p[0]), halfRounded(p[1]), halfRounded(p[2])}, halfRounded(p[3])};
}

// For 8-bit inputs the byte over 255 is already what the texture holds, so nothing is rounded.
blendref::RGBA fromBytes(const uint8_t* p) { return {{p[0] / 255.0, p[1] / 255.0, p[2] / 255.0}, p[3] / 255.0}; }


// Colour and alpha pairs: the corners of the colour cube, greys at and around
// the switch points of the formulas, transparent and opaque alphas, and the rest
// of the table filled with a fixed pseudo-random sequence.
std::vector<uint8_t> pairTable(unsigned seed, bool bottom) {
    // Pixels are appended row by row, four bytes each, and the random values are taken in that
    // same order. The table therefore depends on the seed and on the list alone; a longer list
    // changes the random pixels as well.
    std::vector<uint8_t> px;
    const std::vector<std::array<uint8_t, 4>> fixed = {
        {0, 0, 0, 255},     {255, 255, 255, 255}, {128, 128, 128, 255}, {127, 127, 127, 255},
        {255, 0, 0, 128},   {0, 255, 0, 255},     {0, 0, 255, 40},      {200, 30, 90, 255},
        {10, 140, 250, 200}, {60, 200, 20, 0},    {250, 240, 5, 255},   {1, 254, 127, 255},
        {64, 64, 64, 255},  {192, 192, 192, 255}, {90, 60, 180, 1},     {170, 170, 20, 30},
    };
    std::mt19937 random(seed);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // The bottom picks its fixed colour by column and the top by row, so laying the two
            // tables over each other crosses the colours. At x = 2, y = 4 a grey of 128 lies below
            // red at alpha 128.
            const int index = bottom ? x : y;
            // Bottom colours are fixed in even rows and top colours in even columns. Where x and y
            // are both even and below 16, two fixed colours meet; at the other places with a fixed
            // colour it meets a random one. The size check also keeps the index inside the list.
            if (index < static_cast<int>(fixed.size()) && (bottom ? y : x) % 2 == 0) {
                px.insert(px.end(), fixed[static_cast<std::size_t>(index)].begin(),
                          fixed[static_cast<std::size_t>(index)].end());
            } else {
                for (int c = 0; c < 4; ++c) px.push_back(static_cast<uint8_t>(random() % 256));
            }
        }
    return px;
}

// One way of compositing, described for the operation and for the reference at once. For a layer
// the first number of layerSettings repeats inputAlpha, because the operation is given one and the
// reference the other; they have to agree. Strokes leave layerSettings at its defaults.
struct Composite {
    const char* name;
    bool layer;
    double inputAlpha;
    bool lockAlpha;
    blendref::LayerSettings layerSettings;
};

// The fixture's storage helpers for the free functions below.
struct GraphTestAccess : GraphTest {
    static std::shared_ptr<KivStorage2> storage(int side, const std::vector<uint8_t>& halves) {
        return storageWithPixels(side, side, KivPixelFormat::RGBAHalf, halves, true);
    }
    static std::vector<uint8_t> pixels(KivStorage2& s) { return pixelsOf(s); }
    // The test base class leaves this function pure virtual; the empty body makes the struct a
    // complete class, though it serves only for its static helpers.
    void TestBody() override {}
};

class KivBlendOperationTest : public GraphTest {
protected:
    // Different seeds keep the random parts of the two tables from being equal, which would hide a
    // mix-up of bottom and top there.
    std::vector<uint8_t> bottomPixels = pairTable(7, true);
    std::vector<uint8_t> topPixels = pairTable(11, false);

    // Whether the inputs are 8-bit, as users' layers are, or half floats; the
    // reference starts from the very values the inputs hold.
    bool eightBitInputs = false;

    // Draws once over the full square and returns 8-bit RGBA, whatever the input format. The
    // storages are new for each call, while parameters on the operation persist, so a caller can
    // draw repeatedly with the same settings.
    std::vector<uint8_t> draw(KivOperation2& op, const std::vector<uint8_t>& bottom, const std::vector<uint8_t>& top) {
        const auto input = [&](const std::vector<uint8_t>& bytes) {
            return eightBitInputs ? storageWithPixels(kSide, kSide, KivPixelFormat::RGBA8, bytes, true)
                                  : storageWithPixels(kSide, kSide, KivPixelFormat::RGBAHalf, halfPixels(bytes), true);
        };
        auto input1 = input(bottom);
        auto input2 = input(top);
        auto output = clearStorage(kSide, kSide, KivPixelFormat::RGBA8);
        op.setInputStorage1(input1);
        op.setInputStorage2(input2);
        op.setOutputStorage(output);
        op.setInputRect(CGRectMake(0, 0, kSide, kSide));
        op.setOutputRect(CGRectMake(0, 0, kSide, kSide));
        op.process();
        std::vector<uint8_t> result = pixelsOf(*output);
        // The pixels are copied out before this, as the output is among the storages given up.
        for (auto& s : {input1, input2, output}) s->cleanup();
        return result;
    }

    // Every pixel within one 8-bit step of one of the reference's answers.
    void expectMatchesReference(int mode, const Composite& run, const std::vector<uint8_t>& actual) {
        // Counts every pixel that fails, while only the first few are written out in words.
        int failures = 0;
        // The reference's answer nearest to each pixel, for the pictures of a failure.
        std::vector<uint8_t> nearest(actual.size());
        for (std::size_t i = 0; i < actual.size(); i += 4) {
            // The reference starts from bytes or from half-rounded values, following the same flag
            // that draw used, so the flag must not change between drawing and checking.
            const blendref::RGBA b = eightBitInputs ? fromBytes(&bottomPixels[i]) : fromHalfBytes(&bottomPixels[i]);
            const blendref::RGBA t = eightBitInputs ? fromBytes(&topPixels[i]) : fromHalfBytes(&topPixels[i]);
            bool matched = false;
            std::array<int, 4> want{};
            // The reference may offer several blended colours for one pair, and matching one of
            // them is enough. All four channels have to match the same answer; channels from
            // different answers do not add up to a match.
            for (const blendref::RGB& B : blendref::blendColours(mode, b.c, t.c)) {
                const blendref::RGBA e = run.layer ? blendref::layerComposite(B, b, t, run.layerSettings)
                                                   : blendref::strokeComposite(B, b, t, run.inputAlpha, run.lockAlpha);
                want = blendref::toBytes(e);
                bool ok = true;
                for (int c = 0; c < 4; ++c) ok = ok && std::abs(int(actual[i + c]) - want[c]) <= 1;
                // Written until an answer has matched, and the matching one is still written
                // because matched changes after this. The pixel thus ends with the first matching
                // answer, or with the last one tried if none fits.
                if (!matched)
                    for (int c = 0; c < 4; ++c) nearest[i + c] = uint8_t(want[c]);
                matched = matched || ok;
            }
            // The count goes up for each pixel without a match, and the message appears for the
            // first five. A broken formula could otherwise print up to 1024 of them for one draw.
            if (!matched && ++failures <= 5) {
                ADD_FAILURE() << "mode " << mode << " (" << run.name << (eightBitInputs ? ", 8-bit inputs" : "")
                              << ") pixel " << i / 4 << ": bottom "
                              << int(bottomPixels[i]) << "," << int(bottomPixels[i + 1]) << ","
                              << int(bottomPixels[i + 2]) << "," << int(bottomPixels[i + 3]) << " top "
                              << int(topPixels[i]) << "," << int(topPixels[i + 1]) << "," << int(topPixels[i + 2])
                              << "," << int(topPixels[i + 3]) << " gave " << int(actual[i]) << ","
                              << int(actual[i + 1]) << "," << int(actual[i + 2]) << "," << int(actual[i + 3])
                              << ", expected " << want[0] << "," << want[1] << "," << want[2] << "," << want[3];
            }
        }
        if (failures > 0) {
            // The picture comparison is made after a failure, to show where in the table the
            // pixels differ; with no failures the test has no need of it.
            EXPECT_TRUE(testsupport::rgbaImagesNear(testsupport::nextPictureName(), actual, nearest, kSide, kSide, 1))
                << "mode " << mode << " (" << run.name << ")";
        }
    }
};

TEST_F(KivBlendOperationTest, EveryModeMatchesTheReferenceInStrokesAndLayers) {
    // The result mode is 0 in all of these and the merge setting is 0 or 1; the remaining values
    // are tried in the next test on one blend mode.
    std::vector<Composite> runs = {
        {"stroke", false, 1.0, false, {}},
        {"stroke at 0.6", false, 0.6, false, {}},
        {"stroke, locked alpha", false, 0.8, true, {}},
        {"layer over backdrop", true, 1.0, false, {1.0, 1, 0, false, {}}},
        {"layer at 0.6 over backdrop", true, 0.6, false, {0.6, 1, 0, false, {}}},
        {"layer blend only", true, 0.8, false, {0.8, 0, 0, false, {}}},
    };
    for (const bool eightBit : {false, true}) {
        // Set before drawing, since both draw and the reference read it.
        eightBitInputs = eightBit;
        for (int mode = KivBlendingNormal; mode <= KivBlendingLuminosity; ++mode) {
            if (mode == KivBlendingDissolve) continue;  // random by design; see its own tests
            for (const Composite& run : runs) {
                // The Normal stroke has CPU loops besides its program: both are held to the reference.
                for (const bool onTheCPU : {false, true}) {
                    // Leaves the CPU turn to Normal strokes. Any other combination is drawn once,
                    // by its program.
                    if (onTheCPU && (run.layer || mode != KivBlendingNormal)) continue;
                    SCOPED_TRACE(onTheCPU ? "CPU loops" : "GL draw");
                    auto op = run.layer ? KivFullBlendOperationClassForBlending(mode).createOperation()
                                        : KivBlendOperationClassForBlending(mode).createOperation();
                    // Set for the GL turn too, with false, so that the path is chosen here and not
                    // left to the operation's default.
                    op->setPixelLoopsOnTheCPU(onTheCPU);
                    op->setParameter(run.inputAlpha, KivParameterKey::inputAlpha);
                    if (run.layer) op->setParameter(run.layerSettings.merge, KivParameterKey::merge);
                    // Left unset for the unlocked runs. The operation is new for each run, so a
                    // lock from an earlier one cannot linger.
                    if (run.lockAlpha) op->setParameter(1, KivParameterKey::lockAlpha);
                    expectMatchesReference(mode, run, draw(*op, bottomPixels, topPixels));
                }
            }
        }
    }
}

TEST_F(KivBlendOperationTest, LayerMergeAndResultModesMatchTheReference) {
    // The seed is the colour for merge setting 3 and is one of the fixed table colours, 200, 30,
    // 90. It reaches the operation as inputColor and the reference through the settings.
    blendref::LayerSettings seeded{1.0, 3, 0, false, {200 / 255.0, 30 / 255.0, 90 / 255.0}};
    const std::vector<Composite> runs = {
        {"keep backdrop alpha", true, 0.7, false, {0.7, 1, 1, false, {}}},
        {"opaque result", true, 0.7, false, {0.7, 1, 2, false, {}}},
        {"blend colour, top alpha", true, 0.7, false, {0.7, 1, 3, false, {}}},
        {"behind", true, 0.7, false, {0.7, 2, 0, false, {}}},
        {"fill with colour edges", true, 1.0, false, seeded},
        {"forced opaque top", true, 0.5, false, {0.5, 1, 0, true, {}}},
    };
    for (const Composite& run : runs) {
        // Multiply stands in for the other modes here: these settings decide how a blended colour
        // is put together with the backdrop, and the modes themselves are covered by the test
        // before.
        auto op = KivFullBlendMultiplyOperation::createOperation();
        op->setParameter(run.inputAlpha, KivParameterKey::inputAlpha);
        op->setParameter(run.layerSettings.merge, KivParameterKey::merge);
        op->setParameter(run.layerSettings.resultMode, KivParameterKey::resultMode);
        op->setParameter(run.layerSettings.forceOpaqueTop, KivParameterKey::forceOpaqueTop);
        const blendref::RGB& s = run.layerSettings.seed;
        op->setParameter(Color::colorWithRed(s[0], s[1], s[2], 1.0), KivParameterKey::inputColor);
        // 4 is the number of Multiply and has to follow the class created above, because the
        // reference chooses its formula by it.
        expectMatchesReference(4, run, draw(*op, bottomPixels, topPixels));
    }
}

// Dissolve can take part although it is random: whichever pixels it paints, a locked alpha stays
// that of the bottom. The comparison is exact, since a byte survives the way through a half float
// and back.
TEST_F(KivBlendOperationTest, LockedAlphaKeepsTheBottomAlphaInEveryMode) {
    for (int mode = 1; mode <= 27; ++mode) {
        auto op = KivBlendOperationClassForBlending(mode).createOperation();
        op->setParameter(1, KivParameterKey::lockAlpha);
        op->setParameter(1.0, KivParameterKey::inputAlpha);
        const std::vector<uint8_t> out = draw(*op, bottomPixels, topPixels);
        // Starts at the first alpha byte and moves on by one pixel.
        for (std::size_t i = 3; i < out.size(); i += 4)
            ASSERT_EQ(out[i], bottomPixels[i]) << "mode " << mode << " pixel " << i / 4;
    }
}

TEST_F(KivBlendOperationTest, ClassLookupGivesNormalOutsideTheModes) {
    // The numbers lie at both ends of the modes, inside them and outside, with 28 and 0 as the
    // nearest values that are no mode. A negative number must not reach the lookup as an index.
    const struct {
        int blending;
        KivOperationClassRef stroke;
        KivOperationClassRef layer;
    } cases[] = {
        {0, KivOperationClassRef::of<KivBlendNormalOperation>(), KivOperationClassRef::of<KivFullBlendNormalOperation>()},
        {1, KivOperationClassRef::of<KivBlendNormalOperation>(), KivOperationClassRef::of<KivFullBlendNormalOperation>()},
        {2, KivOperationClassRef::of<KivBlendDissolveOperation>(),
         KivOperationClassRef::of<KivFullBlendDissolveOperation>()},
        {19, KivOperationClassRef::of<KivBlendHardMixOperation>(), KivOperationClassRef::of<KivFullBlendHardMixOperation>()},
        {27, KivOperationClassRef::of<KivBlendLuminosityOperation>(),
         KivOperationClassRef::of<KivFullBlendLuminosityOperation>()},
        {28, KivOperationClassRef::of<KivBlendNormalOperation>(), KivOperationClassRef::of<KivFullBlendNormalOperation>()},
        {31, KivOperationClassRef::of<KivBlendNormalOperation>(), KivOperationClassRef::of<KivFullBlendNormalOperation>()},
        {99, KivOperationClassRef::of<KivBlendNormalOperation>(), KivOperationClassRef::of<KivFullBlendNormalOperation>()},
        {-3, KivOperationClassRef::of<KivBlendNormalOperation>(), KivOperationClassRef::of<KivFullBlendNormalOperation>()},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(KivBlendOperationClassForBlending(c.blending) == c.stroke) << c.blending;
        auto op = KivFullBlendOperationClassForBlending(c.blending).createOperation();
        // Asks about an operation that was created, so the lookup and the creation are tested
        // together. None of the rows is Multiply; the check after this one would catch a class
        // test that says yes to everything.
        EXPECT_TRUE(c.layer.isClassOf(op)) << c.blending;
        EXPECT_FALSE(KivOperationClassRef::of<KivFullBlendMultiplyOperation>().isClassOf(op)) << c.blending;
    }
}

// The mode is read back from each mode's layer operation, over more classes
// than the lookup remembers, twice round, between operations of no mode.
TEST_F(KivBlendOperationTest, EveryLayerOperationAnswersItsOwnModeEveryTime) {
    for (int round = 0; round < 2; ++round)
        for (int mode = KivBlendingNormal; mode <= KivBlendingLuminosity; ++mode) {
            const auto op = KivFullBlendOperationClassForBlending(mode).createOperation();
            EXPECT_EQ(KivFullBlendBlendingOf(*op), mode) << "round " << round;
            // A stroke operation belongs to no layer mode and gets 0, which is free for this
            // because the modes start at 1.
            const auto stroke = KivBlendOperationClassForBlending(mode).createOperation();
            EXPECT_EQ(KivFullBlendBlendingOf(*stroke), 0) << "stroke mode " << mode << " round " << round;
        }
}

// With both colours at 0.5 a plain threshold would give 0 or 1, while these operations give 0.5.
// Inputs and output are half floats because 8 bits have no such value: 127 / 255 is 0.498 and 128
// / 255 is 0.502.
TEST_F(KivBlendOperationTest, HardMixIsNotAThresholdAtHalfAndHalf) {
    for (bool layer : {false, true}) {
        auto op = layer ? KivFullBlendOperationClassForBlending(KivBlendingHardMix).createOperation()
                        : KivBlendOperationClassForBlending(KivBlendingHardMix).createOperation();
        op->setParameter(1.0, KivParameterKey::inputAlpha);
        // Strokes have no merge setting to fill in; the layer needs it to lay the result over the
        // backdrop.
        if (layer) op->setParameter(1, KivParameterKey::merge);
        auto bottom = storageWithPixels(1, 1, KivPixelFormat::RGBAHalf, halfPixels(std::vector<float>{0.5f, 0.5f, 0.5f, 1.0f}), true);
        auto top = storageWithPixels(1, 1, KivPixelFormat::RGBAHalf, halfPixels(std::vector<float>{0.5f, 0.5f, 0.5f, 1.0f}), true);
        auto output = clearStorage(1, 1, KivPixelFormat::RGBAHalf);
        op->setInputStorage1(bottom);
        op->setInputStorage2(top);
        op->setOutputStorage(output);
        op->setInputRect(CGRectMake(0, 0, 1, 1));
        op->setOutputRect(CGRectMake(0, 0, 1, 1));
        op->process();
        const std::vector<uint16_t> out = halvesOf(*output);
        std::array<float, 4> values{};
        for (std::size_t c = 0; c < 4; ++c) {
            qfloat16 h;
            // Copies the raw 16 bits into the half float; converting the integer would read them
            // as a number instead.
            std::memcpy(static_cast<void*>(&h), &out[c], 2);
            values[c] = static_cast<float>(h);
        }
        for (std::size_t c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(values[c], 0.5f) << layer;
        EXPECT_EQ(values[3], 1.0f);
        for (auto& s : {bottom, top, output}) s->cleanup();
    }
}

// Draws a top of the given alphas over a transparent bottom; the output alphas in
// 8-bit steps, or, with a half-float output, in steps of 1/255 as they came out.
std::vector<double> strokeAlphas(KivOperation2& op, const std::vector<float>& topAlphas, int side,
                                 bool halfFloatOutput = false) {
    // Over a transparent bottom the resulting alpha is the top's alpha times the opacity, so the
    // coverage can be read straight from it. The list has to hold side * side alphas, one for each
    // pixel.
    std::vector<float> top, bottom;
    for (float a : topAlphas) {
        top.insert(top.end(), {0.2f, 0.4f, 0.6f, a});
        bottom.insert(bottom.end(), {0.0f, 0.0f, 0.0f, 0.0f});
    }
    auto input1 = GraphTestAccess::storage(side, halfPixels(bottom));
    auto input2 = GraphTestAccess::storage(side, halfPixels(top));
    // Created without a colour, so the alphas read back come from the draw.
    auto output = KivStorage2::initWithSize(CGSizeMake(side, side), std::nullopt, halfFloatOutput ? KivPixelFormat::RGBAHalf : KivPixelFormat::RGBA8);
    op.setInputStorage1(input1);
    op.setInputStorage2(input2);
    op.setOutputStorage(output);
    op.setInputRect(CGRectMake(0, 0, side, side));
    op.setOutputRect(CGRectMake(0, 0, side, side));
    op.process();
    const std::vector<uint8_t> out = GraphTestAccess::pixels(*output);
    std::vector<double> alphas;
    if (halfFloatOutput) {
        // A half-float pixel is eight bytes with its alpha in bytes 6 and 7. Multiplying by 255
        // puts it on the scale of the 8-bit alphas but keeps the fraction.
        for (std::size_t i = 6; i < out.size(); i += 8) {
            qfloat16 h;
            std::memcpy(static_cast<void*>(&h), &out[i], 2);
            alphas.push_back(static_cast<float>(h) * 255.0);
        }
    } else {
        // An 8-bit pixel has its alpha in byte 3, already in whole steps.
        for (std::size_t i = 3; i < out.size(); i += 4) alphas.push_back(out[i]);
    }
    for (auto& s : {input1, input2, output}) s->cleanup();
    return alphas;
}

// Runs the dither tests once by the GL program and once by the CPU loops; the parameter is true
// for the CPU.
class KivBlendOperationPathTest : public KivBlendOperationTest, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(BothPaths, KivBlendOperationPathTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "CPU" : "GL"; });

TEST_P(KivBlendOperationPathTest, DitherSnapsCoverageToTheLevelsWithoutBias) {
    const int side = 32;
    std::vector<float> topAlphas;
    // At opacity 0.3 these alphas give 76.5, 57.375 and 9.5625 steps, none of them whole, so
    // dithering has to choose a neighbouring level for each pixel.
    for (int i = 0; i < side * side; ++i) topAlphas.push_back(i % 3 == 0 ? 1.0f : (i % 3 == 1 ? 0.75f : 0.125f));
    auto op = KivBlendOperationClassForBlending(KivBlendingNormal).createOperation();
    op->setPixelLoopsOnTheCPU(GetParam());
    op->setParameter(0.3, KivParameterKey::inputAlpha);

    // 255 levels, seen in a half-float output: each alpha is a multiple of 1/255
    // (within half-float precision), the step below or above the exact coverage,
    // the step above about as often as the coverage's fraction, so the mean holds.
    op->setParameter(255.0, KivParameterKey::ditherStrength);
    const std::vector<double> dithered = strokeAlphas(*op, topAlphas, side, true);
    double sum = 0, expectedSum = 0;
    int up = 0;
    for (std::size_t i = 0; i < dithered.size(); ++i) {
        const double exact = topAlphas[i] * 0.3 * 255.0;
        // A half float near 0.3 can be off by 2^-13, which is about 0.03 of a step. The tolerance
        // of 0.05 leaves room for that but not for an alpha between two levels.
        ASSERT_NEAR(dithered[i], std::round(dithered[i]), 0.05) << "pixel " << i;
        const double level = std::round(dithered[i]);
        // For 57.375 steps the level has to be 57 or 58.
        ASSERT_TRUE(level == std::floor(exact) || level == std::ceil(exact))
            << "pixel " << i << ": " << dithered[i] << " for " << exact;
        up += dithered[i] > exact;
        sum += dithered[i];
        expectedSum += exact;
    }
    // By their fractions about 490 of the 1024 pixels should go up. Cutting off the fraction would
    // give none, which the low bound already catches.
    EXPECT_GT(up, 150);
    // The exact mean is close to 47.8 steps. Cutting off would bring it to about 47.3, well
    // outside the tolerance, and steady rounding to the nearest level would move it as well.
    EXPECT_NEAR(sum / dithered.size(), expectedSum / dithered.size(), 0.1);

    // 10 levels: every alpha is one of the tenths.
    op->setParameter(10.0, KivParameterKey::ditherStrength);
    for (double a : strokeAlphas(*op, topAlphas, side)) {
        // A tenth is 25.5 steps, so odd tenths fall between two bytes. 0.3 is stored as 76 or 77,
        // and 76 / 25.5 = 2.98, within the tolerance of 0.03.
        const double tenths = a / 25.5;
        ASSERT_NEAR(tenths, std::round(tenths), 0.03) << a;
    }

    // A strength of 0.1 or less does not dither.
    op->setParameter(0.1, KivParameterKey::ditherStrength);
    // Seen in a half-float output again, as 8 bits would round the alphas and look like dithering
    // to 255 levels.
    const std::vector<double> plain = strokeAlphas(*op, topAlphas, side, true);
    for (std::size_t i = 0; i < plain.size(); ++i) ASSERT_NEAR(plain[i], topAlphas[i] * 0.3 * 255.0, 0.05) << i;
}

// Each draw takes one seed from the C generator whenever a strength is given,
// so a replay seeded alike paints the same bytes, and the seeds after it stay in step.
TEST_P(KivBlendOperationPathTest, DitherSeedsComeFromTheSeededGeneratorOnePerDraw) {
    const int side = 32;
    std::vector<float> topAlphas;
    for (int i = 0; i < side * side; ++i) topAlphas.push_back(float(i % 97) / 97.0f);
    auto op = KivBlendOperationClassForBlending(KivBlendingNormal).createOperation();
    op->setPixelLoopsOnTheCPU(GetParam());
    op->setParameter(0.8, KivParameterKey::inputAlpha);
    // A strength of 0 does not dither but still takes its seed, so the numbers that follow in a
    // replay do not depend on the strength.
    for (const double strength : {255.0, 0.0}) {
        SCOPED_TRACE(strength);
        op->setParameter(strength, KivParameterKey::ditherStrength);
        ::srandom(42);
        const std::vector<double> first = strokeAlphas(*op, topAlphas, side);
        // What the generator gives right after the draw. It shows how far the draw has moved the
        // sequence.
        const long next = ::random();
        ::srandom(42);
        EXPECT_EQ(strokeAlphas(*op, topAlphas, side), first);
        // The second draw has to leave the generator at the same place as the first.
        EXPECT_EQ(::random(), next);
        ::srandom(42);
        (void)::random();
        // Taking one number by hand in place of the draw leads to the same next number, so the
        // draw took one, not none and not two.
        EXPECT_EQ(::random(), next) << "one seed per draw";
    }
}

// A draw over part of the output (the program stretches the inputs over it) is
// left to the program: the CPU loops give the very same picture.
TEST_F(KivBlendOperationTest, APartialRectangleDrawsAlikeOnBothPaths) {
    // The two inputs have different formats, 8-bit below and half float above, and the output
    // starts as an even 77, so a pixel painted outside the rectangle by one path alone would show.
    const auto drawPart = [this](bool onTheCPU) {
        auto op = KivBlendOperationClassForBlending(KivBlendingNormal).createOperation();
        op->setPixelLoopsOnTheCPU(onTheCPU);
        op->setParameter(0.7, KivParameterKey::inputAlpha);
        auto bottom = storageWithPixels(kSide, kSide, KivPixelFormat::RGBA8, bottomPixels, true);
        auto top = storageWithPixels(kSide, kSide, KivPixelFormat::RGBAHalf, halfPixels(topPixels), true);
        auto output = storageWithPixels(kSide, kSide, KivPixelFormat::RGBA8,
                                        std::vector<uint8_t>(std::size_t(kSide * kSide * 4), 77), true);
        op->setInputStorage1(bottom);
        op->setInputStorage2(top);
        op->setOutputStorage(output);
        // This rectangle is the small one while the output rectangle stays whole; it is what makes
        // the draw a partial one.
        op->setInputRect(CGRectMake(5, 9, 19, 11));
        op->setOutputRect(CGRectMake(0, 0, kSide, kSide));
        op->process();
        std::vector<uint8_t> out = pixelsOf(*output);
        for (auto& s : {bottom, top, output}) s->cleanup();
        return out;
    };
    const std::vector<uint8_t> program = drawPart(false);
    // A tolerance of 0: both pictures are meant to come from the same program, so not even
    // rounding may differ.
    EXPECT_TRUE(testsupport::rgbaImagesNear(testsupport::nextPictureName(), drawPart(true), program, kSide, kSide, 0));
}

// Dissolve does not thin a pixel out; it paints it whole or leaves it, and the top's alpha sets
// how many are painted. The share is checked over 4096 pixels, where chance alone moves it by
// about 0.008, so the tolerance of 0.1 does not fail by bad luck.
TEST_F(KivBlendOperationTest, StrokeDissolveDrawsWholePixelsAndNeverDissolvesNearlyOpaqueTops) {
    const int side = 64;
    auto op = KivBlendDissolveOperation::createOperation();
    op->setParameter(1.0, KivParameterKey::inputAlpha);
    std::vector<float> half(static_cast<std::size_t>(side * side), 0.5f);
    const std::vector<double> alphas = strokeAlphas(*op, half, side);
    int covered = 0;
    for (double a : alphas) {
        ASSERT_TRUE(a == 0 || a == 255) << a;
        covered += a == 255;
    }
    EXPECT_NEAR(covered / double(alphas.size()), 0.5, 0.1);

    // An alpha of 0.99 is not treated as a chance of 99 in 100, which would leave some 40 holes in
    // this picture; all pixels have to be painted.
    std::vector<float> nearlyOpaque(static_cast<std::size_t>(side * side), 0.99f);
    for (double a : strokeAlphas(*op, nearlyOpaque, side)) ASSERT_EQ(a, 255);
}

// Opaque red over opaque blue makes the choice visible in the colour: a pixel has to be one or the
// other, and a mixture such as 128, 0, 128 would mean ordinary blending.
TEST_F(KivBlendOperationTest, LayerDissolveCoversAboutHalfAtHalfOpacityTheSameOnEveryRedraw) {
    const int side = 64;
    std::vector<uint8_t> bottom, top;
    for (int i = 0; i < side * side; ++i) {
        bottom.insert(bottom.end(), {0, 0, 255, 255});
        top.insert(top.end(), {255, 0, 0, 255});
    }
    auto op = KivFullBlendDissolveOperation::createOperation();
    op->setParameter(0.5, KivParameterKey::inputAlpha);
    op->setParameter(1, KivParameterKey::merge);
    // Draws with new storages but the same operation, so a second picture can match the first only
    // if the pattern does not come from a fresh random seed.
    auto run = [&] {
        auto input1 = storageWithPixels(side, side, KivPixelFormat::RGBA8, bottom, true);
        auto input2 = storageWithPixels(side, side, KivPixelFormat::RGBA8, top, true);
        auto output = clearStorage(side, side, KivPixelFormat::RGBA8);
        op->setInputStorage1(input1);
        op->setInputStorage2(input2);
        op->setOutputStorage(output);
        op->setInputRect(CGRectMake(0, 0, side, side));
        op->setOutputRect(CGRectMake(0, 0, side, side));
        op->process();
        auto px = pixelsOf(*output);
        for (auto& s : {input1, input2, output}) s->cleanup();
        return px;
    };
    const std::vector<uint8_t> first = run();
    int covered = 0;
    for (std::size_t i = 0; i < first.size(); i += 4) {
        const bool red = first[i] == 255 && first[i + 2] == 0;
        const bool blue = first[i] == 0 && first[i + 2] == 255;
        ASSERT_TRUE(red || blue) << "pixel " << i / 4;
        covered += red;
    }
    EXPECT_NEAR(covered / double(side * side), 0.5, 0.1);
    // A layer is redrawn many times while its document is open; the same pixels have to be chosen
    // again or the picture would flicker.
    EXPECT_EQ(run(), first);
}

// The comparison is exact and includes transparent pixels, so the colour under an alpha of 0, such
// as 60, 200, 20 in the table, has to come through as well.
TEST_F(KivBlendOperationTest, LayerAtZeroOpacityReturnsTheBackdrop) {
    auto op = KivFullBlendOperationClassForBlending(KivBlendingOverlay).createOperation();
    op->setParameter(0.0, KivParameterKey::inputAlpha);
    op->setParameter(1, KivParameterKey::merge);
    EXPECT_EQ(draw(*op, bottomPixels, topPixels), bottomPixels);
}

// An empty top lets the backdrop pass without a draw for the merge settings 0 and 1 with the
// result modes 0 and 1. The other rows each change one thing that makes the draw matter again: an
// opaque result alters the backdrop's alpha, a forced opaque top shows even where it is empty, and
// the last row has a top with content.
TEST_F(KivBlendOperationTest, LayerProcessingModeSkipsTheDrawOnlyWhenTheLayerContributesNothing) {
    const struct {
        int merge, resultMode;
        bool forceOpaqueTop, emptyTop;
        int mode;
    } cases[] = {
        {0, 0, false, true, KivProcessingModePassInput1}, {1, 0, false, true, KivProcessingModePassInput1},
        {1, 1, false, true, KivProcessingModePassInput1}, {1, 2, false, true, KivProcessingModeGPU},
        {2, 0, false, true, KivProcessingModeGPU},        {3, 0, false, true, KivProcessingModeGPU},
        {0, 0, true, true, KivProcessingModeGPU},         {1, 0, false, false, KivProcessingModeGPU},
    };
    auto bottom = storageWithPixels(kSide, kSide, KivPixelFormat::RGBA8, bottomPixels, true);
    auto content = storageWithPixels(kSide, kSide, KivPixelFormat::RGBA8, topPixels, true);
    auto empty = clearStorage(kSide, kSide, KivPixelFormat::RGBA8);
    for (const auto& c : cases) {
        auto op = KivFullBlendNormalOperation::createOperation();
        op->setParameter(c.merge, KivParameterKey::merge);
        op->setParameter(c.resultMode, KivParameterKey::resultMode);
        // Set only where it is true, so the other rows also test the default.
        if (c.forceOpaqueTop) op->setParameter(true, KivParameterKey::forceOpaqueTop);
        op->setInputStorage1(bottom);
        op->setInputStorage2(c.emptyTop ? empty : content);
        EXPECT_EQ(op->processingMode(), c.mode) << c.merge << " " << c.resultMode << " " << c.forceOpaqueTop;
    }
    // A layer without a top storage is treated like one with an empty top.
    auto missingTop = KivFullBlendNormalOperation::createOperation();
    missingTop->setInputStorage1(bottom);
    EXPECT_EQ(missingTop->processingMode(), KivProcessingModePassInput1);
    for (auto& s : {bottom, content, empty}) s->cleanup();
}

TEST_F(KivBlendOperationTest, EffectPassesCompositeAndCopy) {
    struct Case {
        int resultMode;
        double inputAlpha;
    };
    for (const Case c : {Case{0, 0.6}, Case{1, 0.6}, Case{2, 1.0}, Case{3, 0.6}}) {
        auto merge = KivFullBlendMergeOperation::createOperation();
        merge->setParameter(c.inputAlpha, KivParameterKey::inputAlpha);
        merge->setParameter(c.resultMode, KivParameterKey::resultMode);
        const Composite run{"effect merge", true, c.inputAlpha, false, {c.inputAlpha, 1, c.resultMode, false, {}}};
        // Result mode 3 is a plain copy of the top: the opacity of 0.6 has no effect, and the
        // bytes have to be the same.
        if (c.resultMode == 3) {
            EXPECT_TRUE(pixelsNear(draw(*merge, bottomPixels, topPixels), topPixels, 0));
        } else {
            // The plain merge is the layer compositing of the Normal mode.
            expectMatchesReference(1, run, draw(*merge, bottomPixels, topPixels));
        }
    }

}

// The pass of a layer with nothing below it, drawn by its program and by the
// CPU loops that stand in for it on a software renderer: the input's colour
// with its alpha (or 1) times the opacity, or opaque; inside a clip only, into
// an output in the texture form or kept in RAM.
TEST_F(KivBlendOperationTest, TheSingleInputPassKeepsTheColourAndScalesTheAlphaOnBothPaths) {
    struct Case {
        double inputAlpha;
        bool forceOpaqueTop;
        int resultMode;
        std::optional<CGRect> clip;
        bool outputInRAM;
    };
    // Covers the columns 3 to 11 and the rows 5 to 10.
    const CGRect clip = CGRectMake(3, 5, 9, 6);
    const std::vector<Case> cases = {
        {0.5, true, 0, std::nullopt, false}, {0.6, false, 0, std::nullopt, false}, {0.6, false, 2, std::nullopt, false},
        {0.6, false, 0, clip, false},        {0.6, false, 0, clip, true},
    };
    // The output starts at 77 in all channels, so pixels outside the clip can be seen to stay as
    // they were.
    const std::vector<uint8_t> before(topPixels.size(), 77);
    for (const Case& c : cases) {
        for (const bool onTheCPU : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "alpha " << c.inputAlpha << (c.forceOpaqueTop ? ", opaque top" : "")
                                              << ", result mode " << c.resultMode << (c.clip ? ", clipped" : "")
                                              << (c.outputInRAM ? ", RAM output" : "")
                                              << (onTheCPU ? ", CPU loops" : ", GL draw"));
            auto single = KivFullBlendSingleInputOperation::createOperation();
            single->setPixelLoopsOnTheCPU(onTheCPU);
            single->setParameter(c.inputAlpha, KivParameterKey::inputAlpha);
            single->setParameter(c.forceOpaqueTop, KivParameterKey::forceOpaqueTop);
            single->setParameter(c.resultMode, KivParameterKey::resultMode);
            auto input = storageWithPixels(kSide, kSide, KivPixelFormat::RGBA8, topPixels, true);
            // The last argument chooses the texture form, hence the negation for an output kept in
            // RAM.
            auto output = storageWithPixels(kSide, kSide, KivPixelFormat::RGBA8, before, !c.outputInRAM);
            single->setInputStorage1(input);
            single->setOutputStorage(output);
            single->setInputRect(CGRectMake(0, 0, kSide, kSide));
            single->setOutputRect(CGRectMake(0, 0, kSide, kSide));
            single->setDrawClip(c.clip);
            single->process();
            std::vector<uint8_t> expected = before;
            for (std::size_t i = 0; i < expected.size(); i += 4) {
                // Turns the byte offset into the centre of its pixel: i / 4 counts pixels, the
                // remainder by kSide is the column and the quotient the row. Whether a pixel is
                // painted is decided at its centre.
                const CGPoint at = CGPointMake(double(i / 4 % kSide) + 0.5, double(i / 4 / kSide) + 0.5);
                if (c.clip && !CGRectContainsPoint(*c.clip, at)) continue;
                for (std::size_t ch = 0; ch < 3; ++ch) expected[i + ch] = topPixels[i + ch];
                // Result mode 2 overrides both the input's alpha and the opacity. Otherwise an
                // alpha of 128 at opacity 0.6 gives 76.8, rounded to 77, and a forced opaque top
                // at 0.5 gives 127.5, rounded to 128.
                const double alpha = c.resultMode == 2 ? 1.0
                                                       : (c.forceOpaqueTop ? 1.0 : topPixels[i + 3] / 255.0) * c.inputAlpha;
                expected[i + 3] = uint8_t(std::lround(alpha * 255.0));
            }
            EXPECT_TRUE(pixelsNear(pixelsOf(*output), expected, 1));
            input->cleanup();
            output->cleanup();
        }
    }
}

}  // namespace

namespace {

// Storages whose content covers part of them alike (the half-size copy's
// tiles past the document's edge carry such texture coordinates): the stroke
// merge and the single-input pass change the pixels whose centres lie inside,
// as the reference gives them, and leave the rest alone, on both paths, into a
// texture output, one in RAM and a plain one. The CPU loops draw nothing.
TEST_F(KivBlendOperationTest, ContentCoveringPartOfTheStoragesIsMergedThereOnlyOnBothPaths) {
    struct Case {
        // True for the pass that has one input, false for the Normal stroke merge.
        bool single;
        CGRect coords;
        CGRect changed;  // the pixels whose centres lie inside
        bool outputPlain;
        bool outputInRAM;
    };
    // Texture coordinates are fractions of the storage. 0.879 * 32 = 28.128, so row 27 with its
    // centre at 27.5 is inside and row 28 at 28.5 is not, which leaves 28 rows. The other
    // rectangle falls on whole pixels: 8, 4, 16 and 20.
    const CGRect bottomEdge = CGRectMake(0, 0, 1, 0.879), bottomEdgePixels = CGRectMake(0, 0, kSide, 28);
    const CGRect inside = CGRectMake(0.25, 0.125, 0.5, 0.625), insidePixels = CGRectMake(8, 4, 16, 20);
    const std::vector<Case> cases = {
        {false, bottomEdge, bottomEdgePixels, false, false}, {false, bottomEdge, bottomEdgePixels, false, true},
        {false, bottomEdge, bottomEdgePixels, true, false},  {false, inside, insidePixels, false, false},
        {false, inside, insidePixels, true, true},           {true, bottomEdge, bottomEdgePixels, false, false},
        {true, inside, insidePixels, false, true},           {true, bottomEdge, bottomEdgePixels, true, false},
    };
    constexpr double kAlpha = 0.7;
    for (const Case& c : cases) {
        // The plain output needs pixels of zero; the others start at 77 so that untouched pixels
        // stand out.
        const std::vector<uint8_t> before(topPixels.size(), c.outputPlain ? 0 : 77);
        std::vector<uint8_t> expected = before;
        for (std::size_t i = 0; i < expected.size(); i += 4) {
            const CGPoint at = CGPointMake(double(i / 4 % kSide) + 0.5, double(i / 4 / kSide) + 0.5);
            if (!CGRectContainsPoint(c.changed, at)) continue;
            const blendref::RGBA b = fromBytes(&bottomPixels[i]), t = fromBytes(&topPixels[i]);
            // The single pass keeps the colour and scales the alpha: 128 at 0.7 gives 89.6,
            // rounded to 90. The merge takes the first colour the reference offers for Normal and
            // composes it as an unlocked stroke.
            const std::array<int, 4> want =
                c.single ? std::array<int, 4>{topPixels[i], topPixels[i + 1], topPixels[i + 2],
                                              int(std::lround(t.a * kAlpha * 255.0))}
                         : blendref::toBytes(blendref::strokeComposite(
                               blendref::blendColours(KivBlendingNormal, b.c, t.c).front(), b, t, kAlpha, false));
            for (std::size_t ch = 0; ch < 4; ++ch) expected[i + ch] = uint8_t(want[ch]);
        }
        for (const bool onTheCPU : {false, true}) {
            SCOPED_TRACE(::testing::Message() << (c.single ? "single pass" : "stroke merge") << ", coords "
                                              << c.coords.origin.x << "," << c.coords.origin.y << " "
                                              << c.coords.size.width << "x" << c.coords.size.height
                                              << (c.outputPlain ? ", plain output" : "")
                                              << (c.outputInRAM ? ", RAM output" : "")
                                              << (onTheCPU ? ", CPU loops" : ", GL draw"));
            auto op = c.single ? KivFullBlendSingleInputOperation::createOperation()
                               : KivBlendOperationClassForBlending(KivBlendingNormal).createOperation();
            op->setPixelLoopsOnTheCPU(onTheCPU);
            op->setParameter(kAlpha, KivParameterKey::inputAlpha);
            auto bottom = storageWithPixels(kSide, kSide, KivPixelFormat::RGBA8, bottomPixels, true);
            auto top = storageWithPixels(kSide, kSide, KivPixelFormat::RGBA8, topPixels, true);
            auto output = storageWithPixels(kSide, kSide, KivPixelFormat::RGBA8, before, !c.outputInRAM);
            // Makes sure the zeros did give a plain output and the 77s did not; otherwise the rows
            // would not test the case they are named for.
            ASSERT_EQ(output->plainColor().has_value(), c.outputPlain);
            // The three storages get the same coordinates, as the case under test is content that
            // covers them alike.
            for (const auto& s : {bottom, top, output}) s->setTextureCoords(c.coords);
            // The top is the input of the single pass, which matches the expected pixels above;
            // the bottom is then left out of the drawing.
            op->setInputStorage1(c.single ? top : bottom);
            if (!c.single) op->setInputStorage2(top);
            op->setOutputStorage(output);
            op->setInputRect(CGRectMake(0, 0, kSide, kSide));
            op->setOutputRect(CGRectMake(0, 0, kSide, kSide));
            // Read right before process and compared right after it, so that draws made while
            // filling or reading storages are not counted. The CPU path has to add none and the GL
            // path one.
            const std::uint64_t drawsBefore = KivGPUContext::sharedContext()->draws();
            op->process();
            EXPECT_EQ(KivGPUContext::sharedContext()->draws() - drawsBefore, onTheCPU ? 0u : 1u);
            EXPECT_TRUE(pixelsNear(pixelsOf(*output), expected, 1));
            for (const auto& s : {bottom, top, output}) s->cleanup();
        }
    }
}

}  // namespace
