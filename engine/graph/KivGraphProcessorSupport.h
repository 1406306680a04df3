#pragma once

// What the graph processor's files share: the counted references of scratch
// tiles, the operation's input slots by number, rectangle helpers, row copies
// between RAM buffers, and the scopes that set the draw clip and mark a request.
#include "engine/graph/KivGraphProcessor.h"

#include "engine/graph/KivOperation2.h"
#include "engine/storage/KivAuxStorage.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"

#include <cstring>

namespace kivgraph {

using StoragePtr = KivGraphProcessor::StoragePtr;
using NodePtr = KivGraphProcessor::NodePtr;

inline void takeCount(const StoragePtr& storage) {
    if (storage && storage->isAux()) static_cast<KivAuxStorage&>(*storage).auxLock();
}

inline const StoragePtr& inputSlot(const KivOperation2& operation, int slot) {
    switch (slot) {
    case 1: return operation.inputStorage1();
    case 2: return operation.inputStorage2();
    case 3: return operation.inputStorage3();
    default: return operation.inputStorage4();
    }
}

inline void setInputSlot(KivOperation2& operation, int slot, StoragePtr storage) {
    switch (slot) {
    case 1: operation.setInputStorage1(std::move(storage)); break;
    case 2: operation.setInputStorage2(std::move(storage)); break;
    case 3: operation.setInputStorage3(std::move(storage)); break;
    default: operation.setInputStorage4(std::move(storage)); break;
    }
}

inline CGRect sizeRect(const KivStorage2& storage) {
    return CGRectMake(0, 0, storage.size().width, storage.size().height);
}

inline CGRect offsetRect(CGRect rect, double dx, double dy) { return CGRectOffset(rect, dx, dy); }

inline bool hasArea(CGRect rect) { return !CGRectIsNull(rect) && rect.size.width > 0 && rect.size.height > 0; }

inline bool sameLocation(CGPoint a, CGPoint b) { return a.x == b.x && a.y == b.y; }

// The pixel rectangle of a document rectangle at a level.
inline CGRect pixels(CGRect rect, int32_t level) { return KivMipmapBuffer::rectInPixelsForRect(rect, level); }

// Copies the rows of `area` (pixels of the shared pixel space) from a RAM source
// whose first pixel sits at `sourceOrigin` to a RAM destination whose first pixel
// sits at `destOrigin`.
inline void copyRows(const KivStorage2& source, CGPoint sourceOrigin, KivStorage2& dest, CGPoint destOrigin,
                     CGRect area, int32_t bytesPerPixel) {
    if (!hasArea(area) || !source.data8() || !dest.data8()) return;
    const int rows = static_cast<int>(area.size.height);
    const size_t rowBytes = static_cast<size_t>(area.size.width) * static_cast<size_t>(bytesPerPixel);
    const int64_t sx = static_cast<int64_t>(area.origin.x - sourceOrigin.x);
    const int64_t sy = static_cast<int64_t>(area.origin.y - sourceOrigin.y);
    const int64_t dx = static_cast<int64_t>(area.origin.x - destOrigin.x);
    const int64_t dy = static_cast<int64_t>(area.origin.y - destOrigin.y);
    for (int row = 0; row < rows; ++row) {
        const uint8_t* from = source.data8() + (sy + row) * source.bytesPerRow() + sx * bytesPerPixel;
        uint8_t* to = dest.data8() + (dy + row) * dest.bytesPerRow() + dx * bytesPerPixel;
        std::memcpy(to, from, rowBytes);
    }
}

}  // namespace kivgraph

class KivGraphProcessor::DrawClipScope {
public:
    DrawClipScope(KivGraphProcessor& processor, DrawClip clip) : processor_(processor), saved_(processor.drawClip_) {
        processor.drawClip_ = clip;
    }
    ~DrawClipScope() { processor_.drawClip_ = saved_; }
    DrawClipScope(const DrawClipScope&) = delete;
    DrawClipScope& operator=(const DrawClipScope&) = delete;

private:
    KivGraphProcessor& processor_;
    DrawClip saved_;
};

class KivGraphProcessor::RequestScope {
public:
    explicit RequestScope(KivGraphProcessor& processor) : processor_(processor) { ++processor.requestDepth_; }
    ~RequestScope() {
        if (--processor_.requestDepth_ == 0) processor_.clippedScratches_.clear();
    }
    RequestScope(const RequestScope&) = delete;
    RequestScope& operator=(const RequestScope&) = delete;

private:
    KivGraphProcessor& processor_;
};
