/*
 * Lets the graph processor run over small node graphs whose pixels are known beforehand, so a
 * result can be traced to the operations that made it. A leaf holds a pattern derived from
 * document coordinates, and nodes stacked over it can carry a counting operation that alters one
 * channel and records what it was given. The fixture keeps the nodes it builds until teardown, and
 * resets the shared queue, processing manager and active image around each test so that no state
 * carries over.
 */
#pragma once

#include "engine/graph/KivGraphActiveImage.h"
#include "engine/graph/KivGraphProcessor.h"
#include "engine/graph/KivLoadBufferOperation.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/storage/KivAuxStorage.h"
#include "platform/MainQueue.h"
#include "tests/engine/graph/GraphNodeTestSupport.h"
#include "tests/engine/graph/GraphTestSupport.h"

#include <cstring>
#include <functional>

// A CPU operation over input 1: every output pixel is the input pixel with its
// blue channel raised by one (or opaque blue without input). It reads `margin`
// units beyond the tile with the given edge mode, keeps a copy of the last input
// it saw and counts its runs.
class CountingCPUOperation : public KivOperationClass<CountingCPUOperation> {
public:
    // The negative inset widens the request: with margin 2, a tile rect at 0 of width 512 asks for
    // input from -2 with width 516.
    CGRect sourceRectFromRect(CGRect rect, int) const override { return CGRectInset(rect, -margin, -margin); }
    int edgeMode() const override { return edge; }
    void processCPU() override {
        ++runs;
        const auto& in = inputStorage1();
        const auto& out = outputStorage();
        // Recorded before the pixel checks, so a run whose input or output has no bytes still
        // appears here.
        if (out) made.push_back({out->location(), out->level()});
        // Cleared on every run, so a run without input leaves an empty copy rather than the
        // previous one.
        lastInput.clear();
        lastInputWidth = 0;
        if (in && in->data8()) {
            lastInputWidth = in->width();
            // Rows are copied singly because the storage's stride may exceed width × 4, while the
            // copy is tightly packed.
            for (int y = 0; y < in->height(); ++y) {
                const uint8_t* row = in->data8() + static_cast<std::ptrdiff_t>(y) * in->bytesPerRow();
                lastInput.insert(lastInput.end(), row, row + in->width() * 4);
            }
        }
        if (!out || !out->data8()) return;
        for (int y = 0; y < out->height(); ++y) {
            for (int x = 0; x < out->width(); ++x) {
                uint8_t* p = out->data8() + static_cast<std::ptrdiff_t>(y) * out->bytesPerRow() + x * 4;
                // The input begins margin pixels before the output, so with margin 2 output (0, 0)
                // reads input (2, 2). A fractional margin is truncated here.
                const int ix = x + static_cast<int>(margin), iy = y + static_cast<int>(margin);
                if (in && in->data8() && ix < in->width() && iy < in->height()) {
                    std::memcpy(p, in->data8() + static_cast<std::ptrdiff_t>(iy) * in->bytesPerRow() + ix * 4, 4);
                    // Each run adds one, so the layer's blue of 7 is 8 after one operation and 9
                    // after two; 255 wraps to 0.
                    p[2] = static_cast<uint8_t>(p[2] + 1);
                } else {
                    const uint8_t blue[4] = {0, 0, 255, 255};
                    std::memcpy(p, blue, 4);
                }
            }
        }
    }
    // The pixel of the last input at (x, y).
    std::vector<uint8_t> inputPixel(int x, int y) const {
        // Coordinates count from the widened input's corner, margin included, and must lie within
        // an input that was actually seen.
        const auto at = lastInput.begin() + (static_cast<std::ptrdiff_t>(y) * lastInputWidth + x) * 4;
        return {at, at + 4};
    }

    struct Made {
        CGPoint location;
        int level;
        friend bool operator==(const Made&, const Made&) = default;
    };
    std::vector<Made> made;
    double margin = 0;
    int edge = 1;
    int runs = 0;
    std::vector<uint8_t> lastInput;
    int lastInputWidth = 0;
};

class GraphProcessorTest : public GraphTest {
protected:
    void SetUp() override {
        GraphTest::SetUp();
        MainQueue::shared().reset();
        KivProcessingManager::resetSharedInstance();
        KivGraphActiveImage::reset();
    }
    // Queued work is drained while the nodes and the manager still exist. The nodes are cleaned up
    // before the base class resets the storage manager their buffers rely on.
    void TearDown() override {
        MainQueue::shared().drain();
        KivGraphActiveImage::reset();
        for (const auto& node : made) node->cleanup();
        made.clear();
        KivProcessingManager::resetSharedInstance();
        MainQueue::shared().reset();
        GraphTest::TearDown();
    }

    static KivProcessingManager& manager() { return KivProcessingManager::sharedInstance(); }
    static KivGraphProcessor& processor() { return manager().graphProcessor(); }

    // Pass each node once, since teardown calls cleanup for every entry.
    std::shared_ptr<KivNode3> keep(std::shared_ptr<KivNode3> node) {
        made.push_back(node);
        return node;
    }

    // A content leaf over the rectangle whose level-1 pixels are (x mod 256, y mod 256, 7, 255)
    // in document coordinates, its tiles clean.
    std::shared_ptr<KivNode3> gradientLayer(CGRect rect) {
        auto node = keep(nodeWith(KivLoadBufferOperation::createOperation(), QStringLiteral("Layer")));
        node->setMipmapBuffer(mipmapBufferOver(rect, 1));
        for (const auto& tile : node->tiledBufferInLevel(1)->allStorages()) {
            tile->lockInRAMToWrite();
            // The untrimmed rect covers the whole tile, which can reach beyond the layer; pixels
            // out there are written as transparent zeros.
            const CGRect placed = tile->untrimmedRectInDocumentSpace();
            for (int y = 0; y < tile->height(); ++y) {
                for (int x = 0; x < tile->width(); ++x) {
                    uint8_t* p = tile->data8() + static_cast<std::ptrdiff_t>(y) * tile->bytesPerRow() + x * 4;
                    const int dx = x + static_cast<int>(placed.origin.x), dy = y + static_cast<int>(placed.origin.y);
                    // Testing the pixel's centre settles the edges: for a layer from 0 to 100,
                    // column 99 is tested at 99.5 and is inside, column 100 at 100.5 is outside.
                    const bool inside = CGRectContainsPoint(rect, CGPointMake(dx + 0.5, dy + 0.5));
                    p[0] = inside ? static_cast<uint8_t>(dx & 255) : 0;
                    p[1] = inside ? static_cast<uint8_t>(dy & 255) : 0;
                    p[2] = inside ? 7 : 0;
                    p[3] = inside ? 255 : 0;
                }
            }
            tile->unlock();
            tile->setDirty(false);
        }
        return node;
    }

    // A node over `child` with its own buffer over the rectangle (levels 1 to `levels`).
    std::shared_ptr<KivNode3> over(const std::shared_ptr<KivNode3>& child, std::shared_ptr<KivOperation2> operation,
                                   CGRect rect, int levels = 1) {
        // A null rect leaves the node without a buffer of its own, and levels is then ignored; a
        // null child makes it a leaf.
        auto node = keep(nodeWith(std::move(operation), QStringLiteral("Over")));
        if (!CGRectIsNull(rect)) node->setMipmapBuffer(mipmapBufferOver(rect, levels));
        if (child) child->connectToParentNode(node);
        return node;
    }

    // Every pooled scratch storage is free again.
    static ::testing::AssertionResult everyCountIsZero() {
        // Storages of other kinds fail the cast and are skipped; the first one still held ends the
        // search and is named in the failure.
        for (const auto& storage : KivStorageManager::sharedInstance().storagesArray()) {
            const auto aux = std::dynamic_pointer_cast<KivAuxStorage>(storage);
            if (aux && aux->auxlockCount() != 0) {
                return ::testing::AssertionFailure() << aux->name().toStdString() << " holds " << aux->auxlockCount();
            }
        }
        return ::testing::AssertionSuccess();
    }

    static std::vector<uint8_t> pixelAt(KivStorage2& storage, int x, int y) {
        // Reads back the whole storage for one pixel and assumes four bytes per pixel: (3, 2) in a
        // width of 512 starts at byte 4108.
        const std::vector<uint8_t> all = pixelsOf(storage);
        const auto at = all.begin() + (static_cast<std::ptrdiff_t>(y) * storage.width() + x) * 4;
        return {at, at + 4};
    }

    KivNode3::NodeList made;
};
