#include "engine/storage/KivStorage2.h"

#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivUnimplementedMethodError.h"
#include "foundation/KivPointList.h"

#include "engine/storage/KivDeviceServices.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelBlockPool.h"
#include "engine/storage/KivPixelTools.h"
#include "engine/storage/KivStorage2Lock.h"
#include "engine/storage/KivStorageManager.h"
#include "platform/Dispatch.h"
#include "platform/GLES.h"
#include "platform/MainQueue.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>


namespace {

const QString kStorageErrorDomain = QStringLiteral("KivStorage2");
constexpr qint64 kSwapWriteFailed = 1;
constexpr qint64 kSwapReadFailed = 2;
constexpr qint64 kBadInput = 3;

// Halves away from zero.
double roundHalfAway(double value) { return std::round(value); }

int32_t pixelsOf(double side) {
    if (!(side > 0)) return 0;
    if (side >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(side);
}

Error storageError(qint64 code, const QString& description) {
    return Error::errorWithDomain(kStorageErrorDomain, code, description);
}


}  // namespace

// --- Creation ------------------------------------------------------------------

int32_t KivStorage2::fixBytesPerRow(int64_t value) {
    if (value <= 0) return 0;
    const int64_t fixed = (value + 3) / 4 * 4;
    return static_cast<int32_t>(std::min<int64_t>(fixed, std::numeric_limits<int32_t>::max() / 4 * 4));
}

CGRect KivStorage2::pixelsRectForLocation(CGPoint location) {
    return CGRectMake(location.x * 512, location.y * 512, 512, 512);
}

void KivStorage2::initFields(CGSize size, std::optional<Color> color, int64_t format) {
    mipmapScale_ = 1.0f;
    level_ = 1;
    framebuffer_ = texture_ = glBuffer_ = kNoGLName;
    size_ = size;
    plainColor_ = color ? *color : Color::clearColor();
    format_ = format;
    swapped_ = dirty_ = mipmapDirty_ = true;
    dirtyRect_ = mipmapDirtyRect_ = CGRectInfinite;
    rectInPixels_ = untrimmedRectInPixels_ = rectInDocumentSpace_ = CGRectNull;
    untrimmedRectInDocumentSpace_ = CGRectZero;
    textureCoords_ = CGRectMake(0, 0, 1, 1);
    bytesPerPixel_ = KivPixelTools::bytesPerPixel(format);
    componentsPerPixel_ = KivPixelTools::componentsPerPixel(format);
    bytesPerRow_ = fixBytesPerRow(static_cast<int64_t>(width()) * bytesPerPixel_);
}

void KivStorage2::registerWithManager() {
    touch();
    KivStorageManager::sharedInstance().registerStorage(shared_from_this());
}

std::shared_ptr<KivStorage2> KivStorage2::initWithSize(CGSize size, std::optional<Color> color, int64_t format) {
    std::shared_ptr<KivStorage2> storage(new KivStorage2());
    storage->initFields(size, std::move(color), format);
    storage->registerWithManager();
    return storage;
}

namespace {
// A new buffer shaped like `source`: its tile geometry, level, size, colour,
// format and packing, plain and swapped, registered.
std::shared_ptr<KivStorage2> storageShapedLike(KivStorage2& source) {
    auto storage = KivStorage2::initWithSize(source.size(), source.plainColor(), source.format());
    storage->setLocation(source.location());
    storage->setRectInPixels(source.rectInPixels());
    storage->setUntrimmedRectInPixels(source.untrimmedRectInPixels());
    storage->setTextureCoords(source.textureCoords());
    storage->setLevel(source.level());
    // Set the document rectangles after the level so that their pixel rectangles
    // are not recomputed from the wrong level; then put back the source's own.
    const CGRect rect = source.rectInDocumentSpace();
    const CGRect untrimmed = source.untrimmedRectInDocumentSpace();
    storage->setRectInDocumentSpace(rect);
    storage->setUntrimmedRectInDocumentSpace(untrimmed);
    storage->setRectInPixels(source.rectInPixels());
    storage->setUntrimmedRectInPixels(source.untrimmedRectInPixels());
    storage->setPlainColor(source.plainColor());
    storage->setHalfPacked(source.halfPacked());
    return storage;
}
}  // namespace

void KivStorage2::copyRowsFrom(const KivStorage2& source) {
    if (!data8_ || !source.data8_) return;
    const int32_t rows = std::min(height(), source.height());
    const int64_t rowBytes = std::min<int64_t>(static_cast<int64_t>(std::min(width(), source.width())) * bytesPerPixel_,
                                               std::min(bytesPerRow_, source.bytesPerRow_));
    for (int32_t y = 0; y < rows; ++y) {
        std::memcpy(data8_.get() + static_cast<int64_t>(y) * bytesPerRow_,
                    source.data8_.get() + static_cast<int64_t>(y) * source.bytesPerRow_, rowBytes);
    }
}

std::shared_ptr<KivStorage2> KivStorage2::initWithStorage(KivStorage2& source) {
    if (source.isSwapped() && source.plainColor()) {
        // A plain source: the copy fills its texture with the same colour.
        auto storage = storageShapedLike(source);
        storage->moveToVRAM();
        return storage;
    }
    auto storage = initWithRAMStorage(source);
    storage->moveToVRAM();
    return storage;
}

namespace {
// A buffer shaped like the source (which the caller holds locked to read) with
// a RAM block for its pixels, not yet copied.
std::shared_ptr<KivStorage2> ramStorageShapedLike(KivStorage2& source) {
    auto storage = storageShapedLike(source);
    // Rows that the source's rows cover byte for byte are not cleared first.
    const bool coversEveryByte = source.data8() && source.height() == storage->height() &&
                                 source.bytesPerRow() == storage->bytesPerRow() &&
                                 int64_t(storage->width()) * storage->bytesPerPixel() == storage->bytesPerRow();
    if (coversEveryByte)
        storage->allocRAMForOverwrite();
    else
        storage->allocRAM();
    return storage;
}
}  // namespace

std::shared_ptr<KivStorage2> KivStorage2::initWithRAMStorage(KivStorage2& source) {
    const auto lock = KivStorage2Lock::unlessLocked(source, KivStorage2Lock::Access::Read);
    auto storage = ramStorageShapedLike(source);
    storage->copyRowsFrom(source);
    return storage;
}

std::vector<std::shared_ptr<KivStorage2>> KivStorage2::initWithRAMStorages(
    const std::vector<std::shared_ptr<KivStorage2>>& sources) {
    std::vector<KivStorage2Lock> locks;
    locks.reserve(sources.size());
    std::vector<std::shared_ptr<KivStorage2>> copies;
    copies.reserve(sources.size());
    for (const auto& source : sources) {
        if (!source) {
            copies.push_back(nullptr);
            continue;
        }
        locks.push_back(KivStorage2Lock::unlessLocked(*source, KivStorage2Lock::Access::Read));
        copies.push_back(ramStorageShapedLike(*source));
    }
    // The blocks are new: their pages are first touched, and so mapped, by the copy.
    dispatchApply(copies.size(), [&](std::size_t i) {
        if (copies[i]) copies[i]->copyRowsFrom(*sources[i]);
    });
    return copies;
}

std::shared_ptr<KivStorage2> KivStorage2::initWithRawBytes(const uint8_t* bytes, int64_t srcFormat, CGSize size,
                                                           int32_t bytesPerRow, bool moveToVRam, bool force32RGBA,
                                                           bool forceOneComponent8, int32_t maxSize, Error* error) {
    const int64_t w = pixelsOf(size.width);
    const int64_t h = pixelsOf(size.height);
    const int32_t srcBytesPerPixel = KivPixelTools::bytesPerPixel(srcFormat);
    if (!bytes || w <= 0 || h <= 0 || maxSize < 1 || bytesPerRow < w * srcBytesPerPixel) {
        Error::fill(error, storageError(kBadInput, QStringLiteral("The picture's pixels are missing or do not fit "
                                                                  "its size.")));
        return nullptr;
    }
    int64_t dstFormat = srcFormat;
    if (force32RGBA) {
        dstFormat = KivPixelFormat::RGBA8;
    } else if (forceOneComponent8) {
        dstFormat = KivPixelFormat::OneComponent8;
    } else if (srcFormat >= KivPixelFormat::GrayAlpha8 && srcFormat <= KivPixelFormat::CMYKA8) {
        dstFormat = KivPixelFormat::RGBA8;
    }
    const bool sameFormat = dstFormat == srcFormat;
    const bool rgbToRGBA = dstFormat == KivPixelFormat::RGBA8 && srcFormat == KivPixelFormat::RGB8;

    int64_t newWidth = w;
    int64_t newHeight = h;
    double sx = 1.0;
    double sy = 1.0;
    const bool scaled = w >= maxSize || h >= maxSize;
    if (scaled) {
        const double ratio = static_cast<double>(w) / static_cast<double>(h);
        if (w > h) {
            newWidth = maxSize;
            newHeight = static_cast<int64_t>(roundHalfAway(maxSize / ratio));
        } else {
            newHeight = maxSize;
            newWidth = static_cast<int64_t>(roundHalfAway(ratio * maxSize));
        }
        // A very long, thin picture keeps at least one pixel across.
        newWidth = std::max<int64_t>(newWidth, 1);
        newHeight = std::max<int64_t>(newHeight, 1);
        sx = static_cast<double>(newWidth) / static_cast<double>(w);
        sy = static_cast<double>(newHeight) / static_cast<double>(h);
    }

    auto storage = initWithSize(CGSizeMake(static_cast<double>(newWidth), static_cast<double>(newHeight)),
                                Color::clearColor(), dstFormat);
    storage->allocRAM();
    const int32_t dstBytesPerPixel = storage->bytesPerPixel();
    for (int64_t i = 0; i < newHeight; ++i) {
        uint8_t* dstRow = storage->data8_.get() + i * storage->bytesPerRow_;
        const int64_t srcRowIndex = scaled ? std::min<int64_t>(static_cast<int64_t>(roundHalfAway(i / sy)), h - 1) : i;
        const uint8_t* srcRow = bytes + srcRowIndex * bytesPerRow;
        if (!scaled && sameFormat) {
            std::memcpy(dstRow, srcRow, newWidth * dstBytesPerPixel);
            continue;
        }
        if (!scaled && !rgbToRGBA) {
            KivPixelTools::convertRow(srcFormat, dstFormat, srcRow, dstRow, newWidth, 0.0f, 0.0f, 0.0f, force32RGBA);
            continue;
        }
        for (int64_t j = 0; j < newWidth; ++j) {
            const int64_t srcColumn =
                scaled ? std::min<int64_t>(static_cast<int64_t>(roundHalfAway(j / sx)), w - 1) : j;
            const uint8_t* src = srcRow + srcColumn * srcBytesPerPixel;
            uint8_t* dst = dstRow + j * dstBytesPerPixel;
            if (rgbToRGBA) {
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
                dst[3] = 255;
            } else if (sameFormat) {
                std::memcpy(dst, src, dstBytesPerPixel);
            } else {
                KivPixelTools::convertFrom(srcFormat, dstFormat, src, dst, 0.0f, 0.0f, 0.0f, force32RGBA);
            }
        }
    }
    if (moveToVRam) storage->moveToVRAM();
    storage->setPlainColor(std::nullopt);
    return storage;
}

std::shared_ptr<KivStorage2> KivStorage2::initWithOSImage(const QImage& image, Error* error) {
    if (image.isNull()) {
        Error::fill(error, storageError(kBadInput, QStringLiteral("The picture is empty.")));
        return nullptr;
    }
    const bool oneComponent = image.format() == QImage::Format_Grayscale8 ||
                              (image.format() == QImage::Format_Indexed8 && image.isGrayscale());
    std::shared_ptr<KivStorage2> storage(new KivStorage2());
    storage->initFields(CGSizeMake(image.width(), image.height()), Color::clearColor(), oneComponent ? 1 : 5);
    storage->registerWithManager();

    storage->cleanupContent();
    storage->allocRAM();
    auto& manager = KivStorageManager::sharedInstance();
    manager.freeMemory(static_cast<uint64_t>(storage->height()) * storage->bytesPerRow_);
    const QImage drawn = image.convertToFormat(oneComponent ? QImage::Format_Grayscale8
                                                            : QImage::Format_RGBA8888_Premultiplied);
    const int64_t rowBytes = static_cast<int64_t>(storage->width()) * storage->bytesPerPixel_;
    for (int32_t y = 0; y < storage->height(); ++y) {
        std::memcpy(storage->data8_.get() + static_cast<int64_t>(y) * storage->bytesPerRow_, drawn.constScanLine(y),
                    rowBytes);
    }
    storage->updatePlainColor();
    if (!oneComponent) storage->removePremultiplication();
    storage->moveToVRAM();
    return storage;
}

KivStorage2::~KivStorage2() {
    if (cleanedUp_) return;
    if (MainQueue::shared().isMainThread()) {
        cleanup();
        return;
    }
    // The last reference went on another thread before any clean-up: the GL objects
    // and the swap file are given back on the main thread, which owns them.
    const uint32_t framebuffer = framebuffer_, texture = texture_, glBuffer = glBuffer_;
    const QString swapFile = swapfileExists_ ? swapPath() : QString();
    MainQueue::shared().async([framebuffer, texture, glBuffer, swapFile] {
        deleteGLObjects(framebuffer, texture, glBuffer);
        if (!swapFile.isEmpty()) QFile::remove(swapFile);
    });
}

// --- Release -------------------------------------------------------------------

void KivStorage2::cleanup() {
    if (!MainQueue::shared().isMainThread()) {
        // The main thread owns the buffer: the clean-up runs there at a later turn,
        // and nothing of the buffer is read here.
        if (const auto self = weak_from_this().lock()) MainQueue::shared().async([self] { self->cleanup(); });
        return;
    }
    if (cleanedUp_) return;
    // Unregistering drops the registry's reference; keep the buffer alive until done.
    const auto keepAlive = weak_from_this().lock();
    cleanedUp_ = true;
    cleanupContent();
    if (swapfileExists_) {
        if (const QString path = swapPath(); !path.isEmpty()) QFile::remove(path);
        swapfileExists_ = false;
    }
    copyOperation_.reset();
    copyPackOperation_.reset();
    premultiplyOperation_.reset();
    if (record_.manager) record_.manager->unregisterStorage(*this);
}

void KivStorage2::cleanupContent() {
    detachCGImage();
    if (lockedCount_ > 0) --lockedCount_;
    cleanupRAMContent();
    cleanupVRAMContent();
}

void KivStorage2::cleanupRAMContent() {
    if (lockedCount_ > 0) --lockedCount_;
    data8_.reset();
}

void KivStorage2::cleanupVRAMContent() {
    deleteGLObjects(framebuffer_, texture_, glBuffer_);
    framebuffer_ = texture_ = glBuffer_ = kNoGLName;
}

void KivStorage2::deleteGLObjects(uint32_t framebuffer, uint32_t texture, uint32_t glBuffer) {
    if (framebuffer == kNoGLName && texture == kNoGLName && glBuffer == kNoGLName) return;
    KivGPUContext::useContext();
    const auto context = KivGPUContext::sharedContext();
    if (framebuffer != kNoGLName) {
        context->unbindFramebuffer();
        glDeleteFramebuffers(1, &framebuffer);
    }
    if (texture != kNoGLName) {
        context->unbindTexture();
        glDeleteTextures(1, &texture);
    }
    if (glBuffer != kNoGLName) {
        context->unbindBuffer();
        glDeleteBuffers(1, &glBuffer);
    }
}

// --- Manager bookkeeping -------------------------------------------------------

void KivStorage2::refreshWithManager() {
    if (record_.manager) record_.manager->storageDidChange(*this);
}

void KivStorage2::setSwapped(bool swapped) {
    if (swapped_ == swapped) return;
    swapped_ = swapped;
    refreshWithManager();
}

void KivStorage2::touch() {
    touchCounter_ = (record_.manager ? *record_.manager : KivStorageManager::sharedInstance()).nextTouchCounter();
    refreshWithManager();
}

void KivStorage2::setTouchCounter(int64_t value) {
    touchCounter_ = value;
    refreshWithManager();
}

void KivStorage2::announceUnswap() {
    KivStorageManager::sharedInstance().storageWillUnswap(*this);
    // The newest in the age index, so no room-making swaps it straight back out.
    touch();
    setSwapped(false);
}

// --- Moves ---------------------------------------------------------------------

void KivStorage2::allocRAM() {
    if (cleanedUp_) return;
    const uint64_t bytes = static_cast<uint64_t>(height()) * static_cast<uint64_t>(std::max(bytesPerRow_, 0));
    KivStorageManager::sharedInstance().freeMemory(bytes);
    data8_ = newClearedBlock(bytes);
    lockedCount_ = 1;
    touch();
    setSwapped(false);
}

void KivStorage2::allocRAMForOverwrite() {
    if (cleanedUp_) return;
    const uint64_t bytes = static_cast<uint64_t>(height()) * static_cast<uint64_t>(std::max(bytesPerRow_, 0));
    KivStorageManager::sharedInstance().freeMemory(bytes);
    data8_ = newBlockForOverwrite(bytes);
    lockedCount_ = 1;
    touch();
    setSwapped(false);
}

void KivStorage2::allocVRAM() {
    if (cleanedUp_) return;
    if (framebuffer_ == kNoGLName) {
        KivStorageManager::sharedInstance().freeMemory(static_cast<uint64_t>(height()) * bytesPerRow_);
        touch();
        setSwapped(false);
        createTextureAndFramebuffer();
    }
    touch();
    setSwapped(false);
}

void KivStorage2::moveToVRAM() {
    if (cleanedUp_) return;
    unswapIfNecessary();
    if (framebuffer_ == kNoGLName) {
        if (!data8_) KivStorageManager::sharedInstance().freeMemory(sizeInBytes());
        createTextureAndFramebuffer();
    }
    touch();
}

void KivStorage2::moveToRAM() {
    if (cleanedUp_) return;
    unswapIfNecessary();
    if (data8_) return;
    lockInRAMToRead();
    // The read copy already has the computed row length: keep it as the RAM block.
    PixelBlock pixels = std::move(data8_);
    lockedCount_ = 0;
    cleanupVRAMContent();
    bytesPerRow_ = fixBytesPerRow(static_cast<int64_t>(width()) * bytesPerPixel_);
    data8_ = std::move(pixels);
    lockedCount_ = 1;
    touch();
}

bool KivStorage2::keepInRAM() {
    if (cleanedUp_ || halfPacked_) return false;
    if (data8_ && framebuffer_ == kNoGLName && !swapped_) return true;
    // Pixels locked in RAM out of a texture go back into it when unlocked.
    if (lockedCount_ > 0) return false;
    if (!plainColor_) {
        moveToRAM();
        return data8_ && framebuffer_ == kNoGLName;
    }
    if (format_ != KivPixelFormat::RGBA8 && format_ != KivPixelFormat::RGBAHalf) return false;
    // The colour says what every pixel is: whatever the texture held is not read.
    cleanupVRAMContent();
    bytesPerRow_ = fixBytesPerRow(static_cast<int64_t>(width()) * bytesPerPixel_);
    // A colour of all zero bytes (clear) is the cleared block as it comes.
    const auto pixel = plainPixelBytes();
    if (std::all_of(pixel.begin(), pixel.end(), [](uint8_t b) { return b == 0; })) {
        allocRAM();
        return true;
    }
    allocRAMForOverwrite();
    return layPlainColorInRAM();
}

bool KivStorage2::keepInRAMForOverwrite() {
    if (cleanedUp_ || halfPacked_) return false;
    if (data8_ && framebuffer_ == kNoGLName && !swapped_) {
        plainColor_.reset();
        return true;
    }
    // Pixels locked in RAM out of a texture go back into it when unlocked.
    if (lockedCount_ > 0) return false;
    // Nothing the buffer held is read: its texture and swap file go unread.
    cleanupContent();
    plainColor_.reset();
    if (swapfileExists_) {
        if (const QString path = swapPath(); !path.isEmpty()) QFile::remove(path);
        swapfileExists_ = false;
    }
    bytesPerRow_ = fixBytesPerRow(static_cast<int64_t>(width()) * bytesPerPixel_);
    if (rowsUnpadded())
        allocRAMForOverwrite();
    else
        allocRAM();
    return data8_ != nullptr;
}

std::array<uint8_t, 8> KivStorage2::plainPixelBytes() const {
    std::array<uint8_t, 8> pixel{};
    if (!plainColor_) return pixel;
    const Color& colour = *plainColor_;
    const float value[4] = {float(colour.red()), float(colour.green()), float(colour.blue()), float(colour.alpha())};
    for (std::size_t c = 0; c < 4; ++c) {
        const float v = std::clamp(value[c], 0.0f, 1.0f);
        if (format_ == KivPixelFormat::RGBA8) {
            pixel[c] = static_cast<uint8_t>(std::lround(v * 255.0f));
        } else {
            const uint16_t half = KivPixelTools::floatToHalf(v);
            std::memcpy(pixel.data() + 2 * c, &half, 2);
        }
    }
    return pixel;
}

bool KivStorage2::layPlainColorInRAM() {
    if (!data8_ || !plainColor_ || (format_ != KivPixelFormat::RGBA8 && format_ != KivPixelFormat::RGBAHalf)) return false;
    const auto pixel = plainPixelBytes();
    const std::size_t bytes = static_cast<std::size_t>(bytesPerPixel_);
    uint8_t* const first = data8_.get();
    if (std::all_of(pixel.begin(), pixel.begin() + std::ptrdiff_t(bytes), [](uint8_t b) { return b == 0; })) {
        std::memset(first, 0, sizeInBytes());
    } else {
        for (int x = 0; x < width(); ++x) std::memcpy(first + std::size_t(x) * bytes, pixel.data(), bytes);
        for (int y = 1; y < height(); ++y)
            std::memcpy(first + std::size_t(y) * std::size_t(bytesPerRow_), first, std::size_t(width()) * bytes);
    }
    return true;
}

void KivStorage2::loadToVRAMForWriting() {
    if (cleanedUp_) return;
    if (swapped_) {
        announceUnswap();
        if (framebuffer_ == kNoGLName) createTextureAndFramebuffer();
    } else if (framebuffer_ == kNoGLName && data8_) {
        // A buffer kept in RAM (for CPU loops) is drawn into as a texture.
        moveToVRAM();
    }
    touch();
}

void KivStorage2::loadToVRAMForReadingAndWriting() {
    if (cleanedUp_) return;
    unswapIfNecessary();
    moveToVRAM();
    touch();
}

bool KivStorage2::unswapIfNecessary(Error* error) {
    if (cleanedUp_) return true;
    bool ok = true;
    if (swapped_) ok = unswap(error);
    touch();
    return ok;
}

bool KivStorage2::unswap(Error* error) {
    if (cleanedUp_) return true;
    announceUnswap();
    bool ok = true;
    if (!plainColor_ && swapfileExists_) {
        data8_ = newClearedBlock(sizeInBytes());
        ok = readSwapFile(error);
        if (!(swapEvenWhenRam_ && isLocked())) moveToVRAM();
    } else if (swapEvenWhenRam_ && isLocked()) {
        data8_ = newClearedBlock(sizeInBytes());
    } else {
        if (framebuffer_ == kNoGLName) createTextureAndFramebuffer();
        fillTextureWithPlainColor();
    }
    return ok;
}

bool KivStorage2::swap(Error* error) {
    if (cleanedUp_) return false;
    if (swapped_) return true;
    // One read of the pixels serves both the plain-colour test and the file.
    auto lock = KivStorage2Lock::unlessLocked(*this, KivStorage2Lock::Access::Read);
    updatePlainColor();
    if (!plainColor_) {
        if (!writeSwapFile(error)) return false;
        swapfileExists_ = true;
    }
    if (!lock.ownsLock()) {
        detachCGImage();
        data8_.reset();
    } else {
        lock.unlock();
        cleanupContent();
    }
    setSwapped(true);
    return true;
}

QString KivStorage2::swapPath() const {
    const QString directory = KivStorageManager::sharedInstance().temporaryDirectory();
    // Without a temporary directory there is no swap file (never one in the current directory).
    if (directory.isEmpty()) return {};
    return QDir(directory).filePath(QString::asprintf("swap%09lld", static_cast<long long>(identifier_)));
}

bool KivStorage2::writeSwapFile(Error* error) {
    const QString path = swapPath();
    if (!path.isEmpty()) QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    const qint64 bytes = static_cast<qint64>(sizeInBytes());
    bool ok = data8_ && !path.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (ok) ok = file.write(reinterpret_cast<const char*>(data8_.get()), bytes) == bytes;
    if (ok) ok = file.flush();
    file.close();
    if (ok) return true;
    // The pixels stay in memory; a file that was written before is no longer valid.
    QFile::remove(path);
    swapfileExists_ = false;
    const Error failure =
        storageError(kSwapWriteFailed, QStringLiteral("The pixels could not be written to the swap file %1: %2")
                                           .arg(path, file.errorString()));
    qWarning().noquote() << failure.localizedDescription();
    return Error::fill(error, failure);
}

bool KivStorage2::readSwapFile(Error* error) {
    const QString path = swapPath();
    QFile file(path);
    const qint64 bytes = static_cast<qint64>(sizeInBytes());
    bool ok = file.open(QIODevice::ReadOnly) && file.size() >= bytes;
    if (ok) ok = file.read(reinterpret_cast<char*>(data8_.get()), bytes) == bytes;
    if (ok) {
        swapError_ = Error();
        return true;
    }
    // The block stays as it was allocated, all zeros: the pixels are lost, and the
    // buffer shows transparency rather than whatever memory held.
    std::memset(data8_.get(), 0, static_cast<size_t>(bytes));
    swapError_ = storageError(kSwapReadFailed,
                              QStringLiteral("The pixels of the swap file %1 are missing or incomplete.").arg(path));
    qWarning().noquote() << swapError_.localizedDescription();
    return Error::fill(error, swapError_);
}

void KivStorage2::moveTextureAndFramebufferFromStorage(KivStorage2& other) {
    if (cleanedUp_ || &other == this) return;
    cleanupVRAMContent();
    framebuffer_ = other.framebuffer_;
    glBuffer_ = other.glBuffer_;
    texture_ = other.texture_;
    other.framebuffer_ = other.glBuffer_ = other.texture_ = kNoGLName;
}

bool KivStorage2::swappable() const {
    if (forUndo_) return true;
    if (preventSwapping_) return false;
    const auto owner = tiledBuffer_.lock();
    if (!owner) return true;
    return !(owner->dontSwapHighestMipmap() && owner->level() == 4);
}

// --- Locks ---------------------------------------------------------------------

void KivStorage2::lockInRAMToRead() {
    if (cleanedUp_) return;
    lockedToRead_ = true;
    lockedToWrite_ = false;
    unswapIfNecessary();
    lockInRAM();
}

void KivStorage2::lockInRAMToWrite() {
    if (cleanedUp_) return;
    lockedToRead_ = false;
    lockedToWrite_ = true;
    lockInRAM(false);
}

void KivStorage2::lockInRAMToOverwrite() {
    if (cleanedUp_) return;
    lockedToRead_ = false;
    lockedToWrite_ = true;
    lockInRAM(true);
}

void KivStorage2::lockInRAMToReadAndWrite() {
    if (cleanedUp_) return;
    lockedToRead_ = true;
    lockedToWrite_ = true;
    unswapIfNecessary();
    lockInRAM();
}

void KivStorage2::lockInRAM(bool overwrite) {
    // Still swapped only for a write (reads bring the pixels back first): the
    // buffer comes back with a texture to write them into, unread.
    if (swapped_) {
        announceUnswap();
        if (framebuffer_ == kNoGLName && !data8_) createTextureAndFramebuffer();
    }
    ++lockedCount_;
    lockTextureInRAM(overwrite);
    touch();
}

bool KivStorage2::rowsUnpadded() const { return static_cast<int64_t>(width()) * bytesPerPixel_ == bytesPerRow_; }

void KivStorage2::lockTextureInRAM(bool overwrite) {
    // A buffer already holding its pixels in RAM (nested lock, RAM form) keeps them.
    if (data8_) return;
    bytesPerRow_ = fixBytesPerRow(static_cast<int64_t>(width()) * bytesPerPixel_);
    const bool readBack = lockedToRead_ && framebuffer_ != kNoGLName;
    // Rows with no padding read back, or written whole, at once: not cleared first.
    data8_ = (readBack || overwrite) && rowsUnpadded() ? newBlockForOverwrite(sizeInBytes())
                                                       : newClearedBlock(sizeInBytes());
    if (readBack) {
        bindOwnFramebuffer();
        readPixelsTo(data8_.get());
    }
}

void KivStorage2::unlock() {
    if (cleanedUp_ || lockedCount_ <= 0) return;
    if (lockedToWrite_) {
        setDirty(true);
        updatePlainColor();
    }
    releaseLock();
}

void KivStorage2::unlockAfterWriting(CGRect written) {
    if (cleanedUp_ || lockedCount_ <= 0) return;
    if (lockedToWrite_) {
        setDirty(true);
        // Only a buffer clear before can be clear after, and then only if the
        // rectangle is: any other is not plain.
        const bool wasClear = plainColor_ && plainColor_->alpha() == 0.0 && data8_;
        if (!wasClear || hasAnyAlphaIn(written)) plainColor_.reset();
    }
    releaseLock();
}

void KivStorage2::releaseLock() {
    --lockedCount_;
    touch();
    if (lockedCount_ >= 1) return;
    unlockTextureFromRAM();
}

void KivStorage2::unlockTextureFromRAM() {
    if (!data8_) return;
    if (framebuffer_ == kNoGLName) {
        // A RAM buffer has no texture to write back into: it becomes one, so its
        // pixels are kept.
        createTextureAndFramebuffer();
        return;
    }
    if (lockedToWrite_) {
        bindOwnTexture();
        storePixelsFrom(data8_.get());
    }
    cleanupRAMContent();
}

// --- GL objects and transfer ---------------------------------------------------

void KivStorage2::bindOwnFramebuffer() const {
    KivGPUContext::sharedContext()->bindFramebuffer(framebuffer_, size_, texture_);
}

void KivStorage2::bindOwnTexture() const {
    KivGPUContext::sharedContext()->bindTexture(texture_, GL_TEXTURE0, GL_NEAREST, GL_CLAMP_TO_EDGE);
}

void KivStorage2::createTextureAndFramebuffer() {
    if (cleanedUp_) return;
    KivGPUContext::useContext();
    createFramebuffer();
    createTexture();
    finalizeTextureCreating();
    cleanupRAMContent();
}

void KivStorage2::createFramebuffer() {
    if (cleanedUp_) return;
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    framebuffer_ = name;
    KivGPUContext::sharedContext()->bindFramebuffer(framebuffer_, CGSizeZero, kNoGLName);
}

void KivStorage2::createTexture() {
    if (cleanedUp_) return;
    GLuint name = 0;
    glGenTextures(1, &name);
    texture_ = name;
    bindOwnTexture();
    // RAM rows are padded to 4 bytes, the GL unpack alignment.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(KivPixelTools::glInternalFormat(format_)), width(), height(), 0,
                 KivPixelTools::glFormat(format_), KivPixelTools::glType(format_), data8_.get());
}

void KivStorage2::finalizeTextureCreating() {
    if (cleanedUp_) return;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLfloat>(GL_CLAMP_TO_EDGE));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLfloat>(GL_CLAMP_TO_EDGE));
    KivGPUContext::sharedContext()->invalidateTextureParameters(texture_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    glCheckFramebufferStatus(GL_FRAMEBUFFER);
}

bool KivStorage2::isReadPixelsWithPixelBufferProfitable() const {
    return KivDeviceServices::shared().is32bitDevice() && KivStorageManager::installedRAM() < 1572864000ull;
}

void KivStorage2::readPixelsTo(uint8_t* destination) const { readRowsTo(0, height(), destination); }

void KivStorage2::readRowsTo(int32_t first, int32_t count, uint8_t* destination) const {
    if (!destination || cleanedUp_) return;
    switch (format_) {
        case KivPixelFormat::OneComponent8:
        case KivPixelFormat::OneComponentHalf:
        case KivPixelFormat::OneComponent16:
        case KivPixelFormat::RGBAHalf:
        case KivPixelFormat::RGBA16:
            glReadPixels(0, first, width(), count, KivPixelTools::glFormat(format_), KivPixelTools::glReadType(format_),
                         destination);
            break;
        default:
            glReadPixels(0, first, width(), count, GL_RGBA, GL_UNSIGNED_BYTE, destination);
            break;
    }
}

bool KivStorage2::copyRowsTo(int32_t first, int32_t count, uint8_t* destination) {
    if (!destination || cleanedUp_ || swapped_ || first < 0 || count < 0 || first > height() - count) return false;
    const auto rowBytes = static_cast<std::size_t>(bytesPerRow());
    if (data8_) {
        std::memcpy(destination, data8_.get() + rowBytes * static_cast<std::size_t>(first),
                    rowBytes * static_cast<std::size_t>(count));
        return true;
    }
    if (framebuffer_ == kNoGLName) return false;
    KivGPUContext::useContext();
    bindOwnFramebuffer();
    readRowsTo(first, count, destination);
    return true;
}

bool KivStorage2::replaceRowsWith(int32_t first, int32_t count, const uint8_t* source) {
    if (!source || cleanedUp_ || first < 0 || count < 0 || first > height() - count) return false;
    if (swapped_) loadToVRAMForWriting();
    if (data8_) {
        const auto rowBytes = static_cast<std::size_t>(bytesPerRow());
        std::memcpy(data8_.get() + rowBytes * static_cast<std::size_t>(first), source,
                    rowBytes * static_cast<std::size_t>(count));
    } else {
        KivGPUContext::useContext();
        if (framebuffer_ == kNoGLName) createTextureAndFramebuffer();
        bindOwnTexture();
        storeRowsFrom(first, count, source);
    }
    plainColor_.reset();
    halfPacked_ = false;
    touch();
    return true;
}

bool KivStorage2::replaceRectWith(CGRect rect, const uint8_t* source, std::size_t sourceBytesPerRow) {
    if (!source || cleanedUp_ || swapped_ || plainColor_ || halfPacked_ || bytesPerPixel_ < 4) return false;
    const int left = static_cast<int>(rect.origin.x), top = static_cast<int>(rect.origin.y);
    const int columns = static_cast<int>(rect.size.width), rows = static_cast<int>(rect.size.height);
    if (left < 0 || top < 0 || columns < 1 || rows < 1 || left > width() - columns || top > height() - rows)
        return false;
    const std::size_t rowBytes = static_cast<std::size_t>(columns) * static_cast<std::size_t>(bytesPerPixel_);
    if (data8_) {
        for (int y = 0; y < rows; ++y)
            std::memcpy(data8_.get() + static_cast<std::size_t>(top + y) * static_cast<std::size_t>(bytesPerRow_) +
                            static_cast<std::size_t>(left) * static_cast<std::size_t>(bytesPerPixel_),
                        source + static_cast<std::size_t>(y) * sourceBytesPerRow, rowBytes);
    } else {
        if (framebuffer_ == kNoGLName) return false;
        // Rows of four-byte multiples meet the default unpack alignment packed tightly.
        std::vector<uint8_t> packed(rowBytes * static_cast<std::size_t>(rows));
        for (int y = 0; y < rows; ++y)
            std::memcpy(packed.data() + static_cast<std::size_t>(y) * rowBytes,
                        source + static_cast<std::size_t>(y) * sourceBytesPerRow, rowBytes);
        KivGPUContext::useContext();
        bindOwnTexture();
        glTexSubImage2D(GL_TEXTURE_2D, 0, left, top, columns, rows, KivPixelTools::glFormat(format_),
                        KivPixelTools::glType(format_), packed.data());
    }
    touch();
    return true;
}

void KivStorage2::storePixelsFrom(const uint8_t* source) const { storeRowsFrom(0, height(), source); }

void KivStorage2::storeRowsFrom(int32_t first, int32_t count, const uint8_t* source) const {
    if (!source || cleanedUp_) return;
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, width(), count, KivPixelTools::glFormat(format_),
                    KivPixelTools::glType(format_), source);
}

void KivStorage2::fillTextureWithPlainColor() {
    const Color color = plainColor_.value_or(Color::clearColor());
    if (halfPacked_) {
        if (const auto& packedFill = KivStorageManager::sharedInstance().packedFill()) {
            packedFill(*this, color);
            return;
        }
        // Without the packing fill the colour goes in plainly, and the buffer says so.
        halfPacked_ = false;
    }
    clearTextureToColor(color);
}

void KivStorage2::clearTextureToColor(const Color& color) {
    bindOwnFramebuffer();
    if (componentsPerPixel_ == 1) {
        const auto a = static_cast<GLfloat>(color.alpha());
        glClearColor(a, a, a, a);
    } else {
        glClearColor(static_cast<GLfloat>(color.red()), static_cast<GLfloat>(color.green()),
                     static_cast<GLfloat>(color.blue()), static_cast<GLfloat>(color.alpha()));
    }
    glClear(GL_COLOR_BUFFER_BIT);
}

// --- Geometry ------------------------------------------------------------------

void KivStorage2::setTiledBuffer(std::weak_ptr<KivStorageOwner> owner) {
    // The buffer left may still hold the tile, but hears of its cleaning no more.
    if (const auto left = tiledBuffer_.lock(); left && left != owner.lock()) left->tileDirtWasCleaned(true);
    tiledBuffer_ = std::move(owner);
    tileDataStale_.store(!tiledBuffer_.expired(), std::memory_order_relaxed);
}

void KivStorage2::updateTileDataIfStale() const {
    if (!tileDataStale_.load(std::memory_order_relaxed)) return;
    const auto owner = tiledBuffer_.lock();
    // An owner gone never comes back: the geometry stays what it was given.
    if (!owner || owner->updateTileDataIfNecessary()) tileDataStale_.store(false, std::memory_order_relaxed);
}

CGRect KivStorage2::rectInDocumentSpace() const {
    updateTileDataIfStale();
    return rectInDocumentSpace_;
}

void KivStorage2::setRectInDocumentSpace(CGRect rect) {
    rectInDocumentSpace_ = rect;
    rectInPixels_ = KivMipmapBuffer::rectInPixelsForRect(rect, level_);
}

CGRect KivStorage2::untrimmedRectInDocumentSpace() const {
    updateTileDataIfStale();
    return untrimmedRectInDocumentSpace_;
}

void KivStorage2::setUntrimmedRectInDocumentSpace(CGRect rect) {
    untrimmedRectInDocumentSpace_ = rect;
    untrimmedRectInPixels_ = KivMipmapBuffer::rectInPixelsForRect(rect, level_);
}

CGRect KivStorage2::textureCoords() const {
    updateTileDataIfStale();
    return textureCoords_;
}

bool KivStorage2::isFullyVisible() const { return textureCoords() == CGRectMake(0, 0, 1, 1); }

CGRect KivStorage2::drawnPixels() const {
    const CGRect whole = CGRectMake(0, 0, width(), height());
    if (!trimsDrawsToContent()) return whole;
    // The first pixel whose centre lies at or past the coordinate.
    const auto edge = [](double unit, int side) { return std::ceil(unit * side - 0.5); };
    const CGRect coords = textureCoords();
    const double x0 = edge(CGRectGetMinX(coords), width()), x1 = edge(CGRectGetMaxX(coords), width());
    const double y0 = edge(CGRectGetMinY(coords), height()), y1 = edge(CGRectGetMaxY(coords), height());
    const CGRect drawn = CGRectIntersection(CGRectMake(x0, y0, x1 - x0, y1 - y0), whole);
    return CGRectIsNull(drawn) ? CGRectMake(0, 0, 0, 0) : drawn;
}

bool KivStorage2::isVisible() const {
    const CGRect coords = textureCoords();
    return coords.size.width > 0 && coords.size.height > 0;
}

void KivStorage2::setDirty(bool value) {
    dirty_ = value;
    dirtyRect_ = value ? CGRectInfinite : CGRectNull;
    if (value)
        setMipmapDirty(true);
    else if (const auto owner = tiledBuffer_.lock())
        owner->tileDirtWasCleaned(false);
}

void KivStorage2::setMipmapDirty(bool value) {
    mipmapDirty_ = value;
    mipmapDirtyRect_ = value ? CGRectInfinite : CGRectNull;
    if (value) return;
    if (const auto owner = tiledBuffer_.lock()) owner->tileDirtWasCleaned(true);
}

namespace {
// A marked region with the rectangle joined: the rectangle alone where nothing
// was marked; infinite (all of the tile) stays infinite.
CGRect joinedDirt(CGRect marked, bool wasMarked, CGRect rect) {
    if (!wasMarked) return rect;
    if (CGRectIsInfinite(marked)) return marked;
    return CGRectIsInfinite(rect) ? rect : CGRectUnion(marked, rect);
}
}  // namespace

void KivStorage2::dirtenRectInDocumentSpace(CGRect rect) {
    if (CGRectIsNull(rect)) return;
    dirtyRect_ = joinedDirt(dirtyRect_, dirty_, rect);
    dirty_ = true;
    mipmapDirtenRectInDocumentSpace(rect);
}

void KivStorage2::mipmapDirtenRectInDocumentSpace(CGRect rect) {
    if (CGRectIsNull(rect)) return;
    mipmapDirtyRect_ = joinedDirt(mipmapDirtyRect_, mipmapDirty_, rect);
    mipmapDirty_ = true;
}

// --- State ---------------------------------------------------------------------

uint64_t KivStorage2::sizeInBytes() const {
    const int64_t row =
        bytesPerRow_ > 0 ? bytesPerRow_ : fixBytesPerRow(static_cast<int64_t>(width()) * bytesPerPixel_);
    return static_cast<uint64_t>(row) * static_cast<uint64_t>(height());
}

bool KivStorage2::isEmpty() const { return plainColor_ && plainColor_->alpha() == 0.0; }

std::optional<Color> KivStorage2::colorAtLocation(CGPoint point) {
    if (plainColor_) return plainColor_;
    if (cleanedUp_) return std::nullopt;
    unswapIfNecessary();
    const double fx = std::floor(point.x);
    const double fy = std::floor(point.y);
    if (!(fx >= 0 && fy >= 0 && fx < width() && fy < height())) return std::nullopt;
    const auto x = static_cast<int32_t>(fx);
    const auto y = static_cast<int32_t>(fy);
    uint8_t bytes[8] = {};
    if (data8_) {
        std::memcpy(bytes, data8_.get() + static_cast<int64_t>(bytesPerPixel_) * x + static_cast<int64_t>(bytesPerRow_) * y,
                    static_cast<size_t>(std::min(bytesPerPixel_, 8)));
    } else if (framebuffer_ != kNoGLName) {
        bindOwnFramebuffer();
        glReadPixels(x, y, 1, 1, KivPixelTools::glFormat(format_), KivPixelTools::glReadType(format_), bytes);
    }
    if (componentsPerPixel_ != 1) {
        return Color::colorWithRed(bytes[0] / 255.0, bytes[1] / 255.0, bytes[2] / 255.0, bytes[3] / 255.0);
    }
    return Color::colorWithWhite(0.0, bytes[0] / 255.0);
}

QString KivStorage2::description() const {
    QString text = QString::asprintf("Storage %lld", static_cast<long long>(identifier_));
    text += QStringLiteral(" name: '%1'").arg(name_);
    text += QString::asprintf(" loc: %.0f,%.0f", location_.x, location_.y);
    if (plainColor_) text += QStringLiteral(" PLAIN ");
    if (swapped_) return text + QStringLiteral(" pix: SWAPPED");
    QString pixel;
    if (data8_) {
        const int componentBytes = KivPixelTools::bytesPerComponent(format_);
        QStringList components;
        for (int c = 0; c < componentsPerPixel_; ++c) {
            if (componentBytes == 1) {
                components << QString::asprintf("%03d", data8_[c]);
            } else {
                uint16_t value;
                std::memcpy(&value, data8_.get() + c * componentBytes, 2);
                components << QString::asprintf("%05d", value);
            }
        }
        pixel = QStringLiteral("C[") + components.join(QLatin1Char(',')) + QStringLiteral("]");
    } else {
        pixel = QString::asprintf("G[] empty=%d ", isEmpty() ? 1 : 0);
    }
    return text + (isLocked() ? QStringLiteral(" pix: LOCKED ") : QStringLiteral(" pix: ")) + pixel;
}

// --- Content of the RAM pixels ----------------------------------------------------

void KivStorage2::duplicateColumnWithContentX(int32_t x, int32_t dupOriginX, int32_t dupWidth) {
    if (!data8_) throw KivUnimplementedMethodError(QStringLiteral("duplicateColumnWithContentX: without RAM pixels"));
    if (x < 0 || x >= width()) return;
    const int32_t first = std::max(dupOriginX, 0);
    const int32_t last = std::min(dupOriginX + dupWidth, width());
    for (int32_t y = 0; y < height(); ++y) {
        uint8_t* row = data8_.get() + static_cast<int64_t>(y) * bytesPerRow_;
        for (int32_t j = first; j < last; ++j)
            std::memmove(row + static_cast<int64_t>(j) * bytesPerPixel_, row + static_cast<int64_t>(x) * bytesPerPixel_,
                         static_cast<size_t>(bytesPerPixel_));
    }
}

void KivStorage2::duplicateRowWithContentY(int32_t y, int32_t dupOriginY, int32_t dupHeight) {
    if (!data8_) throw KivUnimplementedMethodError(QStringLiteral("duplicateRowWithContentY: without RAM pixels"));
    if (y < 0 || y >= height()) return;
    const int32_t first = std::max(dupOriginY, 0);
    const int32_t last = std::min(dupOriginY + dupHeight, height());
    const size_t rowBytes = static_cast<size_t>(width()) * static_cast<size_t>(bytesPerPixel_);
    for (int32_t i = first; i < last; ++i)
        if (i != y)
            std::memcpy(data8_.get() + static_cast<int64_t>(i) * bytesPerRow_, data8_.get() + static_cast<int64_t>(y) * bytesPerRow_,
                        rowBytes);
}

bool KivStorage2::trim() { return trimWithMinAlpha(0.0f); }

bool KivStorage2::trimWithMinAlpha(float minAlpha) {
    const CGRect bounds = contentBoundsWithMinAlpha(minAlpha);
    if (CGRectIsNull(bounds)) return false;
    cropToRect(bounds);
    return true;
}

void KivStorage2::PixelBlockDeleter::operator()(uint8_t* block) const noexcept {
    if (!block) return;
    if (bytes == 0) {
        std::free(block);
        return;
    }
    try {
        KivPixelBlockPool::shared().give(block, bytes);
    } catch (...) {
        // No room to keep it: it goes back to where it came from.
        KivPixelBlockPool::shared().release(block, bytes);
    }
}

KivStorage2::PixelBlock KivStorage2::newClearedBlock(uint64_t bytes) {
    bytes = std::max<uint64_t>(bytes, 1);
    if (uint8_t* const kept = KivPixelBlockPool::shared().take(bytes)) {
        // A block given back holds its last owner's pixels: cleared here, in
        // the caches of the thread about to write it.
        std::memset(kept, 0, bytes);
        return PixelBlock(kept, PixelBlockDeleter{bytes});
    }
    // Fresh memory reads zero; the kernel clears each page as it is first touched.
    PixelBlock block(KivPixelBlockPool::shared().allocate(bytes, true), PixelBlockDeleter{bytes});
    if (!block) throw std::bad_alloc();
    return block;
}

KivStorage2::PixelBlock KivStorage2::newBlockForOverwrite(uint64_t bytes) {
    bytes = std::max<uint64_t>(bytes, 1);
    if (uint8_t* const kept = KivPixelBlockPool::shared().take(bytes)) return PixelBlock(kept, PixelBlockDeleter{bytes});
    PixelBlock block(KivPixelBlockPool::shared().allocate(bytes, false), PixelBlockDeleter{bytes});
    if (!block) throw std::bad_alloc();
    return block;
}

KivStorage2::PixelBlock KivStorage2::newPixelBlock(uint64_t bytes) {
    KivStorageManager::sharedInstance().freeMemory(bytes);
    return newClearedBlock(bytes);
}

void KivStorage2::cropToRect(CGRect rect) {
    if (cleanedUp_) return;
    rect = CGRectStandardize(rect);
    if (CGRectIsNull(rect) || rect.size.width == 0 || rect.size.height == 0) return;
    auto lock = KivStorage2Lock::unlessLocked(*this, KivStorage2Lock::Access::Read);
    const int64_t x0 = static_cast<int64_t>(CGRectGetMinX(rect));
    const int64_t y0 = static_cast<int64_t>(CGRectGetMinY(rect));
    const int64_t x1 = static_cast<int64_t>(CGRectGetMaxX(rect));
    const int64_t y1 = static_cast<int64_t>(CGRectGetMaxY(rect));
    const int64_t w = std::max<int64_t>(x1 - x0, 1);
    const int64_t h = std::max<int64_t>(y1 - y0, 1);
    const int32_t rowLength = fixBytesPerRow(w * bytesPerPixel_);
    PixelBlock block = newPixelBlock(static_cast<uint64_t>(h) * static_cast<uint64_t>(rowLength));
    // The new block starts zeroed: only the part inside the old buffer is copied.
    const int64_t copyX0 = std::clamp<int64_t>(x0, 0, width());
    const int64_t copyX1 = std::clamp<int64_t>(x0 + w, 0, width());
    for (int64_t j = 0; j < h && data8_; ++j) {
        const int64_t sy = y0 + j;
        if (sy < 0 || sy >= height() || copyX1 <= copyX0) continue;
        std::memcpy(block.get() + j * rowLength + (copyX0 - x0) * bytesPerPixel_,
                    data8_.get() + sy * bytesPerRow_ + copyX0 * bytesPerPixel_,
                    static_cast<size_t>((copyX1 - copyX0) * bytesPerPixel_));
    }
    lock.unlock();
    updateSizeWithSize(CGSizeMake(static_cast<double>(w), static_cast<double>(h)), rowLength, std::move(block));
}

void KivStorage2::addBorder(int32_t border) {
    if (cleanedUp_ || border < 0) return;
    auto lock = KivStorage2Lock::unlessLocked(*this, KivStorage2Lock::Access::Read);
    const int64_t w = width() + 2 * static_cast<int64_t>(border);
    const int64_t h = height() + 2 * static_cast<int64_t>(border);
    const int32_t rowLength = fixBytesPerRow(w * bytesPerPixel_);
    PixelBlock block = newPixelBlock(static_cast<uint64_t>(h) * static_cast<uint64_t>(rowLength));
    for (int32_t y = 0; y < height() && data8_; ++y)
        std::memcpy(block.get() + (y + static_cast<int64_t>(border)) * rowLength + static_cast<int64_t>(border) * bytesPerPixel_,
                    data8_.get() + static_cast<int64_t>(y) * bytesPerRow_,
                    static_cast<size_t>(width()) * static_cast<size_t>(bytesPerPixel_));
    lock.unlock();
    updateSizeWithSize(CGSizeMake(static_cast<double>(w), static_cast<double>(h)), rowLength, std::move(block));
}

void KivStorage2::updateSizeWithSize(CGSize size, int32_t bytesPerRow, PixelBlock data8) {
    if (cleanedUp_) return;
    const bool wasLocked = isLocked();
    cleanupContent();
    bytesPerRow_ = bytesPerRow;
    size_ = size;
    data8_ = std::move(data8);
    lockedCount_ = 1;
    setSwapped(false);
    updatePlainColor();
    refreshWithManager();
    if (!wasLocked) moveToVRAM();
}

std::vector<Color> KivStorage2::colorsArray() {
    std::vector<Color> colors;
    const auto lock = KivStorage2Lock::unlessLocked(*this, KivStorage2Lock::Access::Read);
    if (data8_) {
        colors.reserve(static_cast<size_t>(width()) * static_cast<size_t>(std::max(height(), 0)));
        for (int32_t y = 0; y < height(); ++y) {
            for (int32_t x = 0; x < width(); ++x) {
                const KivPixelRGBA8 p = sampleWithInterpolation(1, x, y);
                colors.push_back(Color::colorWithRed(p.r / 255.0, p.g / 255.0, p.b / 255.0, p.a / 255.0));
            }
        }
    }
    return colors;
}

void KivStorage2::sampleWithInterpolation(int64_t, double x, double y, KivPixelRGBA8* pixel) {
    if (!pixel) return;
    const double rx = std::round(x), ry = std::round(y);
    if (!data8_ || rx < 0 || ry < 0 || rx >= width() || ry >= height()) {
        *pixel = KivPixelRGBA8{};
        return;
    }
    const uint8_t* p = data8_.get() + static_cast<int64_t>(ry) * bytesPerRow_ + static_cast<int64_t>(rx) * bytesPerPixel_;
    if (componentsPerPixel_ == 4)
        *pixel = KivPixelRGBA8{p[0], p[1], p[2], p[3]};
    else
        pixel->a = p[0];
}

KivPixelRGBA8 KivStorage2::sampleWithInterpolation(int64_t interpolation, double x, double y) {
    KivPixelRGBA8 pixel;
    sampleWithInterpolation(interpolation, x, y, &pixel);
    return pixel;
}

void KivStorage2::storePixel(KivPixelRGBA8 pixel, int32_t x, int32_t y) {
    if (!data8_ || x < 0 || y < 0 || x >= width() || y >= height()) return;
    uint8_t* p = data8_.get() + static_cast<int64_t>(y) * bytesPerRow_ + static_cast<int64_t>(x) * bytesPerPixel_;
    if (componentsPerPixel_ == 4) {
        if (pixel.a == 0) {
            std::memset(p, 0, static_cast<size_t>(bytesPerPixel_));
        } else {
            p[0] = pixel.r;
            p[1] = pixel.g;
            p[2] = pixel.b;
            p[3] = pixel.a;
        }
    } else {
        p[0] = pixel.a;
    }
}

void KivStorage2::updatePointsTransformedIfNecessary(CGAffineTransform transform) {
    if (transform == pointsCanvasTransform_) return;
    pointsTransformed_ = KivPointsApplyAffineTransform(KivPointsFromRect(rectInDocumentSpace()), transform);
    pointsCanvasTransform_ = transform;
}
