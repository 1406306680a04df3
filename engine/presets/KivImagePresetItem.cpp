/*
 * Holds one picture as a KivStorage2 that the item owns, and converts it to and from other forms:
 * QImage, raw bytes, PAT records and the stored dictionary. The makers wrap a new storage in an
 * item, and the views derive inverted, scaled, thumbnail and mipmap pictures from it. The item
 * cleans up its storage when the picture is replaced or the item destroyed, so two items must not
 * share one. registerClass installs the callbacks through which the storage manager and
 * KivStampImageItem reach this class.
 */
#include "engine/presets/KivImagePresetItem.h"

#include "engine/graph/KivStorage2Conversion.h"
#include "engine/graph/KivStorage2Operations.h"
#include "engine/presets/KivBundleImages.h"
#include "engine/properties/KivClassRegistry.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Dictionary.h"
#include "engine/storage/KivStorageManager.h"

#include "platform/MainScreen.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace {

const QString kStorageName = QStringLiteral("ImagePresetItem");
const QString kImageMD5 = QStringLiteral("image_md5");
constexpr int32_t kMaxSide = 4000;

// A record's integer (a JSON or plist number); none when missing or not a number.
std::optional<int64_t> recordInteger(const QVariantMap& record, const char* key) {
    bool ok = false;
    const qlonglong value = record.value(QLatin1String(key)).toLongLong(&ok);
    return ok ? std::optional<int64_t>(value) : std::nullopt;
}

// The source pixel format of a PAT colour mode; 0 for a mode that is not read.
int64_t formatForColorModel(int64_t colorModel, bool alpha) {
    // The formats are the 8-bit ones whatever the record's depth, as 16-bit samples are reduced to
    // 8 bits before a storage is made.
    switch (colorModel) {
        case 1: return alpha ? KivPixelFormat::GrayAlpha8 : KivPixelFormat::OneComponent8;
        case 3: return alpha ? KivPixelFormat::RGBA8 : KivPixelFormat::RGB8;
        case 4: return alpha ? KivPixelFormat::CMYKA8 : KivPixelFormat::CMYK8;
        default: return 0;
    }
}

// Counts one byte per component, which the caller multiplies by the sample size: CMYKA8 read from
// 16-bit data takes 5 * 2 = 10 bytes a pixel.
int64_t sourceBytesPerPixel(int64_t format) {
    switch (format) {
        case KivPixelFormat::OneComponent8: return 1;
        case KivPixelFormat::GrayAlpha8: return 2;
        case KivPixelFormat::RGB8: return 3;
        case KivPixelFormat::RGBA8:
        case KivPixelFormat::CMYK8: return 4;
        case KivPixelFormat::CMYKA8: return 5;
        default: return 0;
    }
}

void cleanupUnlessSame(const std::shared_ptr<KivStorage2>& storage, const KivStorage2* keep) {
    if (storage && storage.get() != keep) storage->cleanup();
}

}  // namespace

const KivPresetItemClass& KivImagePresetItem::itemClass() {
    static const KivPresetItemClass c(QStringLiteral("KivImagePresetItem"),
                                      [] { return make<KivImagePresetItem>(); }, &KivPresetItem::itemClass());
    return c;
}

KivImagePresetItem::~KivImagePresetItem() { cleanupStorage(); }

void KivImagePresetItem::registerClass() {
    KivClassRegistry::shared().registerClass(itemClass());
    // The pictures of a PAT import become temporary storages this way.
    KivStorageManager::sharedInstance().setPatternStorageMaker(
        [](const QVariantMap& record, const QByteArray& data) { return storageFromDictPAT(record, &data); });
    KivStampImageItem::setMaker({
        [](const QVariantMap& dictionary) -> std::shared_ptr<KivStampImageItem> {
            return std::dynamic_pointer_cast<KivImagePresetItem>(itemClass().instantiateWithDictionary(dictionary));
        },
        [](const QImage& image) -> std::shared_ptr<KivStampImageItem> { return imageWithOSImage(image); },
        []() -> std::shared_ptr<KivStampImageItem> {
            return imageWithOSImage(KivBundleImages::imageNamed(QStringLiteral("Circle1")));
        },
    });
}

// Makers -------------------------------------------------------------------------------

std::shared_ptr<KivImagePresetItem> KivImagePresetItem::imageWithOSImage(const QImage& image) {
    return itemWithStorage<KivImagePresetItem>(KivStorage2::initWithOSImage(image));
}

std::shared_ptr<KivImagePresetItem> KivImagePresetItem::initWithStorage(KivStorage2& storage) {
    return itemWithStorage<KivImagePresetItem>(KivStorage2::initWithStorage(storage));
}

std::shared_ptr<KivImagePresetItem> KivImagePresetItem::initWithRawBytes(const uint8_t* bytes, int64_t srcFormat,
                                                                        CGSize size, int32_t bytesPerRow) {
    return itemWithStorage<KivImagePresetItem>(
        KivStorage2::initWithRawBytes(bytes, srcFormat, size, bytesPerRow, true, false, false, kMaxSide));
}

std::shared_ptr<KivImagePresetItem> KivImagePresetItem::initWithDictPAT(const QVariantMap& record) {
    return itemWithDictPAT<KivImagePresetItem>(record);
}

// The old storage is cleaned up before the new one is taken, so the argument must not be the
// storage already held. Null is accepted and leaves the item without a picture.
void KivImagePresetItem::adoptStorage(std::shared_ptr<KivStorage2> storage) {
    cleanupStorage();
    storage_ = std::move(storage);
    if (storage_) storage_->setName(kStorageName);
}

void KivImagePresetItem::cleanupStorage() {
    if (storage_) storage_->cleanup();
    storage_.reset();
}

// PAT records ------------------------------------------------------------------------------

std::shared_ptr<KivStorage2> KivImagePresetItem::storageForPATRecord(const QVariantMap& record) {
    const QString tempName = record.value(QStringLiteral("tempName")).toString();
    // Without a tempName the pixels come from the file named in the record; with one they are
    // copied from the manager's temporary storage.
    if (tempName.isEmpty()) return storageFromDictPAT(record, nullptr);
    const auto temp = KivStorageManager::sharedInstance().tempStorageWithName(tempName);
    if (!temp || !temp->storage) return nullptr;
    return KivStorage2::initWithStorage(*temp->storage);
}

void KivImagePresetItem::takeNameFromPATRecord(const QVariantMap& record) {
    const auto name = record.constFind(QStringLiteral("name"));
    if (name != record.constEnd() && !name->isNull()) setNameQuiet(fixPhotoshopName(name->toString()));
}

// Pixels come from `data` when given, else from the file at channelsDataPath. A failed check gives
// null, and the checks go from the record's fields to size limits, row length and byte count, so
// pixels are converted only when the buffer holds all the rows.
std::shared_ptr<KivStorage2> KivImagePresetItem::storageFromDictPAT(const QVariantMap& record, const QByteArray* data) {
    const auto colorModel = recordInteger(record, "colorModel");
    const auto depth = recordInteger(record, "bitsPerComponent");
    const auto recordBytesPerRow = recordInteger(record, "bytesPerRow");
    const auto width = recordInteger(record, "width");
    const auto height = recordInteger(record, "height");
    if (!colorModel || !depth || !recordBytesPerRow || !width || !height) return nullptr;
    if (*depth != 8 && *depth != 16) return nullptr;
    const int64_t format = formatForColorModel(*colorModel, record.value(QStringLiteral("containsAlpha")).toBool());
    if (format == 0) return nullptr;

    // Everything the pixels are read by is checked against everything else before a byte is read.
    const KivStorageManager& manager = KivStorageManager::sharedInstance();
    // With both sides at most INT32_MAX, the 64-bit products below cannot overflow.
    const auto maxSide = static_cast<int64_t>(std::min<uint64_t>(manager.maxImageSize(), INT32_MAX));
    if (*width < 1 || *height < 1 || *width > maxSide || *height > maxSide ||
        uint64_t(*width) * uint64_t(*height) > manager.maxImagePixels())
        return nullptr;
    const int64_t sampleBytes = *depth / 8;
    const int64_t bytesPerRow = *recordBytesPerRow;
    // A row may be padded but not shorter than its pixels: 100 RGB pixels of 16 bits need 100 * 3
    // * 2 = 600 bytes. It must also hold whole samples, so that halving it for 16-bit data stays
    // exact.
    if (bytesPerRow < *width * sourceBytesPerPixel(format) * sampleBytes || bytesPerRow % sampleBytes != 0 ||
        bytesPerRow > INT32_MAX)
        return nullptr;

    // `read` is declared outside the branch because `data` may point into it until the storage is
    // made.
    std::optional<QByteArray> read;
    if (!data) {
        read = readPATDataFromPath(record.value(QStringLiteral("channelsDataPath")).toString());
        if (!read) return nullptr;
        data = &*read;
    }
    if (uint64_t(data->size()) < uint64_t(bytesPerRow) * uint64_t(*height)) return nullptr;

    QByteArray converted;
    const QByteArray* pixels = data;
    int64_t pixelsBytesPerRow = bytesPerRow;
    // Each sample shrinks from two bytes to one, so the row length halves too: 600 bytes become
    // 300. Bytes after the last row are cut off first.
    if (*depth == 16) {
        converted = getBytesFrom16BitPATData(data->left(qsizetype(bytesPerRow * *height)));
        pixels = &converted;
        pixelsBytesPerRow = bytesPerRow / 2;
    }
    auto storage = KivStorage2::initWithRawBytes(
        reinterpret_cast<const uint8_t*>(pixels->constData()), format,
        CGSizeMake(double(*width), double(*height)), int32_t(pixelsBytesPerRow), true, false,
        record.value(QStringLiteral("forBrush")).toBool(), kMaxSide);
    if (storage) storage->setName(kStorageName);
    return storage;
}

std::optional<QByteArray> KivImagePresetItem::readPATDataFromPath(const QString& path) {
    // An empty path or a file that does not open gives none; an empty file gives an empty array,
    // which the byte count check in storageFromDictPAT rejects.
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

QByteArray KivImagePresetItem::getBytesFrom16BitPATData(const QByteArray& data) {
    QByteArray bytes(data.size() / 2, Qt::Uninitialized);
    const auto* in = reinterpret_cast<const uint8_t*>(data.constData());
    auto* out = reinterpret_cast<uint8_t*>(bytes.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Samples are big-endian with 32768 as full scale: bytes 0x40 0x00 make 16384, and 16384 *
        // 255 >> 15 gives 127, while 32768 gives 255.
        const uint32_t v = (uint32_t(in[2 * i]) << 8) | in[2 * i + 1];
        out[i] = uint8_t((v * 255u) >> 15);
    }
    return bytes;
}

// Stored form ----------------------------------------------------------------------------------

QVariantMap KivImagePresetItem::dictionaryValue() {
    QVariantMap dictionary = KivPresetItem::dictionaryValue();
    if (!storage_) return dictionary;
    writeImageToDictionary(*storage_, dictionary);
    // Outside a saving phase the key is written too, so that every entry carries it.
    if (!dictionary.contains(kImageMD5)) dictionary.insert(kImageMD5, storage_->md5ExtString());
    return dictionary;
}

void KivImagePresetItem::readDictionary(const QVariantMap& dictionary) {
    KivPresetItem::readDictionary(dictionary);
    // The new picture is read before the old one is released, so on failure storage_ keeps what it
    // held, though the base fields have been read already.
    auto storage = readImageFromDictionary(dictionary);
    if (!storage) {
        // An entry whose picture is missing or unreadable gives no item.
        noteReadFailure();
        return;
    }
    storage->setName(name());
    cleanupStorage();
    storage_ = std::move(storage);
}

// Views ------------------------------------------------------------------------------------------

std::shared_ptr<KivImagePresetItem> KivImagePresetItem::invertedCopy() const {
    if (!storage_) return nullptr;
    // Inversion runs on a copy, so this item's pixels stay unchanged. The result is made as a
    // plain KivImagePresetItem, whereas imageItemWithStorage asks presetClass().
    auto inverted = KivStorage2::initWithStorage(*storage_);
    invert(*inverted);
    auto item = itemWithStorage<KivImagePresetItem>(inverted);
    item->setNameQuiet(name());
    return item;
}

QImage KivImagePresetItem::imageWithSize(CGSize size) const {
    if (!storage_ || size.width < 1 || size.height < 1) return {};
    auto scaled = KivStorage2::initWithSize(size, std::nullopt, storage_->format());
    scaled->setName(QString::asprintf("image scaled storage %.0f_%.0f", size.width, size.height));
    resizeToSize(*storage_, size, *scaled, false, false, CGPointZero);
    QImage image = scaled->getOSImage();
    scaled->cleanup();
    return image;
}

QImage KivImagePresetItem::thumbnailWithSize(CGSize size) {
    if (!storage_) return {};
    const double screen = MainScreen::scale();
    QImage image;
    if (thumbnailShowsCorner() && (storage_->width() > size.width || storage_->height() > size.height)) {
        // A large tile shows its top-left corner at one pixel per screen pixel.
        auto corner = KivStorage2::initWithStorage(*storage_);
        // With size 100 by 100 and a screen scale of 2, a 150 by 300 tile is cut to 150 by 200:
        // the intersection keeps the crop inside a picture narrower than 200.
        corner->cropToRect(CGRectIntersection(CGRectMake(0, 0, size.width * screen, size.height * screen),
                                              CGRectMake(0, 0, storage_->width(), storage_->height())));
        image = corner->getOSImageWithScale(screen);
        corner->cleanup();
    } else {
        image = storage_->getOSImageWithScale(screen);
    }
    if (image.isNull() || image.width() == 0 || image.height() == 0) return {};
    // The target is in device pixels, and the ratio set last brings the result back to `size`.
    // Scaling keeps the aspect and also enlarges: a 50 by 50 image becomes 200 by 200 for size 100
    // at scale 2.
    const QSize target(int(std::lround(size.width * screen)), int(std::lround(size.height * screen)));
    QImage fitted = image.scaled(target, Qt::KeepAspectRatio, Qt::FastTransformation);
    fitted.setDevicePixelRatio(screen);
    return fitted;
}

std::shared_ptr<KivStorage2> KivImagePresetItem::mipmapStorageForScale(float scale) const {
    if (!storage_) return nullptr;
    // From 1 up the item's own storage is returned, not a copy, so a caller must not clean it up.
    if (scale >= 1.0f) {
        storage_->setMipmapScale(1.0f);
        return storage_;
    }
    // Halving works on premultiplied pixels, which keeps the colour of transparent pixels out of
    // the blend; the last level is turned back at the end.
    std::shared_ptr<KivStorage2> level = premultipliedStorage(*storage_);
    float factor = 1.0f;
    // Each step halves the size until factor first falls below scale: 0.3 stops at 0.25, and 0.5
    // also goes on to 0.25 because the test is strict. It ends sooner when a side would drop under
    // 1 pixel or after 16 steps, so the factor reached can still be above scale.
    for (int step = 0; step < 16; ++step) {
        const double width = level->size().width * 0.5, height = level->size().height * 0.5;
        if (width < 1.0 || height < 1.0) break;
        factor *= 0.5f;
        const CGSize size = CGSizeMake(std::round(width), std::round(height));
        auto next = KivStorage2::initWithSize(size, std::nullopt, storage_->format());
        next->setName(QString::asprintf("stamp mipmap storage %.0f_%.0f", size.width, size.height));
        resizeToSize(*level, size, *next, false, true, CGPointZero);
        // The comparison with storage_ keeps the item's own pixels from being cleaned up when the
        // level is that same object.
        cleanupUnlessSame(level, storage_.get());
        level = std::move(next);
        if (factor < scale) break;
    }
    std::shared_ptr<KivStorage2> result = demultipliedStorage(*level);
    if (result != level) cleanupUnlessSame(level, storage_.get());
    result->setMipmapScale(factor);
    return result;
}

// Copies and upkeep ----------------------------------------------------------------------------

void KivImagePresetItem::copyImageInto(KivImagePresetItem& copy) const {
    // Pixels are duplicated because each item cleans up its storage when destroyed; a shared one
    // would be lost to the other item. Without a picture here the copy keeps its own, yet fixed_
    // is still carried over.
    if (storage_) {
        auto pixels = KivStorage2::initWithStorage(*storage_);
        pixels->setName(storage_->name());
        copy.cleanupStorage();
        copy.storage_ = std::move(pixels);
    }
    copy.fixed_ = fixed_;
}

std::shared_ptr<Copying> KivImagePresetItem::copy() const {
    auto copied = std::dynamic_pointer_cast<KivImagePresetItem>(KivPresetItem::copy());
    if (copied) copyImageInto(*copied);
    return copied;
}

std::shared_ptr<KivStampImageItem> KivImagePresetItem::imageItemWithStorage(KivStorage2& storage) const {
    auto item = std::dynamic_pointer_cast<KivImagePresetItem>(presetClass().instantiate());
    if (!item) return nullptr;
    item->adoptStorage(KivStorage2::initWithStorage(storage));
    return item;
}

std::shared_ptr<KivStampImageItem> KivImagePresetItem::copyImageItem() const {
    return std::dynamic_pointer_cast<KivImagePresetItem>(copy());
}

quint64 KivImagePresetItem::estimatedMemoryConsumption() const {
    return KivPresetItem::estimatedMemoryConsumption() + (storage_ ? storage_->sizeInBytes() : 0);
}

QString KivImagePresetItem::description() const {
    // An item without a picture reads as size 0 and format 0; a 64 by 32 one of format 1 ends in
    // 64.000000,32.000000 format: 1.
    const CGSize size = storage_ ? storage_->size() : CGSizeZero;
    return QStringLiteral("%1: %2,%3 format: %4")
        .arg(KivPresetItem::description())
        .arg(size.width, 0, 'f', 6)
        .arg(size.height, 0, 'f', 6)
        .arg(storage_ ? storage_->format() : 0);
}

void KivImagePresetItem::cleanup() {
    // From here on the item holds no picture, so the views above answer null.
    cleanupStorage();
    KivPresetItem::cleanup();
}
