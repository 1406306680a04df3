/*
 * Builds a black to white strip that holds 16-bit grey levels in an 8-bit format, split over two
 * rows. The first successful storage() call fills the strip in RAM, moves it to VRAM and keeps it;
 * later calls hand out the same one. The destructor cleans the strip up even if a caller still
 * holds it.
 */
#include "engine/tools/KivBlackToWhiteGradient.h"

#include "engine/graph/KivGradientOperation.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"

#include <cmath>

KivBlackToWhiteGradient::~KivBlackToWhiteGradient() {
    if (strip_) strip_->cleanup();
}

std::shared_ptr<KivStorage2> KivBlackToWhiteGradient::storage() {
    if (strip_) return strip_;
    constexpr int width = KivGradientOperation::StripWidth;
    auto strip = KivStorage2::initWithSize(CGSizeMake(width, 2), std::nullopt, KivPixelFormat::RGBA8);
    // strip_ stays empty on failure, so the next call tries again.
    if (!strip) return nullptr;
    strip->allocRAM();
    // Column i is the grey i / (width − 1) in 16 bits: row 0 its high byte, row 1 its low byte.
    uint8_t* high = strip->data8();
    uint8_t* low = strip->data8() + strip->bytesPerRow();
    for (int i = 0; i < width; ++i) {
        // The last column gives 65535, which splits into 255 and 255; a level of 32768 splits into
        // 128 and 0, and high * 256 + low restores it.
        const auto level = static_cast<uint16_t>(std::lround(65535.0 * i / (width - 1)));
        for (int c = 0; c < 3; ++c) {
            high[i * 4 + c] = static_cast<uint8_t>(level >> 8);
            low[i * 4 + c] = static_cast<uint8_t>(level & 0xff);
        }
        high[i * 4 + 3] = 255;
        low[i * 4 + 3] = 255;
    }
    strip->updatePlainColor();
    // The move comes after the last write, because high and low point into the RAM copy.
    strip->moveToVRAM();
    strip_ = strip;
    return strip_;
}
