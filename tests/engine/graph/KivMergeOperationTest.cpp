/*
 * Draws small images through the graph's merge operations and compares the bytes that come out
 * with the same rule computed in doubles, or with fixed properties such as unchanged channel
 * ratios. Random bottom and top pixels are set up once per test; a drawing pass wraps them in
 * storages, hands these to the operation with its rectangles, calls process() and reads the output
 * back before cleaning up. Cases pair a factory for a configured operation with its expected pixel
 * rule, so one loop can run many of them, on the GL path and on the CPU loops. The last test calls
 * no process(): it asks which processing mode an operation picks for its inputs.
 */
#include "engine/graph/KivAverageMergeOperation.h"
#include "engine/graph/KivBlendNormalOperation.h"
#include "engine/graph/KivDissolveMergeOperation.h"
#include "engine/graph/KivDodgeBurnMergeOperation.h"
#include "engine/graph/KivEraserMergeOperation.h"
#include "engine/graph/KivLayerFinalMaskOperation.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivPassthroughDissolveOperation.h"
#include "engine/graph/KivSpongeMergeOperation.h"
#include "engine/graph/KivSumAndClipMergeOperation.h"
#include "engine/graph/KivSumMergeOperation.h"
#include "engine/storage/KivPixelFormat.h"
#include "tests/engine/graph/BlendReference.h"
#include "tests/engine/graph/GraphTestSupport.h"

#include <QFloat16>

#include <functional>
#include <random>

namespace {

using blendref::mix3;
using blendref::mixd;
using blendref::RGB;
using blendref::RGBA;

// Gives 256 pixels, or 1024 bytes per table. SetUp() writes special pixels up to index 17 and one
// test clips to columns 3 to 11 and rows 5 to 10, so a smaller side must keep room for both.
constexpr int kSide = 16;
constexpr double kPi = 3.14159;

// The per-pixel rules of the merges, written out from their definitions.
double sinusLow(double v) {
    // Climbs from 0 to 1 at v = 0.25, falls back to 0 at 0.75 and stays there. The two pieces meet
    // at 0.25, where both give 1.
    const double a = 2 * kPi * v;
    return v < 0.25 ? std::sin(a) : (v < 0.75 ? 0.5 + 0.5 * std::sin(a) : 0.0);
}
// A full wave shifted so that it is 0 at both ends and 1 at v = 0.5.
double sinusMid(double v) { return 0.5 + 0.5 * std::sin(2 * kPi * (v - 0.25)); }
// The mirror image of sinusLow: 0 up to v = 0.25, with its peak at 0.75.
double sinusHigh(double v) { return sinusLow(1 - v); }
double linearHigh(double v) { return v < 0.3 ? 0 : (v - 0.3) / 0.7; }

// Moves the channels away from or towards their luminance l by a factor m: 0 gives grey, 1 leaves
// the colour alone, more than 1 saturates. Modes 1 and 3 reduce saturation, 2 and 4 raise it, and
// other modes keep m at 1, which the test uses with modes 0 and 5.
RGB sponged(const RGB& b, int mode) {
    const double s = 0.5, l = blendref::lum(b), mx = blendref::maxOf(b);
    // Saturation as the spread of the channels over the largest one; black has no largest channel
    // to divide by and counts as 0.
    const double v = mx > 0 ? (mx - blendref::minOf(b)) / mx : 0;
    double m = 1;
    if (mode == 1) m = 1 - s;
    if (mode == 2) m = 0.7 * 2 * s + 1;
    // These modes shift the saturation by an amount that depends on it, then turn the new value
    // into a factor. For v = 0.5, sinusLow(0.375) is about 0.854, so d is 1.354 and the shift
    // 0.271: mode 3 gives 0.229 / 0.5 = 0.46, mode 4 gives 0.771 / 0.5 = 1.54.
    if (mode == 3 || mode == 4) {
        const double d = sinusLow(0.75 * v) + 0.5;
        m = mode == 3 ? std::max(0.0, v - 0.2 * d * 2 * s) : v + 0.2 * d;
        // A grey pixel has v = 0 and skips the division; its channels all equal the luminance, so
        // the value of m hardly matters there.
        if (v > 0) m /= v;
        if (mode == 4) m = (m - 1) * 2 * s + 1;
    }
    // Limits the gain so that no channel leaves 0 to 1. With l = 0.4 and a channel at 0.1, the
    // limit is 0.4 / 0.3 = 1.33, so mode 2's factor of 1.7 is cut and that channel lands on 0.
    if (mode == 2 || mode == 4) {
        for (double c : b) {
            if (c < l) m = std::min(m, l / (l - c));
            if (c > l) m = std::min(m, (l - 1) / (l - c));
        }
        // A channel already at 0 or 1 yields a limit of 1; the floor keeps these two modes from
        // ever reducing saturation.
        m = std::max(1.0, m);
    }
    return {l + (b[0] - l) * m, l + (b[1] - l) * m, l + (b[2] - l) * m};
}

// Adds an amount e to the brightest channel and scales the other two by the same ratio, which
// keeps the hue. Modes 1 to 4 brighten and 5 to 8 darken; modes outside that range return the
// colour untouched, and the guard also keeps the table index valid. Nothing is clamped here: mode
// 8 takes 0.5 away, which turns a brightest channel of 0.4 into -0.1.
RGB dodgedOrBurnt(const RGB& b, int mode) {
    if (mode < 1 || mode > 8) return b;
    // Indexed by mode - 1, in step with the strengths below: an entry moved in one table must move
    // in the other. Both halves run low, mid, high, flat, but the darkening half uses linearHigh
    // where the brightening one uses sinusHigh.
    static const std::function<double(double)> weights[] = {sinusLow, sinusMid, sinusHigh, [](double) { return 1.0; },
                                                            sinusLow, sinusMid, linearHigh, [](double) { return 1.0; }};
    static const double strengths[] = {0.10, 0.16, 0.20, 0.1, -0.07, -0.1, -0.15, -0.1};
    const auto& w = weights[mode - 1];
    const double p = (mode == 2 || mode == 6) ? 1.5 : 1.0;
    // The weight is the largest of the three channel weights, not the weight of the largest
    // channel. Mode 4 has weight 1 throughout, so e = 5 * 0.1 = 0.5; a brightest channel of 0.5
    // then becomes 1 and the scale is 2.
    const double e = std::pow(std::max({w(b[0]), w(b[1]), w(b[2])}), p) * 5 * strengths[mode - 1];
    const double brightest = blendref::maxOf(b);
    // Black would divide by zero in the scale, and has no ratio between channels to keep.
    if (brightest <= 0) return b;
    const double scale = (brightest + e) / brightest;
    return {b[0] * scale, b[1] * scale, b[2] * scale};
}

struct MergeCase {
    const char* name;
    // Builds a new operation on each call, so no parameters or storages carry over from one run to
    // the next.
    std::function<std::shared_ptr<KivOperation2>()> make;
    // Takes straight colour with separate alpha, both from 0 to 1, and returns the same; toBytes
    // turns the result into bytes for the comparison.
    std::function<RGBA(const RGBA& bottom, const RGBA& top)> expected;
};

// Sends the byte through the same float and half-float steps as halfStorage(), so the expected
// value starts from the number the operation reads rather than from the exact byte / 255.
double halfRounded(uint8_t byte) { return static_cast<float>(qfloat16(byte / 255.0f)); }

class KivMergeOperationTest : public GraphTest {
protected:
    std::vector<uint8_t> bottomPixels, topPixels;

    void SetUp() override {
        GraphTest::SetUp();
        // The fixed seed makes the pixels the same on each run, so a pixel index in a failure
        // message can be looked up again.
        std::mt19937 random(5);
        for (int i = 0; i < kSide * kSide; ++i)
            for (auto* table : {&bottomPixels, &topPixels})
                for (int c = 0; c < 4; ++c) table->push_back(static_cast<uint8_t>(random() % 256));
        // Some fully opaque, fully transparent, grey and black pixels among them.
        for (int i = 0; i < 16; ++i) {
            bottomPixels[std::size_t(i * 4 + 3)] = i % 2 ? 255 : 0;
            topPixels[std::size_t(i * 4 + 3)] = i % 4 < 2 ? 255 : 0;
        }
        for (int c = 0; c < 3; ++c) {
            // Pixel 16 becomes grey and pixel 17 black, with their random alpha kept. They reach
            // the branches for zero saturation and for a zero brightest channel in the rules
            // above.
            bottomPixels[std::size_t(16 * 4 + c)] = 100;
            bottomPixels[std::size_t(17 * 4 + c)] = 0;
        }
    }

    // Turns a byte table into half floats, two bytes per channel and eight per pixel, in the order
    // of the table.
    std::shared_ptr<KivStorage2> halfStorage(const std::vector<uint8_t>& bytes) {
        std::vector<uint8_t> halves;
        for (uint8_t b : bytes) {
            const qfloat16 h(b / 255.0f);
            uint8_t two[2];
            std::memcpy(two, &h, 2);
            halves.insert(halves.end(), two, two + 2);
        }
        return storageWithPixels(kSide, kSide, KivPixelFormat::RGBAHalf, halves, true);
    }

    // Runs an operation once over the current tables and returns the output as RGBA bytes.
    // Storages are made anew for each call, so a test may change the tables between draws and may
    // draw twice with one operation.
    std::vector<uint8_t> draw(KivOperation2& op, bool twoInputs = true) {
        auto input1 = halfStorage(bottomPixels);
        auto input2 = halfStorage(topPixels);
        auto output = clearStorage(kSide, kSide, KivPixelFormat::RGBA8);
        // An operation with a single input gets the top pixels, in slot 1; the bottom storage is
        // then created but not used.
        op.setInputStorage1(twoInputs ? input1 : input2);
        if (twoInputs) op.setInputStorage2(input2);
        op.setOutputStorage(output);
        op.setInputRect(CGRectMake(0, 0, kSide, kSide));
        op.setOutputRect(CGRectMake(0, 0, kSide, kSide));
        op.process();
        std::vector<uint8_t> result = pixelsOf(*output);
        for (auto& s : {input1, input2, output}) s->cleanup();
        return result;
    }

    // The index is the byte offset of the pixel's red channel, so callers step by 4. Use this one
    // for inputs held as half floats and bytePixel() for inputs held in 8 bits; mixing them up
    // compares against a slightly different input.
    RGBA pixel(const std::vector<uint8_t>& table, std::size_t i) {
        return {{halfRounded(table[i]), halfRounded(table[i + 1]), halfRounded(table[i + 2])}, halfRounded(table[i + 3])};
    }
    // The same pixel as an 8-bit storage holds it.
    static RGBA bytePixel(const std::vector<uint8_t>& table, std::size_t i) {
        return {{table[i] / 255.0, table[i + 1] / 255.0, table[i + 2] / 255.0}, table[i + 3] / 255.0};
    }
};

template <class Operation>
std::function<std::shared_ptr<KivOperation2>()> with(std::vector<std::pair<const char*, double>> parameters) {
    // The parameters are captured by value because the list passed in is gone when a case is made
    // later. The keys are bare pointers, so they must be string literals or live as long.
    return [parameters] {
        auto op = Operation::createOperation();
        for (const auto& [key, value] : parameters) op->setParameter(value, QString::fromUtf8(key));
        return op;
    };
}

TEST_F(KivMergeOperationTest, EveryMergeMatchesItsRule) {
    const double ia = 0.7;
    const std::vector<MergeCase> cases = {
        {"average at 0.7", with<KivAverageMergeOperation>({{"inputAlpha", ia}}),
         [&](const RGBA& b, const RGBA& t) {
             // Colours are weighted by their alpha before mixing and divided by the mixed alpha
             // afterwards, so a transparent side lends no colour. An opaque bottom under a
             // transparent top at 0.7 gives alpha 0.3 and the bottom's own colour. A mixed alpha
             // of 0 has no colour to recover and is expected as all zeros.
             const double a = mixd(b.a, t.a, ia);
             const RGB c = mix3({b.c[0] * b.a, b.c[1] * b.a, b.c[2] * b.a}, {t.c[0] * t.a, t.c[1] * t.a, t.c[2] * t.a}, ia);
             return a > 0 ? RGBA{{c[0] / a, c[1] / a, c[2] / a}, a} : RGBA{{0, 0, 0}, 0};
         }},
        {"average at 0", with<KivAverageMergeOperation>({{"inputAlpha", 0.0}}), [](const RGBA& b, const RGBA&) {
             return b.a > 0 ? b : RGBA{{0, 0, 0}, 0};
         }},
        {"clipping", with<KivSumAndClipMergeOperation>({{"inputAlpha", ia}}),
         [&](const RGBA& b, const RGBA& t) { return RGBA{mix3(b.c, t.c, t.a * ia), b.a}; }},
        {"sum", with<KivSumMergeOperation>({{"inputAlpha", ia}}),
         [&](const RGBA& b, const RGBA& t) {
             // The alphas add up and the colour is shared by the top's part of the sum. Two opaque
             // pixels at 0.7 give an alpha of 1.7 before it becomes a byte, and the top's share is
             // 0.7 / 1.7, about 0.41.
             const double k = t.a * ia, a = k + b.a;
             return RGBA{mix3(b.c, t.c, a > 0 ? k / a : 0), a};
         }},
        {"layer mask", with<KivLayerFinalMaskOperation>({{"inputAlpha", ia}}),
         [&](const RGBA& b, const RGBA& t) {
             // The mask's luminance times its alpha scales the bottom's alpha. The three weights
             // add up to 1, so an opaque white mask leaves b.a * ia. The adjustment case below
             // ignores the bottom's alpha altogether.
             return RGBA{b.c, b.a * t.a * (0.2125 * t.c[0] + 0.7154 * t.c[1] + 0.0721 * t.c[2]) * ia};
         }},
        {"adjustment mask", with<KivLayerFinalMaskOperation>({{"adjustment", 1}}),
         [&](const RGBA& b, const RGBA& t) {
             return RGBA{b.c, t.a * (0.2125 * t.c[0] + 0.7154 * t.c[1] + 0.0721 * t.c[2])};
         }},
        {"eraser", with<KivEraserMergeOperation>({{"inputAlpha", ia}}),
         [&](const RGBA& b, const RGBA& t) { return RGBA{b.c, b.a * (1 - t.a * ia)}; }},
        {"eraser on locked alpha", with<KivEraserMergeOperation>({{"lockAlpha", 1}}),
         [&](const RGBA& b, const RGBA& t) { return RGBA{mix3(b.c, t.c, t.a), b.a}; }},
    };
    std::vector<MergeCase> tools = cases;
    // Modes 0 and 5 lie outside the four that change anything. The lambda copies the mode, since
    // the loop variable is gone when the rule runs, while the cases above may refer to ia, which
    // lives until the test ends.
    for (int mode = 0; mode <= 5; ++mode)
        tools.push_back({"sponge", with<KivSpongeMergeOperation>({{"spongeMode", mode}, {"inputAlpha", ia}}),
                         [mode, ia](const RGBA& b, const RGBA& t) {
                             return RGBA{mix3(b.c, sponged(b.c, mode), t.a * ia), b.a};
                         }});
    // Runs one mode past each end of the range 1 to 8, where the bottom must come through
    // unchanged.
    for (int mode = 0; mode <= 9; ++mode)
        tools.push_back({"dodge and burn", with<KivDodgeBurnMergeOperation>({{"adjustMode", mode}, {"inputAlpha", ia}}),
                         [mode, ia](const RGBA& b, const RGBA& t) {
                             return RGBA{mix3(b.c, dodgedOrBurnt(b.c, mode), t.a * ia), b.a};
                         }});
    // Goes through the list twice, first drawing with GL and then with the CPU loops. There are 8
    // cases, 6 sponge modes and 10 dodge and burn modes, so n reaches 47; case 40 in a message is
    // entry 16 on the CPU, dodge and burn mode 2.
    for (std::size_t n = 0; n < tools.size() * 2; ++n) {
        const MergeCase& c = tools[n % tools.size()];
        // The stroke tools' merges have CPU loops besides their programs: both are held to the rule.
        const bool onTheCPU = n >= tools.size();
        const QString name = QString::fromUtf8(c.name);
        if (onTheCPU && !name.startsWith(QStringLiteral("eraser")) && name != QStringLiteral("sponge") &&
            name != QStringLiteral("dodge and burn"))
            continue;
        SCOPED_TRACE(onTheCPU ? "CPU loops" : "GL draw");
        const auto op = c.make();
        op->setPixelLoopsOnTheCPU(onTheCPU);
        const std::vector<uint8_t> out = draw(*op);
        int failures = 0;
        // Stops after four bad pixels, and reports one channel for each, so a broken rule doesn't
        // flood the log. A difference of one byte step passes as rounding.
        for (std::size_t i = 0; i < out.size() && failures < 4; i += 4) {
            const std::array<int, 4> want = blendref::toBytes(c.expected(pixel(bottomPixels, i), pixel(topPixels, i)));
            for (int ch = 0; ch < 4; ++ch) {
                if (std::abs(int(out[i + ch]) - want[ch]) > 1) {
                    ++failures;
                    ADD_FAILURE() << c.name << " (case " << n << ") pixel " << i / 4 << " channel " << ch << ": "
                                  << int(out[i + ch]) << " instead of " << want[ch];
                    break;
                }
            }
        }
    }
}

// How the graph hands a stroke's merge its output: a target of its own (in the
// texture form, in RAM, or plain), or the bottom itself (drawn in place), and
// with or without a clip (the changed part of a tile), which alone may change.
struct MergeTarget {
    const char* name;
    // InPlace makes the output the bottom storage itself; the other three create a storage of
    // their own.
    enum Form { Texture, RAM, Plain, InPlace } form;
    std::optional<CGRect> clip;
};

TEST_F(KivMergeOperationTest, StrokeMergesChangeTheirClipOfTheirOutputOnBothPaths) {
    const double ia = 0.7;
    const std::vector<MergeCase> cases = {
        {"normal stroke", with<KivBlendNormalOperation>({{"inputAlpha", ia}}),
         [&](const RGBA& b, const RGBA& t) { return blendref::strokeComposite(t.c, b, t, ia, false); }},
        {"eraser", with<KivEraserMergeOperation>({{"inputAlpha", ia}}),
         [&](const RGBA& b, const RGBA& t) { return RGBA{b.c, b.a * (1 - t.a * ia)}; }},
        {"eraser on locked alpha", with<KivEraserMergeOperation>({{"lockAlpha", 1}}),
         [&](const RGBA& b, const RGBA& t) { return RGBA{mix3(b.c, t.c, t.a), b.a}; }},
    };
    const CGRect clip = CGRectMake(3, 5, 9, 6);
    const std::vector<MergeTarget> targets = {
        {"texture", MergeTarget::Texture, std::nullopt}, {"texture, clipped", MergeTarget::Texture, clip},
        {"RAM, clipped", MergeTarget::RAM, clip},        {"plain", MergeTarget::Plain, std::nullopt},
        {"in place", MergeTarget::InPlace, std::nullopt}, {"in place, clipped", MergeTarget::InPlace, clip},
    };
    // A known grey in the output beforehand shows whether pixels outside the clip were touched.
    const std::vector<uint8_t> before(bottomPixels.size(), 77);
    for (const MergeCase& c : cases) {
        for (const MergeTarget& target : targets) {
            for (const bool onTheCPU : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + ", " + target.name + (onTheCPU ? ", CPU loops" : ", GL draw"));
                const auto op = c.make();
                // A program that samples input 1 is never drawn over it: the graph gives it a target of its own.
                if (!onTheCPU && target.form == MergeTarget::InPlace && !op->canDrawOverInput1()) continue;
                op->setPixelLoopsOnTheCPU(onTheCPU);
                auto layer = storageWithPixels(kSide, kSide, KivPixelFormat::RGBA8, bottomPixels, true);
                auto stroke = halfStorage(topPixels);
                std::shared_ptr<KivStorage2> output = layer;
                // A plain target holds just a colour and no pixels yet. It is tested without a
                // clip, so the merge must replace all of it and the starting colour doesn't enter
                // the expected image.
                if (target.form == MergeTarget::Plain)
                    output = KivStorage2::initWithSize(CGSizeMake(kSide, kSide), Color::colorWithWhite(0.3, 0.3),
                                                       KivPixelFormat::RGBA8);
                else if (target.form != MergeTarget::InPlace)
                    output = storageWithPixels(kSide, kSide, KivPixelFormat::RGBA8, before,
                                               target.form == MergeTarget::Texture);
                op->setInputStorage1(layer);
                op->setInputStorage2(stroke);
                op->setOutputStorage(output);
                op->setInputRect(CGRectMake(0, 0, kSide, kSide));
                op->setOutputRect(CGRectMake(0, 0, kSide, kSide));
                op->setDrawClip(target.clip);
                op->process();
                const std::vector<uint8_t> out = pixelsOf(*output);
                // Starts from what the output held before the merge, then replaces the pixels
                // inside the clip with the rule's result. What stays from the start is what the
                // merge must not have changed.
                std::vector<uint8_t> expected = target.form == MergeTarget::InPlace ? bottomPixels : before;
                for (std::size_t i = 0; i < out.size(); i += 4) {
                    // Tests the pixel's centre, so pixels on the clip's edges fall clearly on one
                    // side. Pixel 83 is column 3, row 5; its centre (3.5, 5.5) lies inside the
                    // clip, while column 12 at 12.5 lies outside.
                    const CGPoint at = CGPointMake(double(i / 4 % kSide) + 0.5, double(i / 4 / kSide) + 0.5);
                    if (target.clip && !CGRectContainsPoint(*target.clip, at)) continue;
                    // The layer is an 8-bit storage here and the stroke a half-float one, hence
                    // the two different readers.
                    const std::array<int, 4> want =
                        blendref::toBytes(c.expected(bytePixel(bottomPixels, i), pixel(topPixels, i)));
                    for (std::size_t ch = 0; ch < 4; ++ch) expected[i + ch] = uint8_t(want[ch]);
                }
                EXPECT_TRUE(testsupport::rgbaImagesNear(testsupport::nextPictureName(), out, expected, kSide, kSide, 1));
                for (auto& s : {layer, stroke, output}) s->cleanup();
            }
        }
    }
}

// A stroke keeps RAM copies of its tiles: the CPU merge reads an input there,
// not from its texture (here left clear, so that reading it would show).
TEST_F(KivMergeOperationTest, TheCPUMergeReadsAnInputWhereItsPixelsAreKept) {
    auto op = KivBlendNormalOperation::createOperation();
    op->setPixelLoopsOnTheCPU(true);
    op->setParameter(0.7, KivParameterKey::inputAlpha);
    auto layer = storageWithPixels(kSide, kSide, KivPixelFormat::RGBA8, bottomPixels, true);
    auto stroke = KivStorage2::initWithSize(CGSizeMake(kSide, kSide), std::nullopt, KivPixelFormat::RGBAHalf);
    stroke->moveToVRAM();
    auto output = clearStorage(kSide, kSide, KivPixelFormat::RGBA8);
    // Tightly packed half floats, 128 bytes to a row. The operation gets a bare pointer to them,
    // so the vector must be complete before process() and must outlive it.
    std::vector<uint8_t> kept;
    for (uint8_t b : topPixels) {
        const qfloat16 h(b / 255.0f);
        kept.insert(kept.end(), reinterpret_cast<const uint8_t*>(&h), reinterpret_cast<const uint8_t*>(&h) + 2);
    }
    // Answers for the stroke by comparing addresses and returns null for the layer, whose pixels
    // must then come from the storage itself, as the expected image shows.
    op->setRAMPixelsOfInputs([&](const KivStorage2& input) { return &input == stroke.get() ? kept.data() : nullptr; });
    op->setInputStorage1(layer);
    op->setInputStorage2(stroke);
    op->setOutputStorage(output);
    op->setInputRect(CGRectMake(0, 0, kSide, kSide));
    op->setOutputRect(CGRectMake(0, 0, kSide, kSide));
    op->process();
    const std::vector<uint8_t> out = pixelsOf(*output);
    std::vector<uint8_t> expected;
    for (std::size_t i = 0; i < out.size(); i += 4) {
        const RGBA t = pixel(topPixels, i);
        for (const int byte : blendref::toBytes(blendref::strokeComposite(t.c, bytePixel(bottomPixels, i), t, 0.7, false)))
            expected.push_back(uint8_t(byte));
    }
    EXPECT_TRUE(testsupport::rgbaImagesNear(testsupport::nextPictureName(), out, expected, kSide, kSide, 1));
    for (auto& s : {layer, stroke, output}) s->cleanup();
}

// A plain input is read by the CPU merge as its colour along every row: what it
// leaves is what the same colour laid into the input's pixels leaves, for an
// 8-bit and a half-float input, any row length (one wider than the widest
// tile too) and clear inputs (read from a shared row of zeros where they fit).
TEST_F(KivMergeOperationTest, TheCPUMergeReadsAPlainInputAsItsColour) {
    const Color colour = Color::colorWithRed(0.2, 0.6, 0.9, 0.8);
    const Color other = Color::colorWithRed(0.9, 0.3, 0.1, 0.5);
    const Color clear = Color::clearColor();
    // An alpha of 0.001 is 0.255 of a byte step and rounds to 0 in 8 bits, yet a half float still
    // holds it. This input is therefore nearly clear without being clear, and gets no tolerance
    // below.
    const Color faint = Color::colorWithRed(0.001, 0.0, 0.001, 0.001);
    const std::pair<Color, Color> inputs[] = {{colour, other}, {clear, other}, {colour, clear}, {faint, other}};
    for (const auto& [under, over] : inputs) {
        for (const int width : {1, 13, kSide, 4100}) {
            for (const int64_t format : {KivPixelFormat::RGBA8, KivPixelFormat::RGBAHalf}) {
                SCOPED_TRACE(std::to_string(width) + (format == KivPixelFormat::RGBA8 ? " 8-bit" : " half") +
                             " under " + std::to_string(under.alpha()) + " over " + std::to_string(over.alpha()));
                std::vector<uint8_t> outs[2];
                // Merges the same colours twice, first with both inputs left plain and then with
                // the colour written into their pixels. The flag doubles as the index into outs.
                for (const bool laid : {false, true}) {
                    auto op = KivBlendNormalOperation::createOperation();
                    op->setPixelLoopsOnTheCPU(true);
                    op->setParameter(0.7, KivParameterKey::inputAlpha);
                    auto layer = KivStorage2::initWithSize(CGSizeMake(width, 5), under, format);
                    auto stroke = KivStorage2::initWithSize(CGSizeMake(width, 5), over, format);
                    if (laid) {
                        for (const auto& input : {layer, stroke}) {
                            // The storage is put in RAM before its colour is laid there. A failure
                            // in either call ends the test, since the comparison would no longer
                            // set a plain input against a laid one.
                            ASSERT_TRUE(input->keepInRAM());
                            ASSERT_TRUE(input->layPlainColorInRAM());
                        }
                    }
                    auto output = clearStorage(width, 5, KivPixelFormat::RGBA8);
                    op->setInputStorage1(layer);
                    op->setInputStorage2(stroke);
                    op->setOutputStorage(output);
                    op->setInputRect(CGRectMake(0, 0, width, 5));
                    op->setOutputRect(CGRectMake(0, 0, width, 5));
                    op->process();
                    outs[laid] = pixelsOf(*output);
                    for (auto& each : {layer, stroke, output}) each->cleanup();
                }
                // Over a clear bottom of half floats only the plain one takes
                // the shorter merge over clear, whose rounding may differ by one.
                const int tolerance = under.alpha() == 0 && format == KivPixelFormat::RGBAHalf ? 1 : 0;
                EXPECT_TRUE(testsupport::rgbaImagesNear(testsupport::nextPictureName(), outs[0], outs[1], width, 5,
                                                        tolerance));
            }
        }
    }
}

TEST_F(KivMergeOperationTest, AverageAtFullOpacityGivesTheTopExactly) {
    auto op = KivAverageMergeOperation::createOperation();
    op->setParameter(1.0, KivParameterKey::inputAlpha);
    const std::vector<uint8_t> out = draw(*op);
    for (std::size_t i = 0; i < out.size(); i += 4) {
        // Alpha must match to the byte. The colour is allowed one step, as the average multiplies
        // by alpha and divides by it again, and it is skipped where alpha is 0 and nothing can be
        // divided back.
        ASSERT_EQ(out[i + 3], topPixels[i + 3]) << i / 4;
        if (topPixels[i + 3] == 0) continue;
        for (int c = 0; c < 3; ++c) ASSERT_NEAR(out[i + c], topPixels[i + c], 1) << i / 4;
    }
}

TEST_F(KivMergeOperationTest, SumOfComplementaryCoveragesIsOpaque) {
    for (std::size_t i = 0; i < bottomPixels.size(); i += 4) {
        // 77 + 178 = 255, so the sum must reach full alpha exactly; the half-float rounding of the
        // two values is far smaller than half a byte step. No inputAlpha is set, so this also
        // relies on the default being full strength.
        bottomPixels[i + 3] = 77;   // 0.3
        topPixels[i + 3] = 178;     // 0.7
    }
    auto op = KivSumMergeOperation::createOperation();
    const std::vector<uint8_t> out = draw(*op);
    for (std::size_t i = 3; i < out.size(); i += 4) ASSERT_EQ(out[i], 255) << i / 4;
}

TEST_F(KivMergeOperationTest, DodgeAndBurnScaleTheChannelsTogether) {
    for (int mode = 1; mode <= 8; ++mode) {
        auto op = KivDodgeBurnMergeOperation::createOperation();
        op->setParameter(mode, KivParameterKey::adjustMode);
        for (std::size_t i = 0; i < bottomPixels.size(); i += 4) {
            bottomPixels[i] = 40;
            bottomPixels[i + 1] = 80;
            // Blue is 0 in even pixels and 120 in odd ones, so the brightest channel is sometimes
            // green and sometimes blue, and the scale differs between them.
            bottomPixels[i + 2] = i % 8 ? 120 : 0;
            topPixels[i + 3] = 255;
        }
        const std::vector<uint8_t> out = draw(*op);
        for (std::size_t i = 0; i < out.size(); i += 4) {
            // Red stays half of green, whatever the factor.
            ASSERT_NEAR(out[i] * 2.0, out[i + 1], 2.0) << "mode " << mode;
            // The smallest change comes from mode 7 where blue is 0: green is 0.314, just above
            // linearHigh's start at 0.3, and 80 drops to about 76.
            ASSERT_NE(out[i + 1], 80) << "mode " << mode << " changed nothing";
        }
    }
    // A black pixel stays black.
    for (std::size_t i = 0; i < bottomPixels.size(); i += 4) bottomPixels[i] = bottomPixels[i + 1] = bottomPixels[i + 2] = 0;
    auto dodge = KivDodgeBurnMergeOperation::createOperation();
    // Mode 4 has a flat weight, so it would add its full amount to black as well; this shows that
    // black is left out on purpose. The top's alpha is still 255 from the loop above.
    dodge->setParameter(4, KivParameterKey::adjustMode);
    const std::vector<uint8_t> out = draw(*dodge);
    for (std::size_t i = 0; i < out.size(); i += 4) ASSERT_EQ(out[i] + out[i + 1] + out[i + 2], 0);
}

TEST_F(KivMergeOperationTest, DissolveGrainIsWholePixelsAndFixedPerPlace) {
    for (std::size_t i = 0; i < bottomPixels.size(); i += 4) {
        // With a clear bottom, the output's alpha comes from the top alone, at about 0.5.
        bottomPixels[i + 3] = 0;
        topPixels[i + 3] = 128;
    }
    auto merge = KivDissolveMergeOperation::createOperation();
    auto single = KivPassthroughDissolveOperation::createOperation();
    for (KivOperation2* op : {static_cast<KivOperation2*>(merge.get()), static_cast<KivOperation2*>(single.get())}) {
        const bool twoInputs = op == merge.get();
        const std::vector<uint8_t> first = draw(*op, twoInputs);
        int shown = 0;
        for (std::size_t i = 3; i < first.size(); i += 4) {
            // A pixel is shown whole or not at all, with no partial alpha between.
            ASSERT_TRUE(first[i] == 0 || first[i] == 255) << int(first[i]);
            shown += first[i] == 255;
        }
        // Allows 90 to 166 shown pixels out of 256, as the grain is a scatter and not an exact
        // half.
        EXPECT_NEAR(shown / double(kSide * kSide), 0.5, 0.15);
        // A second draw must give the same grain; a pattern that changed from draw to draw would
        // flicker when a tile is drawn again.
        EXPECT_EQ(draw(*op, twoInputs), first);
    }
}

TEST_F(KivMergeOperationTest, ProcessingModesSkipIdleInputs) {
    auto content = halfStorage(bottomPixels);
    auto empty = clearStorage(kSide, kSide, KivPixelFormat::RGBA8);
    auto node = nodeWithChildren(true);

    // The eraser and the layer mask still draw with an empty stroke or mask; the others pass the bottom on.
    const std::vector<std::pair<std::shared_ptr<KivOperation2>, int>> twoInput = {
        {KivEraserMergeOperation::createOperation(), KivProcessingModeGPU},
        {KivLayerFinalMaskOperation::createOperation(), KivProcessingModeGPU},
        {KivAverageMergeOperation::createOperation(), KivProcessingModePassInput1},
        {KivSpongeMergeOperation::createOperation(), KivProcessingModePassInput1},
    };
    // The mode is asked for without processing, after the node and both inputs are set. Input 1
    // has content and input 2 is clear, so the answer depends on what the operation makes of an
    // empty second input.
    for (const auto& [op, mode] : twoInput) {
        op->setNode(node);
        op->setInputStorage1(content);
        op->setInputStorage2(empty);
        EXPECT_EQ(op->processingMode(), mode);
    }

    auto single = KivPassthroughDissolveOperation::createOperation();
    single->setInputStorage1(content);
    EXPECT_EQ(single->processingMode(), KivProcessingModeGPU);
    // Full opacity still needs a draw, because the content's own alpha drives the grain too, as
    // the dissolve test shows with no opacity set. At 0 nothing can show and the output is simply
    // cleared.
    single->setParameter(1.0, KivParameterKey::inputAlpha);
    EXPECT_EQ(single->processingMode(), KivProcessingModeGPU);
    single->setParameter(0.0, KivParameterKey::inputAlpha);
    EXPECT_EQ(single->processingMode(), KivProcessingModeClear);
    content->cleanup();
    empty->cleanup();
}

}  // namespace
