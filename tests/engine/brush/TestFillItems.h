/*
 * Provides gradient and pattern fills whose pixels come from a few values given by the test. Each
 * item builds its storage on the first request, returns the same one afterwards and cleans it up
 * in its destructor. Copies take over only the description, two colours or a pixel function, so a
 * copy builds and owns a storage of its own.
 */
#pragma once

#include "engine/brush/KivGradientItem.h"
#include "engine/brush/KivPatternItem.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "tests/engine/graph/GeneratorTestSupport.h"

#include <cstring>
#include <memory>
#include <vector>

// A gradient of two colour stops, its strip made as the gradient presets make it.
class TestGradientItem : public KivGradientItem {
public:
    TestGradientItem(Rgba from, Rgba to) : from_(from), to_(to) {}
    ~TestGradientItem() override {
        if (strip_) strip_->cleanup();
    }
    std::shared_ptr<KivStorage2> storage() override {
        if (!strip_) strip_ = storageWithBytes(KivGradientOperation::StripWidth, 2, twoStopStrip(from_, to_));
        return strip_;
    }
    bool isEqualToGradientItem(const KivGradientItem& other) const override {
        // The cast yields null for another kind of gradient item, which then counts as unequal.
        // The order of the stops matters: red to blue differs from blue to red.
        const auto* same = dynamic_cast<const TestGradientItem*>(&other);
        return same && same->from_ == from_ && same->to_ == to_;
    }
    std::shared_ptr<KivGradientItem> copyGradientItem() const override {
        return std::make_shared<TestGradientItem>(from_, to_);
    }

private:
    Rgba from_, to_;
    std::shared_ptr<KivStorage2> strip_;
};

// A pattern of side × side pixels with its border, premultiplied, at mipmap scale 1.
class TestPatternItem : public KivPatternItem {
public:
    using PixelAt = std::function<std::array<uint8_t, 4>(int, int)>;
    TestPatternItem(int side, PixelAt pixel) : side_(side), pixel_(std::move(pixel)) {}
    ~TestPatternItem() override {
        if (storage_) storage_->cleanup();
    }
    // The scale and the flags are ignored, so every request gets the same storage.
    std::shared_ptr<KivStorage2> storageForScale(double, bool, bool, bool) override {
        // The border adds one pixel on each side, so a side of 8 gives a storage of 10 × 10.
        if (!storage_) storage_ = storageWithBytes(side_ + 2, side_ + 2, borderedPattern(side_, pixel_));
        return storage_;
    }
    // Equality is identity, because two pixel functions cannot be compared. A copy is therefore
    // unequal to its source even though it draws the same pixels.
    bool isEqualToPatternItem(const KivPatternItem& other) const override { return &other == this; }
    std::shared_ptr<KivPatternItem> copyPatternItem() const override {
        // The copy may call the function much later, when its storage is first asked for, so
        // anything the function captures by reference must live that long.
        return std::make_shared<TestPatternItem>(side_, pixel_);
    }

private:
    int side_;
    PixelAt pixel_;
    std::shared_ptr<KivStorage2> storage_;
};
