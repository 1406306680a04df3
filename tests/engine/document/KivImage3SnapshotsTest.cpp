#include "CompositeTestFixtures.h"

#include "engine/document/KivEffects.h"
#include "engine/document/KivFillEffect.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivLayersGroup.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivTiledBufferOperations.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/Color.h"
#include "tests/support/ImageComparison.h"

#include <map>

namespace {

// A raster layer standing in for an adjustment layer: what it receives is
// all that matters here.
class FakeAdjustmentLayer : public KivLayer3 {
public:
    bool isAdjustmentType() const override { return true; }

protected:
    MergerPtr instantiate() const override { return std::make_shared<FakeAdjustmentLayer>(); }
};

class KivImage3SnapshotsTest : public CompositeTest {
protected:
    KivImage3SnapshotsTest() : CompositeTest(CGSizeMake(32, 32)) {}

    // Every layer's own and fill-effect values.
    std::map<QString, QVariantMap> flags() const {
        std::map<QString, QVariantMap> all;
        for (const auto& merger : image->allMergers()) {
            QVariantMap values = merger->properties()->dictionaryValue();
            if (merger->effects() && merger->effects()->fillEffect())
                values.insert("fill", merger->effects()->fillEffect()->properties()->dictionaryValue());
            all[merger->name()] = values;
        }
        return all;
    }
    // A picture of the colour in the rectangle, clear elsewhere.
    static std::vector<uint8_t> picture(std::initializer_list<std::pair<CGRect, std::array<uint8_t, 4>>> areas) {
        std::vector<uint8_t> pixels(32 * 32 * 4, 0);
        for (const auto& [rect, color] : areas)
            for (int y = int(rect.origin.y); y < int(CGRectGetMaxY(rect)); ++y)
                for (int x = int(rect.origin.x); x < int(CGRectGetMaxX(rect)); ++x)
                    std::copy(color.begin(), color.end(), pixels.begin() + (y * 32 + x) * 4);
        return pixels;
    }
    // The snapshot's pixels; it leaves every flag and the undo history as they were.
    std::vector<uint8_t> take(const std::function<std::shared_ptr<KivStorage2>()>& snapshot) {
        const auto before = flags();
        const std::size_t steps = image->undoManager()->undoCount();
        const auto storage = snapshot();
        EXPECT_EQ(flags(), before);
        EXPECT_EQ(image->undoManager()->undoCount(), steps);
        if (!storage) return {};
        auto pixels = pixelsOf(*storage);
        storage->cleanup();
        // Where nothing is, no colour counts.
        for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
            if (pixels[i + 3] == 0) std::fill_n(pixels.begin() + std::ptrdiff_t(i), 3, 0);
        return pixels;
    }
    std::vector<uint8_t> selectedOnly() {
        return take([this] { return image->mergedRAMStorage(false); });
    }
    std::vector<uint8_t> adjustmentInput() {
        return take([this] { return image->mergedRAMStorageForActiveAdjustmentLayer(); });
    }
};

const std::array<uint8_t, 4> kRed{255, 0, 0, 255};
const std::array<uint8_t, 4> kGreen{0, 255, 0, 255};
const std::array<uint8_t, 4> kBlue{0, 0, 255, 255};

// One selected clipping layer inside a faded group shows its own pixels,
// unclipped and at full strength; the clipping and the group come back.
TEST_F(KivImage3SnapshotsTest, TheSelectedLayerAloneIsShownPlainAndEverythingComesBack) {
    const auto base = painted("Base", CGRectMake(0, 0, 16, 32), Color::colorWithRed(1, 0, 0, 1));
    const auto clip = painted("Clip", CGRectMake(0, 0, 32, 16), Color::colorWithRed(0, 0, 1, 1));
    const auto g = group("G", {base, clip});
    const auto top = painted("Top", CGRectMake(0, 0, 32, 32), Color::colorWithRed(0, 1, 0, 1));
    addToRoot({g, top});
    clip->properties()->setInteger(3, "masking");
    g->properties()->setFloat(0.5f, "opacity");
    top->properties()->setBool(false, "enabled");
    setBlending(*clip, KivBlendingMultiply);
    image->activateMerger(clip);
    EXPECT_TRUE(testsupport::pixelBytesNear(selectedOnly(), picture({{CGRectMake(0, 0, 32, 16), kBlue}}), 32, 32,
                                            4, 1));
    // Two selected layers show together, the clipping acting between them.
    clip->select();
    base->select();
    EXPECT_TRUE(clip->isClippingMask());
    const auto both = selectedOnly();
    EXPECT_TRUE(testsupport::pixelBytesNear(
        both, picture({{CGRectMake(0, 0, 16, 16), {0, 0, 0, 255}}, {CGRectMake(0, 16, 16, 16), kRed}}), 32, 32, 4, 1))
        << "blue multiplied onto red, clipped to it";
    // The hidden top layer alone is shown all the same; the whole image is as shown.
    image->activateMerger(top);
    EXPECT_TRUE(testsupport::pixelBytesNear(selectedOnly(), picture({{CGRectMake(0, 0, 32, 32), kGreen}}), 32, 32, 4,
                                            1));
    const auto whole = take([this] { return image->mergedRAMStorage(true); });
    EXPECT_TRUE(testsupport::pixelBytesNear(
        whole, picture({{CGRectMake(0, 0, 16, 16), {0, 0, 0, 128}}, {CGRectMake(0, 16, 16, 16), {255, 0, 0, 128}}}),
        32, 32, 4, 1));
}

// An adjustment receives what lies below it: inside an enabled group, the
// group's lower layers and what lies under the group; a clipping adjustment
// only the layer it clips.
TEST_F(KivImage3SnapshotsTest, AnAdjustmentReceivesTheLayersBelowIt) {
    const auto under = painted("Under", CGRectMake(0, 0, 32, 8), Color::colorWithRed(1, 0, 0, 1));
    const auto below = painted("Below", CGRectMake(0, 8, 32, 8), Color::colorWithRed(0, 1, 0, 1));
    const auto adjustment = painted<FakeAdjustmentLayer>("Adjustment", CGRectMake(0, 0, 32, 32),
                                                         Color::colorWithRed(1, 1, 1, 1));
    const auto above = painted("Above", CGRectMake(0, 16, 32, 8), Color::colorWithRed(0, 0, 1, 1));
    const auto g = group("G", {below, adjustment});
    const auto top = painted("Top", CGRectMake(0, 24, 32, 8), Color::colorWithRed(0, 0, 1, 1));
    addToRoot({under, g, above, top});
    image->activateMerger(adjustment);
    EXPECT_TRUE(testsupport::pixelBytesNear(
        adjustmentInput(), picture({{CGRectMake(0, 0, 32, 8), kRed}, {CGRectMake(0, 8, 32, 8), kGreen}}), 32, 32, 4,
        1));

    adjustment->properties()->setInteger(3, "masking");
    EXPECT_TRUE(testsupport::pixelBytesNear(adjustmentInput(), picture({{CGRectMake(0, 8, 32, 8), kGreen}}), 32, 32,
                                            4, 1));

    // Nothing without an adjustment; while a raster layer is quickly adjusted, its own pixels.
    image->activateMerger(under);
    EXPECT_TRUE(adjustmentInput().empty());
    image->editState().quickAdjusting = true;
    EXPECT_TRUE(testsupport::pixelBytesNear(adjustmentInput(), picture({{CGRectMake(0, 0, 32, 8), kRed}}), 32, 32, 4,
                                            0));
    image->activateMerger(g);
    EXPECT_TRUE(adjustmentInput().empty());
    image->editState().quickAdjusting = false;
}

}  // namespace
