/*
 * Reads a layer of a type the program does not know into a document, then checks that it leaves
 * the picture untouched and is saved with the data it came with. The composite is rendered once
 * before the layer is attached and once after, and the two must match byte for byte. The
 * dictionary it writes is then compared with the stored one.
 */
#include "DocumentGraphTest.h"

#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/document/KivUnknownLayer.h"
#include "engine/graph/KivGraphProcessor.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivTiledBuffer.h"
#include "tests/support/ImageComparison.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kSide = 16;

class KivUnknownLayerTest : public DocumentGraphTest {
protected:
    KivUnknownLayerTest() : DocumentGraphTest(CGSizeMake(kSide, kSide)) {}

    std::vector<uint8_t> composite() {
        image->updateGraphIfNecessary();
        auto& processor = KivProcessingManager::sharedInstance().graphProcessor();
        const auto storage = processor.getCleanStorageWithNode(image->displayNode(), CGPointMake(0, 0), 1);
        EXPECT_TRUE(storage);
        if (!storage) return {};
        const std::vector<uint8_t> all = pixelsOf(*storage);
        std::vector<uint8_t> pixels;
        for (int y = 0; y < kSide; ++y) {
            // The storage may be wider than the document, so each row is found by the storage's
            // own width and only its first 16 pixels are kept.
            const auto row = all.begin() + std::ptrdiff_t(y) * storage->width() * 4;
            pixels.insert(pixels.end(), row, row + kSide * 4);
        }
        // The storage is given back only after its pixels have been copied out.
        KivGraphProcessor::auxUnlockOperationStorage(storage);
        return pixels;
    }
};

// Read into a document, a layer of an unknown type leaves the picture as it
// was, whatever its opacity, and is written back with what it held.
TEST_F(KivUnknownLayerTest, PassesTheCompositeThroughAndWritesBackWhatItHeld) {
    const auto layer = KivLayer3::initWithImage(image);
    std::vector<uint8_t> pixels;
    // The 256 pixels give i every value from 0 to 255 without wrapping, so no two are alike and a
    // shifted or swapped pixel would be noticed.
    for (int i = 0; i < kSide * kSide; ++i) pixels.insert(pixels.end(), {uint8_t(i), uint8_t(255 - i), 90, 255});
    layer->contentBuffer()->bufferInLevel(1)->loadRawBytes(pixels.data(), 5, CGSizeMake(kSide, kSide), kSide * 4, 4,
                                                            CGPointZero);
    image->rootLayers()->attachMerger(layer, 0);
    const std::vector<uint8_t> before = composite();

    // The opacity of 0.5 is there to show that it has no effect on the picture but still survives
    // the save.
    const QVariantMap stored{{"type", "levels"},
                             {"identifier", "0C1D5E8A-0000-4000-8000-000000000001"},
                             {"name", "Levels 1"},
                             {"properties", QVariantMap{{"opacity", 0.5}, {"inputBlack", 12}}},
                             {"levelsCurve", QVariantList{0, 64, 255}}};
    const auto unknown = KivUnknownLayer::makeWithStoredDictionary(stored, image);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->storedType(), QStringLiteral("levels"));
    image->rootLayers()->attachMerger(unknown, 1);
    EXPECT_TRUE(testsupport::pixelBytesNear(composite(), before, kSide, kSide, 4, 0));

    const QVariantMap written = unknown->dictionaryValue();
    for (const char* key : {"type", "identifier", "name", "levelsCurve"})
        EXPECT_EQ(written.value(key), stored.value(key)) << key;
    // The properties are checked one by one, so further entries in the written map would not
    // matter.
    EXPECT_EQ(written.value("properties").toMap().value("inputBlack"), 12);
    EXPECT_DOUBLE_EQ(written.value("properties").toMap().value("opacity").toDouble(), 0.5);
}

}  // namespace
