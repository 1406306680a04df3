/*
 * Gives stamp tests an in-memory image item and a fixture that registers it with the engine.
 * During set-up the fixture installs a maker, so image items the engine builds from dictionaries
 * are of the test's own kind; teardown takes it out again. Tests draw their own tips through a
 * pixel predicate and read half-float results back as plain floats.
 */
#pragma once

#include "engine/brush/KivStampImageItem.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivPixelTools.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Dictionary.h"
#include "platform/Copying.h"
#include "tests/engine/graph/GraphTestSupport.h"

// An image item made in the test: a storage, a name and the fixed flag.
class TestImageItem : public KivStampImageItem, public Copying {
public:
    explicit TestImageItem(std::shared_ptr<KivStorage2> storage) : storage_(std::move(storage)) {}
    // Cleanup runs when the item dies, even if another shared pointer still holds the same
    // storage.
    ~TestImageItem() override {
        if (storage_) storage_->cleanup();
    }
    static std::shared_ptr<TestImageItem> withStorage(KivStorage2& storage) {
        return std::make_shared<TestImageItem>(KivStorage2::initWithStorage(storage));
    }

    std::shared_ptr<KivStorage2> imageStorage() const override { return storage_; }
    bool fixed() const override { return fixed_; }
    void setFixed(bool fixed) override { fixed_ = fixed; }
    QString imageName() const override { return name_; }
    void setImageName(const QString& name) override { name_ = name; }
    QVariantMap imageDictionaryValue() override { return storage_->dictionaryValue(); }
    std::shared_ptr<KivStampImageItem> imageItemWithStorage(KivStorage2& storage) const override {
        return withStorage(storage);
    }
    std::shared_ptr<KivStampImageItem> copyImageItem() const override {
        // The new item starts with the default name and an unset fixed flag, so both are carried
        // over by hand. The storage is dereferenced here and must not be null.
        auto copy = withStorage(*storage_);
        copy->fixed_ = fixed_;
        copy->name_ = name_;
        return copy;
    }
    // The copy comes back as its image item base, so a runtime cast is needed to reach the
    // separate Copying base; both pointers share one owner count.
    std::shared_ptr<Copying> copy() const override { return std::dynamic_pointer_cast<Copying>(copyImageItem()); }

private:
    std::shared_ptr<KivStorage2> storage_;
    bool fixed_ = false;
    QString name_ = QStringLiteral("Test Image");
};

// A GPU test whose image tips read and write items of the test's own kind.
class StampTest : public GraphTest {
protected:
    void SetUp() override {
        GraphTest::SetUp();
        KivStampImageItem::Maker maker;
        // A dictionary that yields no storage gives a null item. Otherwise the item is marked
        // fixed and keeps the default name, as no name is read from the dictionary.
        maker.imageItemWithDictionary = [](const QVariantMap& dictionary) -> std::shared_ptr<KivStampImageItem> {
            auto storage = KivStorage2::initWithDictionary(dictionary);
            if (!storage) return nullptr;
            auto item = std::make_shared<TestImageItem>(storage);
            item->setFixed(true);
            return item;
        };
        KivStampImageItem::setMaker(maker);
    }
    void TearDown() override {
        // The maker is set through a static call and is not tied to this fixture, so it must be
        // reset or it would stay in place for later tests.
        KivStampImageItem::resetMaker();
        GraphTest::TearDown();
    }

    // The values of a one-component half-float storage.
    static std::vector<float> valuesOf(KivStorage2& storage) {
        std::vector<float> values;
        for (uint16_t half : halvesOf(storage)) values.push_back(KivPixelTools::halfToFloat(half));
        return values;
    }

    // An opaque 8-bit RGBA image of the size: black where `ink` says, white elsewhere.
    template <class F>
    static std::shared_ptr<TestImageItem> imageItem(int width, int height, F ink) {
        // Pixels go in row by row, four bytes each. A 2 by 1 image with ink only at x = 0 gives 0,
        // 0, 0, 255, 255, 255, 255, 255.
        std::vector<uint8_t> pixels;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t v = ink(x, y) ? 0 : 255;
                pixels.insert(pixels.end(), {v, v, v, 255});
            }
        auto storage = storageWithPixels(width, height, KivPixelFormat::RGBA8, pixels, true);
        return std::make_shared<TestImageItem>(storage);
    }
};
