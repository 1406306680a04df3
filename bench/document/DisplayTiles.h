#pragma once

#include "engine/document/KivImage3.h"
#include "engine/graph/KivGraphProcessor.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivProcessingManager.h"

#include <benchmark/benchmark.h>

// Draws every display tile (of `tile` pixels) of a width × height document from
// what its graph holds.
inline void drawDisplayTiles(KivImage3& image, int width, int height, int tile) {
    image.updateGraphIfNecessary();
    auto& processor = KivProcessingManager::sharedInstance().graphProcessor();
    for (int y = 0; y < (height + tile - 1) / tile; ++y)
        for (int x = 0; x < (width + tile - 1) / tile; ++x) {
            const auto storage = processor.getCleanStorageWithNode(image.displayNode(), CGPointMake(x, y), 1);
            if (!storage) continue;
            benchmark::DoNotOptimize(storage.get());
            KivGraphProcessor::auxUnlockOperationStorage(storage);
        }
}
