#pragma once

#include <QImage>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class KivStorage2;

// What an image tip needs of the image preset it is made from. The image preset
// item of the preset libraries implements it; tests use images of their own.
// The item owns its storage and cleans it up when it goes. An item that
// is also `Copying` (a preset item) can be held in the tip's "imageItem" slot.
class KivStampImageItem {
public:
    virtual ~KivStampImageItem() = default;

    // The image's pixels (one 8-bit component or 8-bit RGBA as a rule); null when it has none.
    virtual std::shared_ptr<KivStorage2> imageStorage() const = 0;
    // Whether the pixels are already in the tip's working form (inverted, one component).
    virtual bool fixed() const = 0;
    virtual void setFixed(bool fixed) = 0;
    virtual QString imageName() const = 0;
    virtual void setImageName(const QString& name) = 0;
    // The item's stored form, as its library writes it.
    virtual QVariantMap imageDictionaryValue() = 0;
    // A new item of the same kind holding a copy of `storage` (which stays the caller's).
    virtual std::shared_ptr<KivStampImageItem> imageItemWithStorage(KivStorage2& storage) const = 0;
    // An independent copy (pixels copied, the fixed flag kept).
    virtual std::shared_ptr<KivStampImageItem> copyImageItem() const = 0;

    // How image tips make image items where they have none to start from: from a
    // stored form, from a platform image, and the default brush image. The image
    // preset library installs it; until then (and with a maker that lacks a part)
    // those roads give no item.
    struct Maker {
        std::function<std::shared_ptr<KivStampImageItem>(const QVariantMap&)> imageItemWithDictionary;
        std::function<std::shared_ptr<KivStampImageItem>(const QImage&)> imageItemWithOSImage;
        std::function<std::shared_ptr<KivStampImageItem>()> defaultImageItem;
    };
    static const Maker& maker();
    static void setMaker(Maker maker);
    // Forgets the installed maker; for tests.
    static void resetMaker();
};
