/*
 * Reads and writes single pixels of a storage's buffer through a cached pointer and cached layout.
 * Setup has to succeed before pixels are accessed, because bounds tests, addresses and format
 * choices all rest on the values it copies. RGBA-byte reads and writes convert to and from the
 * stored format, while the alpha, coordinate and float accessors move raw bytes. Edge modes affect
 * only the RGBA-byte read; the other accessors shown here return a fixed value or drop the write
 * when the position is outside.
 */
#include "engine/storage/KivSampler.h"

#include "engine/storage/KivHalfPacking.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivPixelTools.h"
#include "engine/storage/KivStorage2.h"

#include <cstring>

// Without data it returns false and leaves the fields of an earlier setup as they were. Success
// resets the edge mode to transparent, so a caller wanting another mode sets it afterwards.
bool KivSampler::setUpWithStorage(KivStorage2& storage) {
    if (!storage.data8()) return false;
    width_ = storage.width();
    height_ = storage.height();
    format_ = storage.format();
    bytesPerPixel_ = KivPixelTools::bytesPerPixel(format_);
    componentsPerPixel_ = KivPixelTools::componentsPerPixel(format_);
    bytesPerRow_ = storage.bytesPerRow();
    // Row stride counted in components, padding included: 1024 bytes of halves give 512.
    componentsPerRow_ = bytesPerRow_ / KivPixelTools::bytesPerComponent(format_);
    halfPacked_ = format_ == KivPixelFormat::RGBAHalf && storage.halfPacked();
    edgeMode_ = EdgeModeTransparent;
    updateDataWithStorage(storage);
    return true;
}

// Refreshes the pointer alone; if size, format, stride or packing changed, a full setup is needed.
void KivSampler::updateDataWithStorage(KivStorage2& storage) { data8_ = storage.data8(); }

// The lambdas capture this, so they must not be called after this object is gone, and copies of
// them still act on this object.
void KivSampler::blocksInit() {
    getPixelAt = [this](int32_t x, int32_t y) { return getPixelAtX(x, y); };
    getDoubleAt = [this](int32_t x, int32_t y) { return getDoubleAtX(x, y); };
    storePixelCallback = [this](KivPixelRGBA8 pixel, int32_t x, int32_t y) { storePixel(pixel, x, y); };
}

// Treats the bytes as base-255 digits, r the most significant (65025 is 255², 16581375 is 255³),
// and maps them linearly from -2. All zero gives -2, r = 255 alone gives 2, and all 255 gives
// about 2.016.
double KivSampler::decodeStoredNumber(KivPixelRGBA8 pixel) {
    const double fraction = double(pixel.r) + double(pixel.g) / 255.0 + double(pixel.b) / 65025.0 +
                            double(pixel.a) / 16581375.0;
    return fraction / 255.0 * 4.0 - 2.0;
}

// Does no bounds check; callers pass coordinates already inside the buffer.
KivPixelRGBA8 KivSampler::readPixel(int32_t x, int32_t y) const {
    const uint8_t* p = pixelAddress(x, y);
    KivPixelRGBA8 pixel;
    if (format_ == KivPixelFormat::RGBA8) {
        std::memcpy(&pixel, p, 4);
    } else if (bytesPerPixel_ == 1) {
        // r, g and b keep their initial 0.
        pixel.a = p[0];
    } else if (halfPacked_) {
        uint8_t plain[8];
        KivHalfPacking::unpackHalves(p, plain, 4);
        KivPixelTools::convertFrom(format_, KivPixelFormat::RGBA8, plain, &pixel, 0.0f, 0.0f, 0.0f, false);
    } else {
        // A format without a conversion to RGBA bytes leaves the pixel all zero.
        KivPixelTools::convertFrom(format_, KivPixelFormat::RGBA8, p, &pixel, 0.0f, 0.0f, 0.0f, false);
    }
    return pixel;
}

KivPixelRGBA8 KivSampler::getPixelAtX(int32_t x, int32_t y) const {
    if (inside(x, y)) return readPixel(x, y);
    switch (edgeMode_) {
        case EdgeModeClamp:
            if (width_ <= 0 || height_ <= 0) return {};
            return readPixel(x < 0 ? 0 : (x >= width_ ? width_ - 1 : x), y < 0 ? 0 : (y >= height_ ? height_ - 1 : y));
        case EdgeModeWrap: {
            // An empty buffer would otherwise divide by zero below.
            if (width_ <= 0 || height_ <= 0) return {};
            // The true modulo, whatever the distance from the buffer.
            int32_t wx = x % width_;
            int32_t wy = y % height_;
            // The remainder takes the sign of the dividend: with width 10, x = -13 gives -3, then
            // 7.
            if (wx < 0) wx += width_;
            if (wy < 0) wy += height_;
            return readPixel(wx, wy);
        }
        case EdgeModeBlack:
            return {0, 0, 0, 255};
        default:
            return {};
    }
}

std::array<float, 4> KivSampler::getRGBPixelFloatAtX(int32_t x, int32_t y) const {
    // The 12-byte test keeps out RGB bytes, which also have three components.
    if (!inside(x, y) || componentsPerPixel_ != 3 || bytesPerPixel_ != 12) return {0, 0, 0, 0};
    std::array<float, 4> pixel{0, 0, 0, 0};
    std::memcpy(pixel.data(), pixelAddress(x, y), 12);
    return pixel;
}

uint8_t KivSampler::getAlphaAtX(int32_t x, int32_t y) const {
    if (!inside(x, y)) return 0;
    return pixelAddress(x, y)[componentsPerPixel_ == 4 ? 3 : 0];
}

KivCoordShort KivSampler::getCoordShortAtX(int32_t x, int32_t y) const {
    // Only the size is tested, so any pixel of four or more bytes has its first four read as a
    // pair.
    if (!inside(x, y) || bytesPerPixel_ < 4) return {-1, -1};
    KivCoordShort pair;
    std::memcpy(&pair, pixelAddress(x, y), 4);
    return pair;
}

int32_t KivSampler::getAlphaIntAtX(int32_t x, int32_t y) const {
    if (!inside(x, y)) return 0;
    const int32_t extra = componentsPerPixel_ == 4 ? 3 : 0;
    // The integer must lie wholly within the pixel: a one-component float passes with 4 bytes,
    // while RGBA bytes would need 16 and give 0.
    if ((extra + 1) * 4 > bytesPerPixel_) return 0;
    int32_t value = 0;
    std::memcpy(&value, pixelAddress(x, y) + extra * 4, 4);
    return value;
}

KivPixelRGBA8 KivSampler::sampleAtX(double, double) const {
    throw KivUnimplementedMethodError(QStringLiteral("sampleAtX:andY: in %1").arg(QLatin1String(className())));
}

CGPoint KivSampler::samplePointAtX(double, double) const {
    throw KivUnimplementedMethodError(QStringLiteral("samplePointAtX:andY: in %1").arg(QLatin1String(className())));
}

// Writes outside the buffer are dropped whatever the edge mode.
void KivSampler::storePixel(KivPixelRGBA8 pixel, int32_t x, int32_t y) const {
    if (!inside(x, y)) return;
    uint8_t* p = pixelAddress(x, y);
    if (format_ == KivPixelFormat::RGBA8) {
        std::memcpy(p, &pixel, 4);
    } else if (bytesPerPixel_ == 1) {
        p[0] = pixel.a;
    } else if (halfPacked_) {
        uint8_t plain[8];
        KivPixelTools::convertFrom(KivPixelFormat::RGBA8, format_, &pixel, plain, 0.0f, 0.0f, 0.0f, false);
        KivHalfPacking::packHalves(plain, p, 4);
    } else {
        // The true flag makes 16-bit one-component formats store the pixel's alpha, not its grey
        // value, matching what readPixel returns: alpha 128 is stored as 32896 and reads back as
        // 128.
        KivPixelTools::convertFrom(KivPixelFormat::RGBA8, format_, &pixel, p, 0.0f, 0.0f, 0.0f, true);
    }
}

void KivSampler::storeRGBFloatPixel(const std::array<float, 4>& pixel, int32_t x, int32_t y) const {
    if (!inside(x, y) || componentsPerPixel_ != 3 || bytesPerPixel_ != 12) return;
    std::memcpy(pixelAddress(x, y),
                pixel.data(), 12);
}

void KivSampler::storeAlpha(uint8_t alpha, int32_t x, int32_t y) const {
    if (!inside(x, y)) return;
    // Widening before multiplying keeps offsets beyond 2 GB from overflowing 32 bits.
    data8_[static_cast<int64_t>(y) * bytesPerRow_ + static_cast<int64_t>(x) * bytesPerPixel_ +
           (componentsPerPixel_ == 4 ? 3 : 0)] = alpha;
}

void KivSampler::storeCoordShort(KivCoordShort pair, int32_t x, int32_t y) const {
    if (!inside(x, y) || bytesPerPixel_ < 4) return;
    std::memcpy(pixelAddress(x, y), &pair, 4);
}

void KivSampler::storeAlphaInt(int32_t value, int32_t x, int32_t y) const {
    if (!inside(x, y)) return;
    const int32_t extra = componentsPerPixel_ == 4 ? 3 : 0;
    if ((extra + 1) * 4 > bytesPerPixel_) return;
    // memcpy places no alignment demand on the pixel address.
    std::memcpy(pixelAddress(x, y) + extra * 4,
                &value, 4);
}
