#pragma once

#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

// A fresh storage manager for every test, with its swap files in a fresh
// directory and a budget the test sets itself.
class StorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        KivStorageManager::resetSharedInstance();
        swapDirectory = testsupport::makeTemporaryDirectory();
        manager().setTemporaryDirectory(swapDirectory);
    }
    void TearDown() override { KivStorageManager::resetSharedInstance(); }

    static KivStorageManager& manager() { return KivStorageManager::sharedInstance(); }

    // A buffer in the RAM form whose every pixel is `pixel` (bytesPerPixel bytes).
    static std::shared_ptr<KivStorage2> ramStorage(int width, int height, int64_t format, const uint8_t* pixel) {
        auto storage = KivStorage2::initWithSize(CGSizeMake(width, height), std::nullopt, format);
        storage->allocRAM();
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) std::memcpy(pixelAt(*storage, x, y), pixel, storage->bytesPerPixel());
        }
        storage->updatePlainColor();
        return storage;
    }

    static uint8_t* pixelAt(const KivStorage2& storage, int x, int y) {
        return storage.data8() + static_cast<int64_t>(y) * storage.bytesPerRow() +
               static_cast<int64_t>(x) * storage.bytesPerPixel();
    }

    QString swapDirectory;
};
