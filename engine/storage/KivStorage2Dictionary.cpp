/*
 * Turns a pixel buffer into a map of plain values and back, with the rows LZ4-compressed and then
 * base64-coded as text. Loading checks size, format, row length and data in that order, and only
 * then makes a buffer, fills it and moves it to VRAM. Two functions on top let items share a
 * picture by its MD5 key. They rely on the storage manager's record of keys, so the item carrying
 * the full picture has to be read before those carrying only the key.
 */
#include "engine/storage/KivStorage2Dictionary.h"

#include "engine/storage/KivHalfPacking.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivPixelTools.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "engine/storage/KivStorageManager.h"
#include "foundation/NSDataBase64.h"
#include "foundation/NSDataLZ4.h"

#include <QMetaType>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

const QString KivStorage2DictionaryErrorDomain = QStringLiteral("KivStorage2DictionaryErrorDomain");

namespace {

const QString kWidth = QStringLiteral("width");
const QString kHeight = QStringLiteral("height");
const QString kBytesPerRow = QStringLiteral("bytesPerRow");
const QString kFormat = QStringLiteral("format");
const QString kName = QStringLiteral("name");
const QString kCompress = QStringLiteral("compress");
const QString kData = QStringLiteral("data");
const QString kImage = QStringLiteral("image");
const QString kImageMD5 = QStringLiteral("image_md5");

std::nullptr_t fail(Error* error, KivStorage2DictionaryErrorCode code, const QString& description) {
    Error::fill(error, Error::errorWithDomain(KivStorage2DictionaryErrorDomain, code, description));
    return nullptr;
}

// The integer value of a number (truncated toward zero, as a 32-bit read would);
// none for a missing value, a value that is not a number, or one out of range.
std::optional<int64_t> integerValue(const QVariantMap& dictionary, const QString& key) {
    const auto it = dictionary.constFind(key);
    if (it == dictionary.constEnd()) return std::nullopt;
    switch (it->typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            break;
        default:
            return std::nullopt;
    }
    const double value = it->toDouble();
    // The range test comes before the cast, which is undefined for a double that does not fit.
    // 12.9 gives 12 and -0.5 gives 0, while 2147483647.5 is refused.
    if (!std::isfinite(value) || std::fabs(value) > 2147483647.0) return std::nullopt;
    return static_cast<int64_t>(std::trunc(value));
}

// Pixel formats a buffer holds with their own size in a texture.
bool isStorableFormat(int64_t format) { return format >= KivPixelFormat::OneComponent8 && format <= KivPixelFormat::XY16; }

// Rows of a half-packed format-6 buffer with every component made plain.
QByteArray unpackedRows(const uint8_t* rows, int32_t width, int32_t height, int32_t bytesPerRow) {
    // This constructor copies the bytes, so the unpacking below runs in place on the copy and the
    // buffer itself stays packed.
    QByteArray plain(reinterpret_cast<const char*>(rows), qsizetype(height) * bytesPerRow);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = reinterpret_cast<uint8_t*>(plain.data()) + qsizetype(y) * bytesPerRow;
        KivHalfPacking::unpackHalves(row, row, int64_t(width) * 4);
    }
    return plain;
}

}  // namespace

QVariantMap KivStorage2::dictionaryValue() {
    if (cleanedUp_) return {};
    auto lock = KivStorage2Lock::unlessLocked(*this, KivStorage2Lock::Access::Read);
    QString text;
    if (data8_) {
        const qsizetype length = static_cast<qsizetype>(sizeInBytes());
        // The map has no entry for half-packing, so packed rows must go out plain or a reader
        // would take them for ordinary halves. Other rows are only wrapped by fromRawData, not
        // copied, so they have to be encoded before the lock is released.
        const QByteArray rows =
            format_ == KivPixelFormat::RGBAHalf && halfPacked_
                ? unpackedRows(data8_.get(), width(), height(), bytesPerRow_)
                : QByteArray::fromRawData(reinterpret_cast<const char*>(data8_.get()), length);
        if (const auto frame = compressLZ4(rows)) text = base64EncodedString(*frame);
    }
    QVariantMap dictionary;
    dictionary.insert(kBytesPerRow, bytesPerRow_);
    lock.unlock();
    dictionary.insert(kFormat, qint64(format_));
    dictionary.insert(kWidth, size_.width);
    dictionary.insert(kHeight, size_.height);
    dictionary.insert(kData, text);
    dictionary.insert(kName, name_);
    dictionary.insert(kCompress, true);
    return dictionary;
}

std::shared_ptr<KivStorage2> KivStorage2::initWithDictionary(const QVariantMap& dictionary, Error* error) {
    KivStorageManager& manager = KivStorageManager::sharedInstance();

    // Everything is checked before anything is allocated or registered.
    const auto width = integerValue(dictionary, kWidth);
    const auto height = integerValue(dictionary, kHeight);
    const auto maxSide = static_cast<int64_t>(std::min<uint64_t>(manager.maxImageSize(), INT32_MAX));
    // The sides are checked before their product: both are then positive and fit in 31 bits, so
    // the 64-bit product cannot overflow.
    if (!width || !height || *width < 1 || *height < 1 || *width > maxSide || *height > maxSide ||
        static_cast<uint64_t>(*width) * static_cast<uint64_t>(*height) > manager.maxImagePixels()) {
        return fail(error, KivStorage2DictionaryErrorBadSize,
                    QStringLiteral("The picture's size is missing or beyond what this device can hold."));
    }
    const auto format = integerValue(dictionary, kFormat);
    if (!format || !isStorableFormat(*format)) {
        return fail(error, KivStorage2DictionaryErrorBadFormat, QStringLiteral("The picture's pixel format is unknown."));
    }
    const int64_t rowPixelsBytes = *width * KivPixelTools::bytesPerPixel(*format);
    const auto sourceBytesPerRow = integerValue(dictionary, kBytesPerRow);
    // Rows may be padded, but no further than fixBytesPerRow pads them: an RGBA8 picture 10 pixels
    // wide needs at least 40 bytes a row, and a length above the padded one is refused too.
    if (!sourceBytesPerRow || *sourceBytesPerRow < rowPixelsBytes || *sourceBytesPerRow > fixBytesPerRow(rowPixelsBytes)) {
        return fail(error, KivStorage2DictionaryErrorBadBytesPerRow,
                    QStringLiteral("The picture's row length does not match its width and format."));
    }
    const qsizetype expectedLength = static_cast<qsizetype>(*height * *sourceBytesPerRow);

    // Stays empty when the map has no data entry or a null one. That is no error: the picture then
    // comes out with its bytes zero.
    std::optional<QByteArray> rows;
    const auto dataValue = dictionary.constFind(kData);
    if (dataValue != dictionary.constEnd() && !dataValue->isNull()) {
        if (dataValue->typeId() != QMetaType::QString) {
            return fail(error, KivStorage2DictionaryErrorBadData, QStringLiteral("The picture's data is not text."));
        }
        const QString text = dataValue->toString();
        // Room for the decoded frame and the rows before both are made.
        manager.freeMemory(std::min<uint64_t>(uint64_t(text.size()) * 2, uint64_t(expectedLength) * 2));
        QByteArray decoded = dataFromBase64EncodedString(text);
        if (dictionary.value(kCompress).toBool()) {
            rows = decompressLZ4(decoded, expectedLength);
        } else {
            rows = std::move(decoded);
        }
        // The exact length keeps the row copy below within the decoded bytes: 2 rows of 40 bytes
        // must give 80, the padding of the last row included.
        if (!rows || rows->size() != expectedLength) {
            return fail(error, KivStorage2DictionaryErrorBadData,
                        QStringLiteral("The picture's data does not hold its pixel rows."));
        }
    }

    auto storage = initWithSize(CGSizeMake(double(*width), double(*height)), std::nullopt, *format);
    storage->allocRAM();
    uint8_t* destination = storage->data8_.get();
    const int32_t destinationBytesPerRow = storage->bytesPerRow_;
    if (!destination) return fail(error, KivStorage2DictionaryErrorBadSize, QStringLiteral("No memory for the picture."));
    // Cleared first because the copy may leave the end of each row unwritten, or not run at all.
    std::memset(destination, 0, storage->sizeInBytes());
    if (rows) {
        // Stored rows and the new buffer's rows may be padded differently, so the shorter length
        // is copied and each side steps by its own. With 40 bytes stored and 64 in the buffer, 40
        // are copied and 24 stay zero.
        const qsizetype copied = std::min<qsizetype>(*sourceBytesPerRow, destinationBytesPerRow);
        for (int64_t y = 0; y < *height; ++y) {
            std::memcpy(destination + y * destinationBytesPerRow, rows->constData() + y * *sourceBytesPerRow,
                        static_cast<size_t>(copied));
        }
    }
    storage->setName(dictionary.value(kName).toString());
    // colorAtLocation answers from plainColor_ before it looks at pixels, so a colour left here
    // would hide the loaded rows.
    storage->plainColor_.reset();
    // Only the flags are cleared, without setDirty and its call to the tiled buffer. The dirty
    // rectangles need no reset, as a clear flag makes the next marking replace them.
    storage->dirty_ = false;
    storage->mipmapDirty_ = false;
    storage->moveToVRAM();
    return storage;
}

void writeImageToDictionary(KivStorage2& image, QVariantMap& dictionary) {
    KivStorageManager& manager = KivStorageManager::sharedInstance();
    if (!manager.isSaving()) {
        dictionary.insert(kImage, image.dictionaryValue());
        return;
    }
    const QString key = image.md5ExtString();
    // The key is marked only after the picture is in the map, since from then on other items leave
    // the picture out.
    if (!manager.isStorageAlreadySaved(key)) {
        dictionary.insert(kImage, image.dictionaryValue());
        manager.markStorageSaved(key);
    }
    dictionary.insert(kImageMD5, key);
}

std::shared_ptr<KivStorage2> readImageFromDictionary(const QVariantMap& dictionary, Error* error) {
    KivStorageManager& manager = KivStorageManager::sharedInstance();
    const QString key = dictionary.value(kImageMD5).toString();
    const auto image = dictionary.constFind(kImage);
    // A picture in the map wins over its key: if it fails to load, its error is returned and the
    // key is not tried.
    if (image != dictionary.constEnd()) {
        if (image->typeId() != QMetaType::QVariantMap) {
            return fail(error, KivStorage2DictionaryErrorBadData, QStringLiteral("The picture is not a dictionary."));
        }
        auto storage = KivStorage2::initWithDictionary(image->toMap(), error);
        // Registering lets later items with only the key find the picture; without a key, or
        // outside loading, nothing is remembered.
        if (storage && manager.isLoading() && !key.isEmpty()) manager.addStorageToLoaded(storage, key);
        return storage;
    }
    if (!key.isEmpty()) {
        if (const auto loaded = manager.loadedStorage(key)) return KivStorage2::initWithStorage(*loaded);
    }
    return fail(error, KivStorage2DictionaryErrorBadData, QStringLiteral("The picture is missing."));
}
