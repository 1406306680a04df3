/*
 * Checks and locks a pair of storages for the CPU effects, then gives access to their pixels. lock
 * tests presence, identity, format and size first, takes the locks, and only then looks at the
 * pixel pointers. The object it returns owns both locks, and its size is the input's, even when
 * the output is larger.
 */
#include "engine/graph/KivEffectAlphaPixels.h"

#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"

#include <algorithm>

const QString KivEffectPixelsErrorDomain = QStringLiteral("KivEffectPixelsErrorDomain");

bool KivEffectAlphaPixels::fail(Error* error, ErrorCode code, const QString& description) {
    return Error::fill(error, Error::errorWithDomain(KivEffectPixelsErrorDomain, code, description));
}

std::optional<KivEffectAlphaPixels> KivEffectAlphaPixels::lock(KivStorage2* input, KivStorage2* output, Error* error) {
    if (!input || !output) {
        fail(error, MissingPixels, QStringLiteral("The effect needs an input and an output."));
        return std::nullopt;
    }
    if (input == output) {
        fail(error, SharedStorage, QStringLiteral("The effect cannot work in place in its own input."));
        return std::nullopt;
    }
    // Pixel access steps 4 bytes at a time and takes alpha from the fourth, so any other layout is
    // refused.
    for (const KivStorage2* storage : {input, output})
        if (storage->format() != KivPixelFormat::RGBA8 || storage->bytesPerPixel() != 4) {
            fail(error, UnsupportedFormat,
                 QStringLiteral("The effect reads and writes RGBA bytes only, not pixel format %1.")
                     .arg(storage->format()));
            return std::nullopt;
        }
    if (output->width() < input->width() || output->height() < input->height()) {
        fail(error, OutputTooSmall, QStringLiteral("The effect's output is smaller than its input."));
        return std::nullopt;
    }
    // The locks move into the object, so a failure below releases them on return. The output is
    // also read, because effects keep working values in it.
    KivEffectAlphaPixels pixels(KivStorage2Lock::unlessLocked(*input, KivStorage2Lock::Access::Read),
                                KivStorage2Lock::unlessLocked(*output, KivStorage2Lock::Access::ReadAndWrite));
    // A row stride shorter than its pixels would make neighbouring rows overlap.
    if (!input->data8() || !output->data8() || input->bytesPerRow() < input->width() * 4 ||
        output->bytesPerRow() < output->width() * 4) {
        fail(error, MissingPixels, QStringLiteral("The effect's storages hold no pixels."));
        return std::nullopt;
    }
    pixels.input_ = input->data8();
    pixels.output_ = output->data8();
    pixels.width_ = input->width();
    pixels.height_ = input->height();
    pixels.inputRow_ = input->bytesPerRow();
    pixels.outputRow_ = output->bytesPerRow();
    // Widened before multiplying: 160000 bytes a row times 20000 rows is 3.2 billion, beyond a
    // 32-bit int.
    pixels.outputBytes_ = int64_t(output->bytesPerRow()) * output->height();
    return pixels;
}

void KivEffectAlphaPixels::fillOutput(uint8_t value) const {
    // Going row by row leaves the row padding and any output beyond the input's size untouched.
    for (int y = 0; y < height_; ++y) std::memset(pixel(0, y), value, std::size_t(width_) * 4);
}

void KivEffectAlphaPixels::colorRows(int y0, int y1, uint8_t red, uint8_t green, uint8_t blue) const {
    // Rows outside the image are cut off: with height 3, the range -2 to 5 colours rows 0 to 2. An
    // empty range does nothing.
    for (int y = std::max(y0, 0); y < std::min(y1, height_); ++y)
        for (int x = 0; x < width_; ++x) {
            uint8_t* p = pixel(x, y);
            p[0] = red, p[1] = green, p[2] = blue;
        }
}
