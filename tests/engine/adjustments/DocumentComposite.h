#pragma once

#include "engine/document/KivImage3.h"
#include "engine/graph/KivGraphProcessor.h"
#include "engine/graph/KivProcessingManager.h"
#include "tests/engine/document/DocumentGraphTest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// A document test that reads what the document shows.
class DocumentCompositeTest : public DocumentGraphTest {
protected:
    using DocumentGraphTest::DocumentGraphTest;

    // The composite as straight RGBA bytes, read from the display node: the
    // top-left width × height pixels.
    static std::vector<uint8_t> documentComposite(KivImage3& document, int width, int height) {
        document.updateGraphIfNecessary();
        auto& processor = KivProcessingManager::sharedInstance().graphProcessor();
        const auto storage = processor.getCleanStorageWithNode(document.displayNode(), CGPointMake(0, 0), 1);
        EXPECT_TRUE(storage);
        if (!storage) return {};
        const std::vector<uint8_t> all = pixelsOf(*storage);
        std::vector<uint8_t> pixels;
        for (int y = 0; y < height; ++y) {
            const auto row = all.begin() + std::ptrdiff_t(y) * storage->width() * 4;
            pixels.insert(pixels.end(), row, row + std::ptrdiff_t(width) * 4);
        }
        KivGraphProcessor::auxUnlockOperationStorage(storage);
        return pixels;
    }
};
