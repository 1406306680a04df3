#pragma once

#include "engine/storage/KivStorage2Lock.h"
#include "platform/Error.h"

#include <QString>

#include <cstdint>
#include <cstring>
#include <optional>

class KivStorage2;

extern const QString KivEffectPixelsErrorDomain;  // "KivEffectPixelsErrorDomain"

// The pixels the CPU effect operations work on, locked in RAM for the object's
// life: the alpha of an input (the fourth byte of each pixel) and an output at
// least as large, both RGBA bytes (format 5), each with its own row stride.
// During a computation the first two bytes of an output pixel hold a 16-bit
// working value (native byte order), the last two a second one, and the fourth
// byte receives the result alpha. Coordinates are the input's pixels; the
// caller keeps them within width() × height().
class KivEffectAlphaPixels {
public:
    enum ErrorCode : int {
        MissingPixels = 1,      // a storage is missing or has no pixels
        UnsupportedFormat = 2,  // a storage is not RGBA bytes
        OutputTooSmall = 3,     // the output is smaller than the input
        SharedStorage = 4,      // the input is the output: it would read its own working values
        TooManyRows = 5,        // taller than an operation's per-row tables
        RadiusTooLarge = 6,     // a radius beyond what an operation's working values hold
        LayoutMismatch = 7,     // the input's row layout reaches beyond the output's pixels
    };

    // Fills the error of this domain; false, for use as `return fail(...)`.
    static bool fail(Error* error, ErrorCode code, const QString& description);

    // The two storages locked, or null with the error when they cannot be used.
    [[nodiscard]] static std::optional<KivEffectAlphaPixels> lock(KivStorage2* input, KivStorage2* output,
                                                                  Error* error);

    int width() const { return width_; }
    int height() const { return height_; }
    int inputBytesPerRow() const { return inputRow_; }
    int outputBytesPerRow() const { return outputRow_; }
    int64_t outputByteCount() const { return outputBytes_; }

    uint8_t alpha(int x, int y) const {
        return input_[std::ptrdiff_t(y) * inputRow_ + std::ptrdiff_t(x) * inputPixel_ + 3];
    }
    uint8_t* pixel(int x, int y) const {
        return output_ + std::ptrdiff_t(y) * outputRow_ + std::ptrdiff_t(x) * outputPixel_;
    }
    uint8_t* outputBytes() const { return output_; }

    uint16_t first(int x, int y) const { return half(pixel(x, y)); }
    void setFirst(int x, int y, uint16_t value) const { std::memcpy(pixel(x, y), &value, 2); }
    uint16_t second(int x, int y) const { return half(pixel(x, y) + 2); }
    void setSecond(int x, int y, uint16_t value) const { std::memcpy(pixel(x, y) + 2, &value, 2); }
    uint8_t resultAlpha(int x, int y) const { return pixel(x, y)[3]; }
    void setResultAlpha(int x, int y, uint8_t value) const { pixel(x, y)[3] = value; }

    // Every output pixel over the input's size set to the byte.
    void fillOutput(uint8_t value) const;
    // Red, green and blue of every output pixel over the input's size set; alpha stays.
    void colorOutput(uint8_t red, uint8_t green, uint8_t blue) const { colorRows(0, height_, red, green, blue); }
    // The same over rows [y0, y1).
    void colorRows(int y0, int y1, uint8_t red, uint8_t green, uint8_t blue) const;

private:
    KivEffectAlphaPixels(KivStorage2Lock inputLock, KivStorage2Lock outputLock)
        : inputLock_(std::move(inputLock)), outputLock_(std::move(outputLock)) {}
    static uint16_t half(const uint8_t* bytes) {
        uint16_t value;
        std::memcpy(&value, bytes, 2);
        return value;
    }

    KivStorage2Lock inputLock_;
    KivStorage2Lock outputLock_;
    const uint8_t* input_ = nullptr;
    uint8_t* output_ = nullptr;
    int width_ = 0, height_ = 0;
    int inputRow_ = 0, inputPixel_ = 4, outputRow_ = 0, outputPixel_ = 4;
    int64_t outputBytes_ = 0;
};
