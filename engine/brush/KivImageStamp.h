#pragma once

#include "engine/brush/KivStamp.h"

class KivStampImageItem;

// A brush tip made from an image, type 3 "image". The tip keeps its own fixed
// copy of the image (inverted and reduced to one 8-bit channel, so that the
// channel is the coverage) and resizes it to the tip size with the squeeze
// applied. Its size follows the image's larger side whenever an image is set.
class KivImageStamp : public KivStamp {
public:
    static const KivStampClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    // The default tip: the default brush image (through the installed maker), named "Default Image Stamp".
    static std::shared_ptr<KivImageStamp> stamp();
    static std::shared_ptr<KivImageStamp> initWithImageItem(const std::shared_ptr<KivStampImageItem>& item);
    // Holds the item unchanged: it must already be fixed.
    static std::shared_ptr<KivImageStamp> initWithFixedImageItem(const std::shared_ptr<KivStampImageItem>& item);
    static std::shared_ptr<KivImageStamp> initWithOSImage(const QImage& image);

    qint64 type() const override { return KivStampTypeImage; }
    QString sizePropertyName() const override { return QStringLiteral("size"); }
    QString description() const override;
    bool isEqual(const KivPresetItem& other) const override { return this == &other; }
    std::shared_ptr<Copying> copy() const override;
    QVariantMap dictionaryValue() override;
    void readDictionary(const QVariantMap& dictionary) override;

    const std::shared_ptr<KivStampImageItem>& imageItem() const { return imageItem_; }
    // Takes a fixed copy of the item, adopts its larger side as the size, resets
    // squeeze and angle and reports the change of "imageItem"; nothing when the
    // item is the one held.
    void setImageItem(const std::shared_ptr<KivStampImageItem>& item);
    // The item itself when fixed; otherwise a new item of its kind holding an
    // inverted one-component copy of its pixels, under the item's name.
    static std::shared_ptr<KivStampImageItem> fixedImageItemFromImageItem(const std::shared_ptr<KivStampImageItem>& item);
    // Makes the image's larger side the size's default (and value); without
    // `adopt` the size returns to its earlier whole value.
    void updateDefaultSizeProperty(bool adopt);
    int maxWidthHeight() const;
    float clampedSize() const;

    int infoSize() override;
    // The smaller side of the rendered tip.
    float spacingSize() override;
    quint64 sizeInBytes() const override;
    void renderWithPreview(bool preview) override;

protected:
    KivImageStamp() = default;
    void buildProperties() override;
    bool trimsMipmapLevels() const override { return false; }
    friend class KivPresetItem;

private:
    std::shared_ptr<KivStampImageItem> imageItem_;
};
