#pragma once

#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivTiledBuffer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// A level-1 mipmap buffer over `rect` of the given pixel format, named "B".
inline std::shared_ptr<KivMipmapBuffer> makeBuffer(CGRect rect, CGPoint offset = CGPointZero, int64_t format = KivPixelFormat::RGBA8) {
    auto buffer = KivMipmapBuffer::createMipmapBuffer();
    buffer->setRectInDocumentSpace(rect);
    buffer->setOffsetToDocumentTopLeftCornerInDocumentSpace(offset);
    buffer->setFormat(format);
    buffer->setName("B");
    buffer->prepareMipmapsFromLevel(1, 1);
    return buffer;
}

// A level-1 RGBA8 buffer over (0, 0, w, h) loaded with the pixel `pixelAt` gives
// for each (x, y), its tiles made.
inline std::shared_ptr<KivMipmapBuffer> makeBufferWithPixels(
    int w, int h, const std::function<std::array<uint8_t, 4>(int x, int y)>& pixelAt) {
    auto mip = makeBuffer(CGRectMake(0, 0, w, h));
    std::vector<uint8_t> pixels(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::array<uint8_t, 4> p = pixelAt(x, y);
            std::copy(p.begin(), p.end(), pixels.begin() + (std::ptrdiff_t(y) * w + x) * 4);
        }
    mip->bufferInLevel(1)->loadRawBytes(pixels.data(), KivPixelFormat::RGBA8, CGSizeMake(w, h), int64_t(w) * 4, 4,
                                        CGPointZero);
    return mip;
}
