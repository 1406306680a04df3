#pragma once

#include "engine/selection/KivSelectionMask.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "tests/engine/graph/GraphTestSupport.h"

#include <cstring>
#include <memory>
#include <vector>

// The graph tests' set-up with their pixel helpers open to the fixtures below.
class SelectionTest : public GraphTest {
public:
    using GraphTest::pixelsOf;
    using GraphTest::storageWithPixels;
};

// A selection mask held in one RAM storage, locked as a command finds it, over
// a document of its own size with an optional composite.
class FakeSelectionMask : public KivSelectionMask {
public:
    FakeSelectionMask(CGRect rectInDocument, CGSize documentSize) : rect_(rectInDocument), documentSize_(documentSize) {
        storage_ = KivStorage2::initWithSize(rect_.size, std::nullopt, KivPixelFormat::OneComponent8);
        storage_->allocRAM();
        std::memset(storage_->data8(), 0, size_t(storage_->height()) * size_t(storage_->bytesPerRow()));
    }
    ~FakeSelectionMask() override {
        storage_->cleanup();
        if (composite_) composite_->cleanup();
    }

    const std::shared_ptr<KivStorage2>& storage() const override { return storage_; }
    int64_t combineMode() const override { return combineMode_; }
    CGRect maskRectInDocumentSpace() const override { return rect_; }
    CGSize maskDocumentSize() const override { return documentSize_; }
    std::shared_ptr<KivTiledBuffer> getTiledBuffer() const override { return nullptr; }
    std::shared_ptr<KivStorage2> compositeRAMStorage(bool allLayers) override {
        lastAllLayers = allLayers;
        if (!composite_) return nullptr;
        // The caller cleans up what it gets, as with the document's own composite.
        return SelectionTest::storageWithPixels(composite_->width(), composite_->height(), composite_->format(),
                                            SelectionTest::pixelsOf(*composite_), false);
    }
    // The canvas shows the document scaled by `zoom` about its origin, moved by `offset`.
    CGPoint convertPointFromDocumentSpaceToOpenGL(CGPoint point) const override {
        return CGPointMake(point.x * zoom + offset.x, point.y * zoom + offset.y);
    }
    double canvasScaleFactor() const override { return scaleFactor; }
    CGSize canvasOpenGLSize() const override { return openGLSize; }
    void renderMarchingAntsFromCopy(KivStorage2& copy) override { (void)copy; }

    void setCombineMode(int64_t mode) { combineMode_ = mode; }
    void setComposite(std::shared_ptr<KivStorage2> composite) { composite_ = std::move(composite); }
    uint8_t& at(int x, int y) { return storage_->data8()[int64_t(y) * storage_->bytesPerRow() + x]; }
    std::vector<uint8_t> pixels() const { return SelectionTest::pixelsOf(*storage_); }
    void fill(const std::vector<uint8_t>& pixels) {
        for (int y = 0; y < storage_->height(); ++y)
            std::memcpy(storage_->data8() + int64_t(y) * storage_->bytesPerRow(),
                        pixels.data() + size_t(y) * size_t(storage_->width()), size_t(storage_->width()));
    }

    bool lastAllLayers = false;
    double zoom = 1;
    CGPoint offset{};
    double scaleFactor = 1;
    CGSize openGLSize{1000, 1000};

private:
    CGRect rect_;
    CGSize documentSize_;
    int64_t combineMode_ = KivSelectionCombineModeNew;
    std::shared_ptr<KivStorage2> storage_;
    std::shared_ptr<KivStorage2> composite_;
};
