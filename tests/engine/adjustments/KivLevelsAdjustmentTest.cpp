/*
 * Holds the Levels adjustment against a formula written out in doubles. SetUp fills one layer with
 * a synthetic picture; the same picture goes pixel by pixel through the formula to give the
 * expected tile. A quick adjustment is started and given its values, its preview is read from the
 * processing graph, then it is applied and the baked layer is read, both being compared with that
 * tile. Undo must follow before the next set of values, since each expectation starts from the
 * untouched picture. Other tests cover saved values, reset and which form of the adjustment
 * touches alpha.
 */
#include "engine/adjustments/KivAdjustmentEdit.h"
#include "engine/adjustments/KivLevelsAdjustment.h"
#include "engine/adjustments/KivLevelsOperation.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivGraphProcessor.h"
#include "engine/graph/KivNode3.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivTiledBuffer.h"
#include "tests/engine/document/DocumentGraphTest.h"
#include "tests/support/ImageComparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

namespace {

constexpr int kSize = 256;  // one tile

using Pixels = std::vector<uint8_t>;
using Values = std::map<QString, float>;

// Every level of every channel, in rows; alpha 0 on the first rows, then rising.
std::array<uint8_t, 4> picture(int x, int y) {
    // Alpha is 0 for the first 8 rows, 16 at y = 8, 128 at y = 64 and 255 from y = 128 on, so both
    // sides of the 128 threshold used below occur.
    return {uint8_t(x), uint8_t((x + y * 3) % 256), uint8_t(255 - x), uint8_t(y < 8 ? 0 : std::min(255, y * 2))};
}

float value(const Values& values, const QString& key, float fallback) {
    const auto found = values.find(key);
    return found == values.end() ? fallback : found->second;
}

// The levels written out pixel by pixel, in doubles: each channel through its
// own group, then the colour channels through the master group.
std::array<uint8_t, 4> reference(const std::array<uint8_t, 4>& p, const Values& v, bool quick) {
    const auto group = [&](double c, const QString& lo, const QString& hi, const QString& g, const QString& olo,
                           const QString& ohi, bool specialWhite, bool power) {
        const double m = value(v, lo, 0) / 255.0, M = value(v, hi, 255) / 255.0, gamma = value(v, g, 1);
        const double o = value(v, olo, 0) / 255.0, O = value(v, ohi, 255) / 255.0;
        // Equal levels would divide by zero below. The result is that level itself, whatever the
        // input and the output levels: with both at 128 and an output maximum of 30, it is 128.
        if (std::abs(m - M) < 1e-9) return M;
        if (specialWhite && std::abs(c - M) < 1e-9) return O;
        // Master levels 40 and 200 take 120 to (120 - 40) / 160 = 0.5; values outside stop at 0 or
        // 1, which also keeps the power below from a negative base.
        double t = std::clamp((c - m) / (M - m), 0.0, 1.0);
        if (power) t = std::pow(t, 1 / gamma);
        return o + (O - o) * t;
    };
    std::array<uint8_t, 4> out{};
    const char* names = "RGB";
    for (int c = 0; c < 3; ++c) {
        const QString n(QChar::fromLatin1(names[c]));
        double x = group(p[std::size_t(c)] / 255.0, "min" + n + "Level", "max" + n + "Level", "gamma" + n,
                         "outputMin" + n + "Level", "outputMax" + n + "Level", true, true);
        // x goes on unrounded, and the order matters. With gammaB 0.5 and a master range of 40 to
        // 200, blue 128 becomes 64.25 and then 39; the master group first would give 77.
        x = group(x, "blackLevel", "whiteLevel", "gamma", "outputBlackLevel", "outputWhiteLevel", false, true);
        out[std::size_t(c)] = uint8_t(std::lround(std::clamp(x, 0.0, 1.0) * 255));
    }
    double a = p[3] / 255.0;
    // Alpha changes only in the quick form, and never from 0: an outputMinALevel of 20 would
    // otherwise make wholly transparent pixels faintly visible. The master group leaves alpha
    // alone.
    if (quick && p[3] > 0)
        a = group(a, "minALevel", "maxALevel", "gammaA", "outputMinALevel", "outputMaxALevel", true,
                  value(v, "gammaA", 1) != 1);
    out[3] = uint8_t(std::lround(std::clamp(a, 0.0, 1.0) * 255));
    return out;
}

class KivLevelsAdjustmentTest : public DocumentGraphTest {
protected:
    KivLevelsAdjustmentTest() : DocumentGraphTest(CGSizeMake(kSize, kSize)) {}

    void SetUp() override {
        DocumentGraphTest::SetUp();
        KivAdjustmentEdit::registerBuiltInAdjustments();
        KivAdjustmentEdit::shared().reset();
        layer = KivLayer3::initWithImage(image);
        Pixels pixels;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const auto p = picture(x, y);
                pixels.insert(pixels.end(), p.begin(), p.end());
            }
        layer->contentBuffer()->bufferInLevel(1)->loadRawBytes(pixels.data(), 5, CGSizeMake(kSize, kSize), kSize * 4,
                                                                4, CGPointZero);
        image->rootLayers()->attachMerger(layer, image->rootLayers()->numberOfMergers());
        image->activateMerger(layer);
    }
    void TearDown() override {
        KivAdjustmentEdit::shared().reset();
        layer.reset();
        DocumentGraphTest::TearDown();
    }

    Pixels layerPixels() {
        const auto region = layer->contentBuffer()->bufferInLevel(1)->getRAMStorageWithRect(CGRectMake(0, 0, kSize, kSize));
        auto bytes = pixelsOf(*region);
        region->cleanup();
        return bytes;
    }
    // What the layer shows while the quick adjustment is previewed (the GPU operation).
    Pixels shownPixels() {
        // Brings the graph up to date first, so that values just set on the adjustment are in what
        // is read.
        image->updateGraphIfNecessary();
        auto& processor = KivProcessingManager::sharedInstance().graphProcessor();
        const auto storage = processor.getCleanStorageWithNode(layer->realContentNode(), CGPointMake(0, 0), 1);
        EXPECT_TRUE(storage);
        if (!storage) return {};
        Pixels all = pixelsOf(*storage);
        KivGraphProcessor::auxUnlockOperationStorage(storage);
        Pixels pixels;
        for (int y = 0; y < kSize; ++y) {
            // The storage may be wider than the picture, so rows are found by its own width and
            // cut to kSize pixels; at a width of 260, row 1 would start at byte 1040.
            const auto row = all.begin() + std::ptrdiff_t(y) * storage->width() * 4;
            pixels.insert(pixels.end(), row, row + kSize * 4);
        }
        return pixels;
    }
    static Pixels expected(const Values& values, bool quick) {
        Pixels pixels;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const auto p = reference(picture(x, y), values, quick);
                pixels.insert(pixels.end(), p.begin(), p.end());
            }
        return pixels;
    }
    // Transparent pixels compared by alpha alone.
    static void blankTransparentColour(Pixels& actual, const Pixels& reference) {
        // Only colour is taken over, so a pixel that should have vanished but kept some alpha
        // still fails. The reference decides which pixels count, because the alpha levels can make
        // visible ones transparent.
        for (std::size_t i = 0; i < actual.size(); i += 4)
            if (reference[i + 3] == 0) std::copy_n(reference.begin() + std::ptrdiff_t(i), 3, actual.begin() + std::ptrdiff_t(i));
    }

    KivAdjustmentEdit& edit() { return KivAdjustmentEdit::shared(); }
    std::shared_ptr<KivLayer3> layer;
};

struct LevelsCase {
    const char* name;
    Values values;
};

// The preview (GPU) and the bake (CPU) both equal the written-out formula
// within one level, in one undo step that undo takes back byte for byte.
TEST_F(KivLevelsAdjustmentTest, PreviewAndBakeFollowTheFormula) {
    // Each row names only what differs from the defaults. expected() knows nothing of earlier
    // rows, so every new quick adjustment has to begin with default values.
    const LevelsCase cases[] = {
        {"defaults change nothing", {}},
        {"gamma 2 takes 0.25 to 0.5", {{"gamma", 2.f}}},
        {"equal red levels give that level", {{"minRLevel", 128.f}, {"maxRLevel", 128.f}, {"outputMaxRLevel", 30.f}}},
        {"alpha at or below 128 vanishes, alpha 0 stays", {{"minALevel", 128.f}}},
        {"inverted output and a narrowed master", {{"outputMinGLevel", 255.f}, {"outputMaxGLevel", 0.f},
                                                   {"blackLevel", 40.f}, {"whiteLevel", 200.f}, {"gammaB", 0.5f}}},
        {"equal master levels give the white level", {{"blackLevel", 90.f}, {"whiteLevel", 90.f}}},
        {"alpha gamma", {{"gammaA", 3.f}, {"outputMinALevel", 20.f}}},
    };
    const Pixels original = layerPixels();
    for (const LevelsCase& levels : cases) {
        SCOPED_TRACE(levels.name);
        ASSERT_TRUE(edit().startQuickAdjustment(image, QStringLiteral("KivLevelsAdjustment")));
        const auto adjustment = edit().activeQuickAdjustment();
        ASSERT_TRUE(adjustment);
        for (const auto& [key, v] : levels.values) adjustment->properties()->setFloat(v, key);
        const Pixels reference = expected(levels.values, true);
        Pixels preview = shownPixels();
        blankTransparentColour(preview, reference);
        EXPECT_TRUE(testsupport::pixelBytesNear(preview, reference, kSize, kSize, 4, 1));

        // Counted while the adjustment is still running, so the one step is the applying itself
        // and not the setting of values or the preview.
        const std::size_t steps = image->undoManager()->undoCount();
        edit().applyThenEndQuickAdjustment();
        EXPECT_EQ(image->undoManager()->undoCount(), steps + 1);
        Pixels baked = layerPixels();
        blankTransparentColour(baked, reference);
        EXPECT_TRUE(testsupport::pixelBytesNear(baked, reference, kSize, kSize, 4, 1));
        image->undoManager()->undo();
        EXPECT_EQ(layerPixels(), original);
    }
    // The named points themselves.
    EXPECT_EQ(reference({64, 0, 0, 255}, {{"gamma", 2.f}}, true)[0], 128);
    // Input 200 gives 128 because equal levels ignore the input. In the line above, 64 / 255 =
    // 0.251 has the square root 0.501, which rounds to 128.
    EXPECT_EQ(reference({200, 0, 0, 255}, {{"minRLevel", 128.f}, {"maxRLevel", 128.f}}, true)[0], 128);
    EXPECT_EQ(reference({0, 0, 0, 0}, {{"minALevel", 128.f}}, true)[3], 0);
    // The threshold itself goes to 0; alpha 129 would give 1 / 127 of 255, or 2.
    EXPECT_EQ(reference({0, 0, 0, 128}, {{"minALevel", 128.f}}, true)[3], 0);
}

// The properties: 26 values saved unscaled, channel up to alpha only in the
// quick form, Reset back to every default.
TEST_F(KivLevelsAdjustmentTest, PropertiesSaveUnscaledAndOfferAlphaOnlyWhenQuick) {
    const auto levels = KivMerger::makeWithImage<KivLevelsAdjustment>(image);
    ASSERT_TRUE(levels);
    EXPECT_FLOAT_EQ(levels->properties()->propertyForKey("channel")->maximumValue(), 4);
    const auto quick = KivAdjustment2::makeQuick<KivLevelsAdjustment>(image, layer);
    EXPECT_FLOAT_EQ(quick->properties()->propertyForKey("channel")->maximumValue(), 5);
    quick->cleanup();

    levels->properties()->setFloat(3, "channel");
    levels->properties()->setFloat(200, "whiteLevel");
    levels->properties()->setFloat(2.5f, "gammaG");
    const QVariantMap saved = levels->properties()->dictionaryValue();
    for (const QString& key : KivLevelsOperation::levelNames()) EXPECT_TRUE(saved.contains(key)) << qPrintable(key);
    EXPECT_TRUE(saved.contains("channel"));
    // Five values (two input levels, gamma, two output levels) for red, green, blue, alpha and the
    // master group make 25, and the channel is the 26th.
    EXPECT_EQ(KivLevelsOperation::levelNames().size() + 1, 26);
    // Saved as 200 and not as 200 / 255; the scaling to 0 to 1 appears in the operation's
    // parameters, as the last test shows for the white level.
    EXPECT_DOUBLE_EQ(saved.value("whiteLevel").toDouble(), 200);
    EXPECT_DOUBLE_EQ(saved.value("gammaG").toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(saved.value("channel").toDouble(), 3);

    levels->resetAdjustments();
    EXPECT_EQ(levels->properties()->integerForKey("channel"), 1);
    EXPECT_FLOAT_EQ(levels->properties()->floatForKey("whiteLevel"), 255);
    EXPECT_FLOAT_EQ(levels->properties()->floatForKey("gammaG"), 1);
    levels->cleanup();
}

// A Levels layer never adjusts alpha, not even while a quick adjustment runs
// on the document; a quick Levels always does.
TEST_F(KivLevelsAdjustmentTest, ProcessAlphaFollowsTheAdjustmentsOwnForm) {
    const auto added = edit().addAdjustmentLayer(image, QStringLiteral("KivLevelsAdjustment"));
    ASSERT_TRUE(added);
    edit().applyThenEndLayerAdjustment();
    // The quick adjustment has to work on the pixel layer, not on the adjustment layer just added.
    image->activateMerger(layer);
    ASSERT_TRUE(edit().startQuickAdjustment(image, QStringLiteral("KivLevelsAdjustment")));
    ASSERT_TRUE(image->editState().quickAdjusting);
    // The layer form is updated while the document's quickAdjusting is true, so taking
    // processAlpha from that state instead of from the adjustment itself would show here.
    added->properties()->setFloat(128, "minALevel");
    added->updateOperationsParameters();
    ASSERT_TRUE(added->adjustmentNode() && added->adjustmentNode()->operation());
    EXPECT_FALSE(added->adjustmentNode()->operation()->parameter("processAlpha").boolValue());
    const auto quick = edit().activeQuickAdjustment();
    quick->updateOperationsParameters();
    EXPECT_TRUE(quick->adjustmentNode()->operation()->parameter("processAlpha").boolValue());
    EXPECT_FLOAT_EQ(quick->adjustmentNode()->operation()->parameter("whiteLevel").floatValue(), 1);
    EXPECT_FLOAT_EQ(quick->adjustmentNode()->operation()->parameter("gamma").floatValue(), 1);
    edit().endQuickAdjustment();
}

}  // namespace
