/*
 * Turns an image into a brush tip. Images set through the setter or made by the factories, except
 * initWithFixedImageItem(), pass through fixedImageItemFromImageItem(), which yields an inverted
 * one-channel item; updateDefaultSizeProperty() then ties the size property to the image's larger
 * side. renderWithPreview() reads that item together with the size and squeeze properties and
 * stores a resized tip, either as the preview or as the full tip. The item held in imageItem_ may
 * be null, and the size and byte queries then give 0 while rendering reports an error.
 */
#include "engine/brush/KivImageStamp.h"

#include "engine/brush/KivStampImageItem.h"
#include "engine/graph/KivStorage2Conversion.h"
#include "engine/graph/KivStorage2Operations.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kSize = QStringLiteral("size");
const QString kImageItem = QStringLiteral("imageItem");
const QString kImage = QStringLiteral("image");

std::shared_ptr<KivImageStamp> withProperties(const std::function<void(KivImageStamp&)>& setUp) {
    // The object is made through the class record rather than directly, and the cast result is
    // used unchecked: itemClass() has to go on making a KivImageStamp.
    auto stamp = std::dynamic_pointer_cast<KivImageStamp>(KivImageStamp::itemClass().instantiate());
    setUp(*stamp);
    return stamp;
}

}  // namespace

const KivStampClass& KivImageStamp::itemClass() {
    // A local static is built once, on first use, and its parent record is obtained first through
    // KivStamp::itemClass(), so static initialisation order across sources doesn't matter.
    static const KivStampClass c(QStringLiteral("KivImageStamp"), [] { return make<KivImageStamp>(); },
                                 &KivStamp::itemClass());
    return c;
}

void KivImageStamp::buildProperties() {
    KivStamp::buildProperties();
    properties()->addObjectNamed(kImageItem, false);
    accessors().addObject(
        kImageItem, [this] { return std::dynamic_pointer_cast<Copying>(imageItem_); },
        [this](const std::shared_ptr<Copying>& object) {
            // An object of another kind, or null, is ignored, so the image can't be cleared
            // through this property.
            if (auto item = std::dynamic_pointer_cast<KivStampImageItem>(object)) setImageItem(item);
        });
    addSizeProperty(kSize, QStringLiteral("Size"), 20);
    addSqueezeProperty();
    addAngleProperty();
}

// Making -------------------------------------------------------------------------------------

std::shared_ptr<KivImageStamp> KivImageStamp::stamp() {
    return withProperties([](KivImageStamp& stamp) {
        const auto& make = KivStampImageItem::maker().defaultImageItem;
        const auto image = make ? make() : nullptr;
        if (!image) return;
        stamp.imageItem_ = fixedImageItemFromImageItem(image);
        // An item that is already fixed comes back as itself. It is copied here so that the
        // renaming below doesn't touch the maker's default item.
        if (stamp.imageItem_ == image) stamp.imageItem_ = image->copyImageItem();
        stamp.imageItem_->setImageName(QStringLiteral("Default Image Stamp"));
        stamp.updateDefaultSizeProperty(true);
    });
}

std::shared_ptr<KivImageStamp> KivImageStamp::initWithImageItem(const std::shared_ptr<KivStampImageItem>& item) {
    return withProperties([&](KivImageStamp& stamp) {
        stamp.imageItem_ = fixedImageItemFromImageItem(item);
        stamp.updateDefaultSizeProperty(true);
    });
}

std::shared_ptr<KivImageStamp> KivImageStamp::initWithFixedImageItem(const std::shared_ptr<KivStampImageItem>& item) {
    return withProperties([&](KivImageStamp& stamp) {
        // The item is shared with the caller, not copied. Notifications are off around the size
        // update, so taking the item over doesn't report a changed size.
        stamp.imageItem_ = item;
        stamp.properties()->disableDelegateAndNotifications();
        stamp.updateDefaultSizeProperty(true);
        stamp.properties()->enableDelegateAndNotifications();
    });
}

std::shared_ptr<KivImageStamp> KivImageStamp::initWithOSImage(const QImage& image) {
    const auto& make = KivStampImageItem::maker().imageItemWithOSImage;
    // A null image, or no installed maker, still yields a stamp. It holds no item and its default
    // size is 0.
    return initWithImageItem(make && !image.isNull() ? make(image) : nullptr);
}

std::shared_ptr<KivStampImageItem> KivImageStamp::fixedImageItemFromImageItem(
    const std::shared_ptr<KivStampImageItem>& item) {
    // Passing a fixed item through keeps its pixels from being inverted a second time, which would
    // swap coverage and background.
    if (!item || item->fixed()) return item;
    const auto storage = item->imageStorage();
    if (!storage) return nullptr;
    auto working = KivStorage2::initWithStorage(*storage);
    working->setName(QStringLiteral("KivImageStamp Fixed Storage"));
    // Dark pixels become coverage: a black 0 turns into 255. The work is done on a separate
    // storage, so the caller's item keeps its own pixels.
    invert(*working);
    if (working->format() != KivPixelFormat::OneComponent8) convertToFormat(*working, KivPixelFormat::OneComponent8);
    auto fixed = item->imageItemWithStorage(*working);
    // The working pixels go away here, so imageItemWithStorage() must have taken what it needs by
    // then.
    working->cleanup();
    if (!fixed) return nullptr;
    fixed->setImageName(item->imageName());
    fixed->setFixed(true);
    return fixed;
}

// Stored form and copies ----------------------------------------------------------------------

void KivImageStamp::readDictionary(const QVariantMap& dictionary) {
    KivStamp::readDictionary(dictionary);
    const auto& make = KivStampImageItem::maker().imageItemWithDictionary;
    const QVariant image = dictionary.value(kImage);
    // The stored image is taken as it is, without another fixing step, because dictionaryValue()
    // writes the item already held. Without a map under the key, or without a maker, the stamp
    // ends up with no image.
    imageItem_ = make && image.canConvert<QVariantMap>() ? make(image.toMap()) : nullptr;
    properties()->disableDelegateAndNotifications();
    // Passing false keeps the size the property holds after the base class has read the
    // dictionary; only the default follows the image.
    updateDefaultSizeProperty(false);
    properties()->enableDelegateAndNotifications();
}

QVariantMap KivImageStamp::dictionaryValue() {
    QVariantMap dictionary = KivStamp::dictionaryValue();
    if (imageItem_) dictionary.insert(kImage, imageItem_->imageDictionaryValue());
    return dictionary;
}

std::shared_ptr<Copying> KivImageStamp::copy() const {
    auto copied = KivStamp::copy();
    if (auto stamp = std::dynamic_pointer_cast<KivImageStamp>(copied))
        stamp->imageItem_ = imageItem_ ? imageItem_->copyImageItem() : nullptr;
    return copied;
}

QString KivImageStamp::description() const {
    const auto storage = imageItem_ ? imageItem_->imageStorage() : nullptr;
    return QStringLiteral("%1: %2,%3")
        .arg(KivStamp::description())
        .arg(storage ? storage->size().width : 0.0, 0, 'f', 6)
        .arg(storage ? storage->size().height : 0.0, 0, 'f', 6);
}

void KivImageStamp::setImageItem(const std::shared_ptr<KivStampImageItem>& item) {
    // Compares with the held item, which is the fixed one. Setting the same unfixed original again
    // therefore makes a new copy and resets size, squeeze and angle again.
    if (item == imageItem_) return;
    imageItem_ = fixedImageItemFromImageItem(item);
    updateDefaultSizeProperty(true);
    properties()->resetValueToDefaultForKey(QStringLiteral("squeeze"), false);
    properties()->resetValueToDefaultForKey(QStringLiteral("angle"), false);
    invalidate();
    objectChanged(kImageItem);
}

// Sizes -------------------------------------------------------------------------------------------

int KivImageStamp::maxWidthHeight() const {
    const auto storage = imageItem_ ? imageItem_->imageStorage() : nullptr;
    return storage ? std::max(storage->width(), storage->height()) : 0;
}

void KivImageStamp::updateDefaultSizeProperty(bool adopt) {
    const auto property = properties()->propertyForKey(kSize);
    // The cast drops the fraction, and the value is read before the default changes because that
    // change may move it. For a 200 × 120 image and a size of 50.7 the default becomes 200, and
    // the size ends at 50 without adopt.
    const int remembered = int(property->value());
    property->setDefaultValue(float(maxWidthHeight()));
    if (!adopt) properties()->setFloat(float(remembered), kSize);
}

float KivImageStamp::clampedSize() const {
    return clampedSizeForValue(properties()->floatForKey(kSize));
}

int KivImageStamp::infoSize() {
    return int(properties()->floatForKey(kSize));
}

float KivImageStamp::spacingSize() {
    // Measured on the rendered tip, so squeeze counts, and it is 0 until a tip has been stored.
    const auto tip = storage();
    return tip ? float(std::min(tip->size().width, tip->size().height)) : 0.0f;
}

quint64 KivImageStamp::sizeInBytes() const {
    const auto storage = imageItem_ ? imageItem_->imageStorage() : nullptr;
    return storage ? storage->sizeInBytes() : 0;
}

// Rendering ---------------------------------------------------------------------------------------

void KivImageStamp::renderWithPreview(bool preview) {
    const auto image = imageItem_ ? imageItem_->imageStorage() : nullptr;
    if (!image || image->width() < 1 || image->height() < 1) {
        setRenderError(Error::errorWithDomain(QStringLiteral("KivStampErrorDomain"), 2,
                                              QStringLiteral("The brush tip has no image.")));
        return;
    }
    if (!checkTipSize(image->width(), image->height())) return;

    int T;
    if (preview) {
        // With a size of 400 and a preview limit of 100, T is 100 and the scale 0.25. A size that
        // rounds to 0 gives a scale of 0 instead of a division by zero.
        const float rounded = std::round(properties()->floatForKey(kSize));
        T = int(std::min(rounded, maxPreviewSize()));
        setPreviewScale(rounded > 0.0f ? float(T) / rounded : 0.0f);
    } else {
        T = int(clampedSize());
    }
    const float w = float(image->width());
    const float h = float(image->height());
    const float a = w / h;
    // T is the longer side and the other follows the aspect ratio. A 200 × 100 image at T = 50
    // gives a box of 50 × 25, and a squeeze of 0.5 makes th 13, from 12.5. Squeeze acts on the
    // height alone, and neither side falls below 1.
    const float boxWidth = w > h ? float(T) : float(T) * a;
    const float boxHeight = w > h ? float(T) / a : float(T);
    int tw = std::max(int(std::round(boxWidth)), 1);
    int th = std::max(int(std::round(boxHeight * properties()->floatForKey(QStringLiteral("squeeze")))), 1);

    std::shared_ptr<KivStorage2> tip;
    // An image that already has the wanted size and format is taken over without resampling.
    if (image->format() == KivPixelFormat::OneComponent8 && image->width() == tw && image->height() == th) {
        tip = KivStorage2::initWithStorage(*image);
    } else {
        CGPoint fixHalf = CGPointMake(0, 0);
        // An odd side is not reduced to an even one: a 101 pixel wide image with tw = 50 gets 51,
        // and fixHalf tells the resize about it. This comes before k, which must use the final
        // width.
        if (image->width() % 2 == 1 && tw % 2 == 0) {
            tw += 1;
            fixHalf.x = 1;
        }
        if (image->height() % 2 == 1 && th % 2 == 0) {
            th += 1;
            fixHalf.y = 1;
        }
        const float k = float(tw) / w;
        std::shared_ptr<KivStorage2> bordered;
        int margin = 0;
        // When enlarging, the one-pixel border grows with the image, so the target needs room
        // around it. Going from 20 to 50 pixels, k is 2.5, margin is 2 and the target is 54 wide.
        if (k > 1.0f) {
            bordered = KivStorage2::initWithStorage(*image);
            bordered->addBorder(1);
            margin = int(std::ceil(k - 1.0f));
        }
        const double destWidth = double(tw) + 2.0 * margin;
        const double destHeight = double(th) + 2.0 * margin;
        if (!checkTipSize(destWidth, destHeight)) {
            // The bordered copy has to be released on this early exit too.
            if (bordered) bordered->cleanup();
            return;
        }
        tip = KivStorage2::initWithSize(CGSizeMake(destWidth, destHeight), std::nullopt,
                                        KivPixelFormat::OneComponent8);
        resizeToSize(bordered ? *bordered : *image, CGSizeMake(tw, th), *tip, true, true, fixHalf);
        if (bordered) {
            // Integer division: a margin of 2 trims 1 pixel from each side, 54 down to 52, and a
            // margin of 3 also trims 1.
            const double inset = double(margin / 2);
            tip->cropToRect(CGRectMake(inset, inset, destWidth - 2.0 * inset, destHeight - 2.0 * inset));
            bordered->cleanup();
        }
    }
    tip->setName(QStringLiteral("KivImageStamp Storage"));
    if (preview)
        setPreviewStorage(tip);
    else
        setStorage(tip);
}
