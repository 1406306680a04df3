#pragma once

#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivPixelRGBA8.h"
#include "engine/storage/KivUnimplementedMethodError.h"
#include "platform/CGPoint.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

class KivStorage2;

// The pair of signed 16-bit values a pixel can hold (stored coordinates).
struct KivCoordShort {
    int16_t x = 0;
    int16_t y = 0;

    friend bool operator==(const KivCoordShort&, const KivCoordShort&) = default;
};

// Fast CPU access to the RAM pixels of one buffer: integer reads under an edge
// mode, interpolated reads (in the subclasses), the stored-number and vector-field
// decodings, and writes. A sampler keeps the address of the pixels, not the
// buffer: the buffer stays locked in RAM, with its size and format, while the
// sampler is used. After creation (and setEdgeMode) nothing in a sampler changes,
// so several worker threads may read through one sampler at once.
//
// Colour reads and writes serve the 8-bit formats 1 and 5 directly; other formats
// are converted pixel by pixel to and from RGBA bytes (a half-packed buffer is
// unpacked on reading and packed on writing).
class KivSampler {
public:
    // Edge modes: what an integer colour read outside the buffer gives.
    enum EdgeMode : int64_t {
        EdgeModeTransparent = 1,  // (0, 0, 0, 0); also every value other than 2, 3, 4
        EdgeModeClamp = 2,        // the nearest pixel inside
        EdgeModeWrap = 3,         // the pixel at the coordinates modulo the size
        EdgeModeBlack = 4,        // (0, 0, 0, 255)
    };

    using GetPixelAt = std::function<KivPixelRGBA8(int32_t x, int32_t y)>;
    using GetDoubleAt = std::function<double(int32_t x, int32_t y)>;
    using StorePixel = std::function<void(KivPixelRGBA8 pixel, int32_t x, int32_t y)>;
    using SampleAt = std::function<KivPixelRGBA8(double x, double y)>;
    using SamplePointAt = std::function<CGPoint(double x, double y)>;

    virtual ~KivSampler() = default;
    KivSampler(const KivSampler&) = delete;
    KivSampler& operator=(const KivSampler&) = delete;

    // The number a pixel stores: (b0 + b1/255 + b2/255² + b3/255³) / 255 × 4 − 2.
    static double decodeStoredNumber(KivPixelRGBA8 pixel);

    // --- Integer reads -------------------------------------------------------
    // The pixel under the edge mode.
    KivPixelRGBA8 getPixelAtX(int32_t x, int32_t y) const;
    // The stored number of the pixel under the edge mode (outside: −2 when
    // transparent, what opaque black decodes to when black).
    double getDoubleAtX(int32_t x, int32_t y) const { return decodeStoredNumber(getPixelAtX(x, y)); }
    // The three floats of a three-float pixel and 0; zeros outside or for another layout.
    std::array<float, 4> getRGBPixelFloatAtX(int32_t x, int32_t y) const;
    // Byte 3 of a four-component pixel, byte 0 otherwise; 0 outside.
    uint8_t getAlphaAtX(int32_t x, int32_t y) const;
    // The first two 16-bit values of the pixel; (−1, −1) outside or when the pixel
    // is narrower than two 16-bit values.
    KivCoordShort getCoordShortAtX(int32_t x, int32_t y) const;
    // The 32-bit integer of a format-4 pixel (the fourth 32-bit component of a
    // pixel with four); 0 outside or when the pixel holds no such integer.
    int32_t getAlphaIntAtX(int32_t x, int32_t y) const;

    // --- Interpolated reads (the interpolating subclasses) -------------------
    // A class without the interpolation raises KivUnimplementedMethodError.
    virtual KivPixelRGBA8 sampleAtX(double x, double y) const;
    virtual CGPoint samplePointAtX(double x, double y) const;

    // --- Writes (ignored outside the buffer) ---------------------------------
    // The four bytes of a four-component pixel, the alpha byte of any other; a
    // pixel with alpha 0 is stored as it is.
    void storePixel(KivPixelRGBA8 pixel, int32_t x, int32_t y) const;
    // The first three floats into a three-float pixel; nothing for another layout.
    void storeRGBFloatPixel(const std::array<float, 4>& pixel, int32_t x, int32_t y) const;
    void storeAlpha(uint8_t alpha, int32_t x, int32_t y) const;
    void storeCoordShort(KivCoordShort pair, int32_t x, int32_t y) const;
    void storeAlphaInt(int32_t value, int32_t x, int32_t y) const;

    int64_t edgeMode() const { return edgeMode_; }
    void setEdgeMode(int64_t edgeMode) { edgeMode_ = edgeMode; }
    int32_t neighbourDistance() const { return neighbourDistance_; }
    void setNeighbourDistance(int32_t value) { neighbourDistance_ = value; }

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t bytesPerPixel() const { return bytesPerPixel_; }
    int32_t componentsPerPixel() const { return componentsPerPixel_; }
    int32_t bytesPerRow() const { return bytesPerRow_; }
    int32_t componentsPerRow() const { return componentsPerRow_; }
    uint8_t* data8() const { return data8_; }

    // The hot reads and writes as callbacks for the per-core loops; sampleAt and
    // samplePointAt are empty where the class has no such interpolation.
    GetPixelAt getPixelAt;
    GetDoubleAt getDoubleAt;
    StorePixel storePixelCallback;
    SampleAt sampleAt;
    SamplePointAt samplePointAt;

protected:
    KivSampler() = default;

    // Makes a sampler of class T over the buffer's RAM pixels; null when the
    // buffer holds none (it must be locked in RAM first).
    template <class T>
    static std::shared_ptr<T> makeSampler(KivStorage2& storage) {
        std::shared_ptr<T> sampler(new T());
        if (!sampler->setUpWithStorage(storage)) return nullptr;
        sampler->blocksInit();
        sampler->commonInit();
        return sampler;
    }

    // Sets the fields from the buffer; false when it has no RAM pixels.
    bool setUpWithStorage(KivStorage2& storage);
    void updateDataWithStorage(KivStorage2& storage);
    // Binds the callbacks; subclasses call the base first.
    virtual void blocksInit();
    virtual void commonInit() = 0;
    virtual const char* className() const = 0;

    bool inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    uint8_t* pixelAddress(int32_t x, int32_t y) const {
        return data8_ + static_cast<int64_t>(y) * bytesPerRow_ + static_cast<int64_t>(x) * bytesPerPixel_;
    }
    // The pixel at a place inside the buffer.
    KivPixelRGBA8 readPixel(int32_t x, int32_t y) const;
    // A pixel index for a coordinate (floored before), kept far outside any buffer
    // for huge or undefined coordinates.
    static int32_t indexFor(double floored) {
        if (!(floored > -1.0e9)) return -1000000000;
        if (floored > 1.0e9) return 1000000000;
        return static_cast<int32_t>(floored);
    }
    // The pixel whose centre is the nearest at or above-left of (x, y) (centres at
    // half-integers), and the point's fractions beyond that centre.
    struct Cell {
        int32_t i, j;
        double fx, fy;
    };
    static Cell cellAt(double x, double y) {
        const double xs = x - 0.5;
        const double ys = y - 0.5;
        const double fi = std::floor(xs);
        const double fj = std::floor(ys);
        return {indexFor(fi), indexFor(fj), xs - fi, ys - fj};
    }
    // The sample of the four pixels around (x, y) (centres at half-integers, read
    // under the edge mode): alpha blended with `blend(p00, p10, p01, p11, fx, fy)`,
    // colour blended premultiplied and divided by that alpha (truncated); (0, 0, 0,
    // 0) where the alpha is not above 0.
    template <class Blend>
    KivPixelRGBA8 sampleFourAt(double x, double y, Blend blend) const;

    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t bytesPerPixel_ = 0;
    int32_t componentsPerPixel_ = 0;
    int32_t bytesPerRow_ = 0;
    int32_t componentsPerRow_ = 0;
    int64_t format_ = KivPixelFormat::Unassigned;
    bool halfPacked_ = false;
    uint8_t* data8_ = nullptr;
    int64_t edgeMode_ = EdgeModeTransparent;
    int32_t neighbourDistance_ = 0;
};

template <class Blend>
KivPixelRGBA8 KivSampler::sampleFourAt(double x, double y, Blend blend) const {
    // Plain copies rather than a structured binding: the lambda below captures fx and fy,
    // which older clang cannot do with bindings.
    const Cell cell = cellAt(x, y);
    const int32_t i = cell.i, j = cell.j;
    const double fx = cell.fx, fy = cell.fy;
    const KivPixelRGBA8 p[4] = {getPixelAtX(i, j), getPixelAtX(i + 1, j), getPixelAtX(i, j + 1),
                                getPixelAtX(i + 1, j + 1)};
    const double alpha = blend(double(p[0].a), double(p[1].a), double(p[2].a), double(p[3].a), fx, fy);
    if (!(alpha > 0.0)) return {};

    KivPixelRGBA8 result;
    result.a = alpha < 255.0 ? static_cast<uint8_t>(std::round(alpha)) : 255;
    if (componentsPerPixel_ != 4) return result;

    const double scale = alpha / 255.0;
    auto channel = [&](uint8_t KivPixelRGBA8::*c) {
        double v[4];
        for (int k = 0; k < 4; ++k) v[k] = double(p[k].*c) * double(p[k].a) / 255.0;
        const double value = blend(v[0], v[1], v[2], v[3], fx, fy) / scale;
        return static_cast<uint8_t>(std::clamp(value, 0.0, 255.0));
    };
    result.r = channel(&KivPixelRGBA8::r);
    result.g = channel(&KivPixelRGBA8::g);
    result.b = channel(&KivPixelRGBA8::b);
    return result;
}
