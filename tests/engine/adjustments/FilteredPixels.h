#pragma once

#include "engine/document/KivImage3.h"
#include "engine/storage/KivStorage2.h"
#include "tests/engine/graph/GraphTestSupport.h"

#include <cstdint>
#include <vector>

namespace filtered {

// The document as the canvas shows it at full size (a filter's live preview
// included), read through RAM.
inline std::vector<uint8_t> shownPixels(KivImage3& image) {
    const auto merged = image.mergedRAMStorage(true);
    if (!merged) return {};
    const bool wasLocked = merged->isLocked();
    if (!wasLocked) merged->lockInRAMToRead();
    const std::size_t row = static_cast<std::size_t>(merged->width() * merged->bytesPerPixel());
    std::vector<uint8_t> bytes(row * static_cast<std::size_t>(merged->height()));
    for (int y = 0; y < merged->height(); ++y)
        std::copy_n(merged->data8() + static_cast<std::ptrdiff_t>(y) * merged->bytesPerRow(), row,
                    bytes.begin() + static_cast<std::ptrdiff_t>(y) * static_cast<std::ptrdiff_t>(row));
    if (!wasLocked) merged->unlock();
    merged->cleanup();
    return bytes;
}

// Pixels up to the alpha carry no colour to compare: transparent ones, and
// (for the graph, which keeps its steps premultiplied in bytes) nearly so.
inline std::vector<uint8_t> colourless(std::vector<uint8_t> bytes, uint8_t alpha = 0) {
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4)
        if (bytes[i + 3] <= alpha) bytes[i] = bytes[i + 1] = bytes[i + 2] = 0;
    return bytes;
}

}  // namespace filtered
