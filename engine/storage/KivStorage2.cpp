// The pixel buffer: its creation and release, its bookkeeping with the
// storage manager, where its pixels live (RAM, texture or swap file) and the
// RAM blocks that hold them.
#include "engine/storage/KivStorage2.h"

#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivPixelBlockPool.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivPixelTools.h"
#include "engine/storage/KivStorage2Lock.h"
#include "engine/storage/KivStorageManager.h"
#include "platform/Dispatch.h"
#include "platform/GLES.h"
#include "platform/MainQueue.h"

#include <QDir>
#include <QFile>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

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
    // A buffer of one colour is that colour wherever it keeps pixels: a
    // swapped one (a tile of a new layer that nothing was drawn into) holds
    // them nowhere, and locked to be read it would be given a texture, filled
    // with the colour and read back into fresh memory, only to be copied; one
    // kept in RAM (a layer's tile an undo brought back, emptied) would be read
    // whole. Its copy lays the colour itself instead, writing the block only.
    std::vector<char> laysColour(sources.size(), 0);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        KivStorage2* const source = sources[i].get();
        if (!source) {
            copies.push_back(nullptr);
            continue;
        }
        const int64_t format = source->format();
        if ((source->isSwapped() || source->data8()) && source->plainColor() && !source->halfPacked() &&
            (format == KivPixelFormat::RGBA8 || format == KivPixelFormat::RGBAHalf)) {
            auto copy = storageShapedLike(*source);
            // Padding past the rows, which the colour does not cover, reads zero.
            if (int64_t(copy->width()) * copy->bytesPerPixel() == copy->bytesPerRow())
                copy->allocRAMForOverwrite();
            else
                copy->allocRAM();
            copies.push_back(std::move(copy));
            laysColour[i] = 1;
            continue;
        }
        locks.push_back(KivStorage2Lock::unlessLocked(*source, KivStorage2Lock::Access::Read));
        copies.push_back(ramStorageShapedLike(*source));
    }
    // The blocks are new: their pages are first touched, and so mapped, by the copy.
    dispatchApply(copies.size(), [&](std::size_t i) {
        if (!copies[i]) return;
        if (laysColour[i])
            (void)copies[i]->layPlainColorInRAM();
        else
            copies[i]->copyRowsFrom(*sources[i]);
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
    dropContentUnread();
    if (rowsUnpadded())
        allocRAMForOverwrite();
    else
        allocRAM();
    return data8_ != nullptr;
}

void KivStorage2::dropContentUnread() {
    // Nothing the buffer held is read: its texture and swap file go unread.
    cleanupContent();
    plainColor_.reset();
    if (swapfileExists_) {
        if (const QString path = swapPath(); !path.isEmpty()) QFile::remove(path);
        swapfileExists_ = false;
    }
    bytesPerRow_ = fixBytesPerRow(static_cast<int64_t>(width()) * bytesPerPixel_);
}

bool KivStorage2::keepInRAMWithPixels(PixelBlock& pixels, bool shows) {
    const uint64_t bytes = uint64_t(std::max(width(), 0)) * uint64_t(std::max(height(), 0)) * uint64_t(bytesPerPixel_);
    const int64_t rowBytes = static_cast<int64_t>(width()) * bytesPerPixel_;
    if (cleanedUp_ || halfPacked_ || !pixels || pixels.get_deleter().bytes != bytes || fixBytesPerRow(rowBytes) != rowBytes)
        return false;
    const bool inRAM = data8_ && framebuffer_ == kNoGLName && !swapped_;
    // Pixels locked in RAM out of a texture go back into it when unlocked.
    if (!inRAM && lockedCount_ > 0) return false;
    detachCGImage();
    if (!inRAM) {
        dropContentUnread();
        KivStorageManager::sharedInstance().freeMemory(bytes);
        lockedCount_ = 1;
    }
    bytesPerRow_ = int32_t(rowBytes);
    data8_ = std::move(pixels);
    plainColor_ = shows ? std::nullopt : std::optional<Color>(Color::clearColor());
    touch();
    setSwapped(false);
    return true;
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

// --- Pixel blocks --------------------------------------------------------------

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
