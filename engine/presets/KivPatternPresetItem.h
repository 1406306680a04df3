#pragma once

#include "engine/brush/KivPatternItem.h"
#include "engine/document/KivPatternPresetItemInterface.h"
#include "engine/presets/KivImagePresetItem.h"

// An image preset the engine tiles: the brush texture, the pattern fills and
// the pattern fill layer draw from one. It hands out its picture scaled, with
// a one-pixel border wrapped from the opposite edges, and keeps the last such
// storage until it is asked for another scale or other flags.
class KivPatternPresetItem : public KivImagePresetItem, public KivPatternItem, public KivPatternPresetItemInterface {
public:
    static const KivPresetItemClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }
    ~KivPatternPresetItem() override;

    static std::shared_ptr<KivPatternPresetItem> patternWithOSImage(const QImage& image);
    // A copy of the storage, which stays the caller's.
    static std::shared_ptr<KivPatternPresetItem> patternWithStorage(KivStorage2& storage);
    static std::shared_ptr<KivPatternPresetItem> patternWithDictPAT(const QVariantMap& record);
    // The bundle's "PatternDefault" tile, named "Item".
    static std::shared_ptr<KivPatternPresetItem> defaultPattern();

    // The picture at the first halving below `scale` (mipmapStorageForScale) in a
    // storage two pixels wider and taller, the tile's opposite edges in its
    // border; its mipmap scale is the halving's. Mono gives one component
    // (inverted when `invert`), otherwise RGBA, premultiplied when asked. The
    // item owns the result; it stays valid until a call with other arguments.
    std::shared_ptr<KivStorage2> storageForScale(double scale, bool mono, bool invert, bool premultiply) override;
    std::shared_ptr<KivStorage2> storageForScale(float scale, bool mono, bool invert, bool premultiply) override {
        return storageForScale(double(scale), mono, invert, premultiply);
    }
    // (ceil(width × scale), ceil(height × scale)).
    CGSize sizeForScale(double scale) const;
    const std::shared_ptr<KivStorage2>& scaledStorage() const { return scaledStorage_; }

    // Copies (the image item's copy, which makes an item of this class) start with an empty cache.
    quint64 estimatedMemoryConsumption() const override;
    QString description() const override;
    void cleanup() override;

    // KivPatternItem and KivPatternPresetItemInterface.
    bool isEqualToPatternItem(const KivPatternItem& other) const override { return this == &other; }
    std::shared_ptr<KivPatternItem> copyPatternItem() const override;
    std::shared_ptr<KivPatternPresetItemInterface> copyItem() const override;

    // Registers the class, which gives tools and brushes real patterns, and
    // installs the default pattern of the pattern fills and pattern overlays.
    static void registerClass();

protected:
    friend class KivPresetItem;
    KivPatternPresetItem() = default;
    bool thumbnailShowsCorner() const override { return true; }

private:
    void cleanupScaledStorage();

    std::shared_ptr<KivStorage2> scaledStorage_;
    double currentScale_ = 0;
    bool currentMono_ = false;
    bool currentInvert_ = false;
    bool currentPremultiply_ = false;
};
