// The pixel buffer's texture side: the locks that bring its pixels into RAM
// and back, its GL objects, and the transfers between RAM and the texture.
#include "engine/storage/KivStorage2.h"

#include "engine/storage/KivDeviceServices.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivPixelTools.h"
#include "engine/storage/KivStorageManager.h"
#include "platform/GLES.h"

#include <algorithm>
#include <cstring>

// --- Locks ---------------------------------------------------------------------

void KivStorage2::lockInRAMToRead() {
    if (cleanedUp_) return;
    // The flags go in ahead of lockInRAM, because lockTextureInRAM goes by lockedToRead_ when it
    // decides whether to fetch the texture's pixels.
    lockedToRead_ = true;
    lockedToWrite_ = false;
    unswapIfNecessary();
    lockInRAM();
}

// The old pixels are not read back from the texture: unless the buffer already has a RAM block, it
// starts cleared, and what the caller leaves unwritten is stored as zero at the unlock.
void KivStorage2::lockInRAMToWrite() {
    if (cleanedUp_) return;
    lockedToRead_ = false;
    lockedToWrite_ = true;
    lockInRAM(false);
}

// The caller promises to write each pixel. The block may come uncleared, so a pixel left out could
// hold arbitrary bytes.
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
        // With no RAM block to upload, this gives the texture its size but undefined content,
        // which is enough because the write replaces it at the unlock.
        if (framebuffer_ == kNoGLName && !data8_) createTextureAndFramebuffer();
    }
    ++lockedCount_;
    lockTextureInRAM(overwrite);
    touch();
}

// Five one-byte pixels in a row padded to 8 bytes give false; five four-byte pixels fill their 20
// bytes and give true.
bool KivStorage2::rowsUnpadded() const { return static_cast<int64_t>(width()) * bytesPerPixel_ == bytesPerRow_; }

void KivStorage2::lockTextureInRAM(bool overwrite) {
    // A buffer already holding its pixels in RAM (nested lock, RAM form) keeps them.
    if (data8_) return;
    // Set before the block is chosen, since rowsUnpadded compares the pixel bytes with this value.
    bytesPerRow_ = fixBytesPerRow(static_cast<int64_t>(width()) * bytesPerPixel_);
    // A buffer without a framebuffer has nothing to read back, so even a read lock then starts
    // from a cleared block.
    const bool readBack = lockedToRead_ && framebuffer_ != kNoGLName;
    // Rows with no padding read back, or written whole, at once: not cleared first.
    data8_ = (readBack || overwrite) && rowsUnpadded() ? newBlockForOverwrite(sizeInBytes())
                                                       : newClearedBlock(sizeInBytes());
    // glReadPixels takes its pixels from the bound framebuffer, so the buffer's own one has to be
    // bound first.
    if (readBack) {
        bindOwnFramebuffer();
        readPixelsTo(data8_.get());
    }
}

void KivStorage2::unlock() {
    if (cleanedUp_ || lockedCount_ <= 0) return;
    // Done before the lock is released, while the written pixels are still in RAM: the release may
    // drop them.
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
        // A buffer that was plain red loses its plain colour even if the rectangle was filled with
        // the same red. A clear buffer keeps it when the rectangle holds no alpha.
        if (!wasClear || hasAnyAlphaIn(written)) plainColor_.reset();
    }
    releaseLock();
}

// Locks are counted: after two locks the first unlock takes the count from 2 to 1 and stops here,
// and the second reaches 0 and hands the pixels to the texture.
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
        // Nothing is left to store: createTexture has uploaded data8_, and the RAM content was
        // cleaned up after it.
        return;
    }
    // After a read lock the texture still has the same pixels, so the RAM block is dropped without
    // an upload.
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

// The order matters: the framebuffer is bound first, then the texture is bound and filled from
// data8_, then the two are joined while both are bound. The RAM content goes last because the
// upload reads it.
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
    // Bound with no size and no texture, as the texture is made in the next step.
    KivGPUContext::sharedContext()->bindFramebuffer(framebuffer_, CGSizeZero, kNoGLName);
}

void KivStorage2::createTexture() {
    if (cleanedUp_) return;
    GLuint name = 0;
    glGenTextures(1, &name);
    texture_ = name;
    // glTexImage2D works on the bound texture. If data8_ is null it reserves the storage and
    // leaves the content undefined.
    bindOwnTexture();
    // RAM rows are padded to 4 bytes, the GL unpack alignment.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(KivPixelTools::glInternalFormat(format_)), width(), height(), 0,
                 KivPixelTools::glFormat(format_), KivPixelTools::glType(format_), data8_.get());
}

// Relies on the bindings left by createFramebuffer and createTexture: the parameters go to the
// bound texture and the attachment to the bound framebuffer.
void KivStorage2::finalizeTextureCreating() {
    if (cleanedUp_) return;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLfloat>(GL_CLAMP_TO_EDGE));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLfloat>(GL_CLAMP_TO_EDGE));
    // The parameters above were set directly through GL, so the context is told not to rely on
    // what it remembers for this texture.
    KivGPUContext::sharedContext()->invalidateTextureParameters(texture_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    glCheckFramebufferStatus(GL_FRAMEBUFFER);
}

// The limit is 1500 times 1048576 bytes. An installedRAM of 0, its answer when the system gives no
// figures, also counts as below it.
bool KivStorage2::isReadPixelsWithPixelBufferProfitable() const {
    return KivDeviceServices::shared().is32bitDevice() && KivStorageManager::installedRAM() < 1572864000ull;
}

void KivStorage2::readPixelsTo(uint8_t* destination) const { readRowsTo(0, height(), destination); }

// The caller binds the framebuffer. The listed formats are read in their own layout; the others
// are read as RGBA bytes, the pair GLES accepts for ordinary colour buffers. The destination needs
// room for the count of rows including their padding.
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
    // Comparing with height() - count avoids an overflow in first + count: at a height of 100, 30
    // rows may start at row 70 at the latest. A swapped buffer is refused, not brought back.
    if (!destination || cleanedUp_ || swapped_ || first < 0 || count < 0 || first > height() - count) return false;
    const auto rowBytes = static_cast<std::size_t>(bytesPerRow());
    // RAM pixels come first, because during a write lock the texture does not have the new ones
    // yet.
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

// The source rows must be spaced like the buffer's own, padding included, since the RAM branch
// copies them as one run.
bool KivStorage2::replaceRowsWith(int32_t first, int32_t count, const uint8_t* source) {
    if (!source || cleanedUp_ || first < 0 || count < 0 || first > height() - count) return false;
    if (swapped_) loadToVRAMForWriting();
    if (data8_) {
        const auto rowBytes = static_cast<std::size_t>(bytesPerRow());
        std::memcpy(data8_.get() + rowBytes * static_cast<std::size_t>(first), source,
                    rowBytes * static_cast<std::size_t>(count));
    } else {
        KivGPUContext::useContext();
        // glTexSubImage2D can change only a texture that exists, so a buffer without one gets it
        // here.
        if (framebuffer_ == kNoGLName) createTextureAndFramebuffer();
        bindOwnTexture();
        storeRowsFrom(first, count, source);
    }
    // The new rows may hold anything, so the buffer can no longer be taken for one plain colour or
    // for half packed.
    plainColor_.reset();
    halfPacked_ = false;
    touch();
    return true;
}

// False means that nothing was written and the caller has to take another way. The source points
// at the first pixel of the rectangle, not of the buffer, and its rows may be spaced more widely
// than the rectangle needs.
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

// Writes into whichever texture is bound, so bindOwnTexture has to come first.
void KivStorage2::storeRowsFrom(int32_t first, int32_t count, const uint8_t* source) const {
    if (!source || cleanedUp_) return;
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, width(), count, KivPixelTools::glFormat(format_),
                    KivPixelTools::glType(format_), source);
}

void KivStorage2::fillTextureWithPlainColor() {
    // A buffer without a plain colour is filled as clear.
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
    // The alpha goes into all four values, so the one channel the texture keeps receives it,
    // whichever that is.
    if (componentsPerPixel_ == 1) {
        const auto a = static_cast<GLfloat>(color.alpha());
        glClearColor(a, a, a, a);
    } else {
        glClearColor(static_cast<GLfloat>(color.red()), static_cast<GLfloat>(color.green()),
                     static_cast<GLfloat>(color.blue()), static_cast<GLfloat>(color.alpha()));
    }
    glClear(GL_COLOR_BUFFER_BIT);
}
