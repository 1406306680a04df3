#pragma once

#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"

#include <memory>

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
