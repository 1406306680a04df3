#pragma once

#include "tests/engine/graph/GraphTestSupport.h"

// Runs a generator operation (configured but for its storages) into a 512 ×
// 512 RGBA tile whose origin is at the document point, with the auxiliary
// storage read linearly, and returns the tile's pixels. Both storages are
// cleaned up.
inline std::vector<uint8_t> generatedTile(KivOperation2& op, const std::shared_ptr<KivStorage2>& aux,
                                          CGPoint tileOrigin) {
    const auto tile = KivStorage2::initWithSize(CGSizeMake(512, 512), std::nullopt, KivPixelFormat::RGBA8);
    tile->setUntrimmedRectInDocumentSpace(CGRectMake(tileOrigin.x, tileOrigin.y, 512, 512));
    op.setAuxStorage(aux);
    op.setAuxFiltering(GL_LINEAR);
    op.setOutputStorage(tile);
    op.setInputRect(CGRectMake(0, 0, 512, 512));
    op.setOutputRect(CGRectMake(0, 0, 512, 512));
    op.process();
    op.setAuxStorage(nullptr);
    op.setOutputStorage(nullptr);
    const bool wasLocked = tile->isLocked();
    std::vector<uint8_t> pixels;
    tile->lockInRAMToRead();
    for (int y = 0; y < 512; ++y) {
        const uint8_t* row = tile->data8() + static_cast<std::ptrdiff_t>(y) * tile->bytesPerRow();
        pixels.insert(pixels.end(), row, row + 512 * 4);
    }
    if (!wasLocked) tile->unlock();
    tile->cleanup();
    aux->cleanup();
    return pixels;
}
