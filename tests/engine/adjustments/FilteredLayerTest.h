/*
 * Gives filter tests a document of a fixed size with one active raster layer and a way to compare
 * bytes. A test loads a picture with loadBytes, builds its filter over image and layer, and gets
 * the result from applied, which undoes the filter so that the loaded picture can serve the next
 * one. The reads and writes go through level 1 of the layer's content buffer. A FilterMaker puts
 * off building the filter until it is handed a document and layer, so a table of filters can be
 * written before either exists.
 */
#pragma once

#include "engine/adjustments/KivFilterable.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivTiledBuffer.h"
#include "tests/engine/adjustments/FilteredPixels.h"
#include "tests/engine/document/DocumentGraphTest.h"
#include "tests/support/ImageComparison.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// A document of Width × Height with one active raster layer, for applying
// filters to pictures loaded into it.
template <int Width, int Height>
class FilteredLayerTest : public DocumentGraphTest {
protected:
    static constexpr int kWidth = Width;
    static constexpr int kHeight = Height;

    FilteredLayerTest() : DocumentGraphTest(CGSizeMake(Width, Height)) {}

    void SetUp() override {
        DocumentGraphTest::SetUp();
        layer = KivLayer3::initWithImage(image);
        image->rootLayers()->attachMerger(layer, image->rootLayers()->numberOfMergers());
        image->activateMerger(layer);
    }
    void TearDown() override {
        layer.reset();
        DocumentGraphTest::TearDown();
    }

    // Straight RGBA bytes over the whole layer.
    void loadBytes(const std::vector<uint8_t>& bytes) {
        // Only the pointer is handed on, so bytes must hold Width × Height × 4 bytes.
        layer->contentBuffer()->bufferInLevel(1)->loadRawBytes(bytes.data(), 5, CGSizeMake(Width, Height), Width * 4, 4,
                                                                CGPointZero);
    }

    static std::vector<uint8_t> pixelsOfBuffer(const KivMipmapBuffer& buffer) {
        const auto region = buffer.bufferInLevel(1)->getRAMStorageWithRect(CGRectMake(0, 0, Width, Height));
        auto bytes = pixelsOf(*region);
        region->cleanup();
        return bytes;
    }

    // The layer's pixels after the filter's apply, which is then undone.
    std::vector<uint8_t> applied(const std::shared_ptr<KivFilterable>& filter) {
        // A failed apply is reported but does not stop the helper: the pixels are still read and
        // one undo step is still taken.
        EXPECT_TRUE(filter->applyFilter());
        auto pixels = pixelsOfBuffer(*layer->contentBuffer());
        image->undoManager()->undo();
        return pixels;
    }

    // Pixels nearly transparent carry no colour worth comparing.
    static ::testing::AssertionResult near(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected,
                                           int tolerance = 2) {
        // A pixel (90, 40, 10, 2) is compared as (0, 0, 0, 2): its alpha still counts.
        return testsupport::pixelBytesNear(filtered::colourless(actual, 2), filtered::colourless(expected, 2), Width,
                                           Height, 4, tolerance);
    }

    static const uint8_t* at(const std::vector<uint8_t>& pixels, int x, int y) {
        return pixels.data() + (std::size_t(y) * Width + std::size_t(x)) * 4;
    }

    std::shared_ptr<KivLayer3> layer;
};

using FilterMaker =
    std::function<std::shared_ptr<KivFilterable>(std::shared_ptr<KivImage3>, std::shared_ptr<KivLayer3>)>;

// A maker of the filter with its values set.
template <class Filter>
FilterMaker making(std::function<void(Filter&)> set = {}) {
    // The maker keeps its own copy of set and builds a new filter on each call; an empty set
    // leaves the filter's defaults.
    return [set](std::shared_ptr<KivImage3> image, std::shared_ptr<KivLayer3> layer) {
        auto filter = std::make_shared<Filter>(std::move(image), std::move(layer));
        if (set) set(*filter);
        return std::static_pointer_cast<KivFilterable>(filter);
    };
}
