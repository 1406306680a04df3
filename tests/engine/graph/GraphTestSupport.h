#pragma once

#include "engine/graph/KivNode3.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "platform/GLES.h"
#include "tests/support/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// Every test runs on the real headless GL context with a fresh GPU context and a
// fresh storage manager, and must leave no GL error behind.
class GraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        KivStorageManager::resetSharedInstance();
        KivStorageManager::sharedInstance().setTemporaryDirectory(testsupport::makeTemporaryDirectory());
        KivGPUContext::resetSharedContext();
        ASSERT_TRUE(KivGPUContext::sharedContext()->context()) << "no OpenGL ES context";
        KivGPUContext::useContext();
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void TearDown() override {
        KivGPUContext::useContext();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        KivStorageManager::resetSharedInstance();
        KivGPUContext::resetSharedContext();
    }

    // A buffer of width × height pixels given tightly packed, in the texture form
    // (gpu) or the RAM form.
    static std::shared_ptr<KivStorage2> storageWithPixels(int width, int height, int64_t format,
                                                          const std::vector<uint8_t>& pixels, bool gpu) {
        auto storage = KivStorage2::initWithSize(CGSizeMake(width, height), std::nullopt, format);
        storage->allocRAM();
        const std::size_t row = static_cast<std::size_t>(width * storage->bytesPerPixel());
        for (int y = 0; y < height; ++y)
            std::memcpy(storage->data8() + static_cast<std::ptrdiff_t>(y) * storage->bytesPerRow(),
                        pixels.data() + static_cast<std::size_t>(y) * row, row);
        storage->updatePlainColor();
        if (gpu) storage->moveToVRAM();
        return storage;
    }

    // The buffer's pixels, tightly packed, read through a RAM lock.
    static std::vector<uint8_t> pixelsOf(KivStorage2& storage) {
        const bool wasLocked = storage.isLocked();
        if (!wasLocked) storage.lockInRAMToRead();
        const std::size_t row = static_cast<std::size_t>(storage.width() * storage.bytesPerPixel());
        std::vector<uint8_t> pixels(row * static_cast<std::size_t>(storage.height()));
        for (int y = 0; y < storage.height(); ++y)
            std::memcpy(pixels.data() + static_cast<std::size_t>(y) * row,
                        storage.data8() + static_cast<std::ptrdiff_t>(y) * storage.bytesPerRow(), row);
        if (!wasLocked) storage.unlock();
        return pixels;
    }

    static std::vector<uint16_t> halvesOf(KivStorage2& storage) {
        const std::vector<uint8_t> bytes = pixelsOf(storage);
        std::vector<uint16_t> halves(bytes.size() / 2);
        std::memcpy(halves.data(), bytes.data(), halves.size() * 2);
        return halves;
    }

    static std::shared_ptr<KivStorage2> clearStorage(int width, int height, int64_t format) {
        return KivStorage2::initWithSize(CGSizeMake(width, height), std::nullopt, format);
    }

    // The buffer placed at the document's origin, with its document rectangles set.
    static std::shared_ptr<KivStorage2> placed(std::shared_ptr<KivStorage2> storage) {
        const CGRect rect = CGRectMake(0, 0, storage->size().width, storage->size().height);
        storage->setRectInDocumentSpace(rect);
        storage->setUntrimmedRectInDocumentSpace(rect);
        return storage;
    }
};

// Every byte within `tolerance` of the expected one.
// A failure writes the actual, expected and difference pictures (a row of RGBA
// pixels, or of grey bytes when the count is no multiple of 4) beside the log.
inline ::testing::AssertionResult pixelsNear(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected,
                                             int tolerance = 1) {
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << "size " << actual.size() << " instead of " << expected.size();
    const bool rgba = actual.size() % 4 == 0;
    const int width = int(rgba ? actual.size() / 4 : actual.size());
    return testsupport::pixelBytesNear(actual, expected, width, 1, rgba ? 4 : 1, tolerance);
}

// A node with two children or none; the children live as long as the node.
inline std::shared_ptr<KivNode3> nodeWithChildren(bool twoOrMore) {
    auto nodes = std::make_shared<std::vector<std::shared_ptr<KivNode3>>>();
    nodes->push_back(KivNode3::createNode());
    for (int i = 0; twoOrMore && i < 2; ++i) {
        nodes->push_back(KivNode3::createNode());
        nodes->back()->connectToParentNode(nodes->front());
    }
    return std::shared_ptr<KivNode3>(nodes, nodes->front().get());
}
