/*
 * Puts one layer with a known pixel pattern into the base fixture's image and makes that image the
 * tools' active document, so tests can compare the layer's bytes before and after an edit. The
 * layer is filled before it is attached and activated, and layerPixels reads back the same buffer
 * level that SetUp wrote. The alias at the end joins this document to the option panel fixture.
 */
#pragma once

// The option panels over a real document: a 64 × 48 image with one opaque
// gradient layer, active and selected, made the active document of the tools.
#include "OptionsFixtures.h"

#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivTiledBuffer.h"
#include "engine/tools/KivActiveDocument.h"
#include "engine/tools/KivImageDocument.h"
#include "platform/MainScreen.h"
#include "tests/engine/document/DocumentGraphTest.h"
#include "tests/engine/tools/PaintingToolsSupport.h"

#include <cstdint>
#include <vector>

namespace optionsfixtures {

class OptionsDocument : public DocumentGraphTest {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    OptionsDocument() : DocumentGraphTest(CGSizeMake(kWidth, kHeight)) {}

    void SetUp() override {
        DocumentGraphTest::SetUp();
        layer = KivLayer3::initWithImage(image);
        std::vector<uint8_t> pixels;
        // Red follows x and green follows y, and no channel passes 255: the last pixel, x 63 and y
        // 47, is 186, 181, 44, because (315 + 329) % 200 is 44. Neighbours differ, so moved pixels
        // show up in a comparison.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                pixels.insert(pixels.end(), {uint8_t(60 + x * 2), uint8_t(40 + y * 3), uint8_t((x * 5 + y * 7) % 200), 255});
        // Rows have no padding: 64 pixels of 4 bytes make 256 bytes each.
        layer->contentBuffer()->bufferInLevel(1)->loadRawBytes(pixels.data(), 5, CGSizeMake(kWidth, kHeight),
                                                              kWidth * 4, 4, CGPointZero);
        // The current count as index appends the layer after those already there.
        image->rootLayers()->attachMerger(layer, image->rootLayers()->numberOfMergers());
        image->activateMerger(layer);
        document = KivImageDocument::initWithImage(image);
        const auto active = document;
        KivActiveDocument::setSource([active] { return active; });
        MainScreen::setMaximumFramesPerSecondOverride(120.0);
    }
    void TearDown() override {
        // Also forgets the drawable classes the strokes registered.
        PaintingToolsSupport{}.stop();
        document.reset();
        layer.reset();
        DocumentGraphTest::TearDown();
    }

    // The layer's pixels, tightly packed RGBA.
    std::vector<uint8_t> layerPixels() const {
        const auto ram =
            layer->contentBuffer()->bufferInLevel(1)->getRAMStorageWithRect(CGRectMake(0, 0, kWidth, kHeight));
        auto pixels = pixelsOf(*ram);
        // The vector holds its own copy of the bytes by now, so the storage can be released.
        ram->cleanup();
        return pixels;
    }

    std::shared_ptr<KivLayer3> layer;
    std::shared_ptr<KivImageDocument> document;
};

using DocumentOptionsTest = OptionsTestOn<OptionsDocument>;

}  // namespace optionsfixtures
