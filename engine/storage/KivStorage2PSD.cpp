#include "engine/storage/KivStorage2.h"

#include <algorithm>
#include <cstring>

// The PSD writer stores each channel as its own plane and, ahead of the
// PackBits-compressed rows, a table of their byte counts. The counts are computed
// here from the interleaved pixels, so the writer can size its channel sections
// before it compresses anything.

namespace {

// The PackBits byte count of `n` bytes read `stride` apart, with the packet cuts
// of the PSD writer's encoder: a replicate packet (2 bytes) takes the k ≥ 2 bytes
// that follow its first byte and equal it (looking only while two or more bytes
// remain beyond those counted, at most 128); otherwise a literal packet (length +
// 1 bytes) grows until one byte before the end, until three equal bytes begin, or
// to 128 bytes. The last byte of a row is always a literal packet of its own. The
// count wraps at 65536 like the table entries that hold it.
uint16_t packBitsCount(const uint8_t* v, int64_t stride, int64_t n) {
    auto at = [&](int64_t i) { return v[i * stride]; };
    uint16_t count = 0;
    int64_t p = 0;
    int64_t e = n;
    while (e > 0) {
        int64_t k = 0;
        while (k < 128 && e - k >= 2 && at(p + k + 1) == at(p)) ++k;
        if (k >= 2) {
            count = static_cast<uint16_t>(count + 2);
            p += k;
            e -= k;
            continue;
        }
        int64_t length = k;
        for (;;) {
            if (length + 1 >= e) break;
            if (at(p + length) == at(p + length + 1) && length + 2 < e && at(p + length) == at(p + length + 2))
                break;
            ++length;
            if (length >= 128) break;
        }
        if (e == 1) length = 1;
        count = static_cast<uint16_t>(count + length + 1);
        p += length;
        e -= length;
    }
    return count;
}

}  // namespace

QByteArray KivStorage2::separatedChannelsData() {
    unswapIfNecessary();
    const int64_t w = width();
    const int64_t h = height();
    if (w * h <= 0 || !data8_) return {};
    const int64_t plane = w * h;
    const int64_t channels = componentsPerPixel_;
    QByteArray planes(static_cast<qsizetype>(channels * plane), Qt::Uninitialized);
    uint8_t* out = reinterpret_cast<uint8_t*>(planes.data());
    for (int64_t c = 0; c < channels; ++c) {
        uint8_t* target = out + c * plane;
        for (int64_t y = 0; y < h; ++y) {
            const uint8_t* row = data8_.get() + y * bytesPerRow_ + c;
            for (int64_t x = 0; x < w; ++x) *target++ = row[x * bytesPerPixel_];
        }
    }
    return planes;
}

QByteArray KivStorage2::dataForChannel(uint64_t channel) {
    unswapIfNecessary();
    const int64_t w = width();
    const int64_t h = height();
    if (w * h <= 0 || !data8_ || channel >= static_cast<uint64_t>(bytesPerPixel_)) return {};
    QByteArray plane(static_cast<qsizetype>(w * h), Qt::Uninitialized);
    uint8_t* target = reinterpret_cast<uint8_t*>(plane.data());
    for (int64_t y = 0; y < h; ++y) {
        const uint8_t* row = data8_.get() + y * bytesPerRow_ + static_cast<int64_t>(channel);
        for (int64_t x = 0; x < w; ++x) *target++ = row[x * bytesPerPixel_];
    }
    return plane;
}

uint32_t KivStorage2::calculateRowLengths(uint16_t* rowLengths, int32_t channel) {
    unswapIfNecessary();
    const int32_t h = height();
    const int32_t first = channel == -1 ? 0 : channel;
    const int32_t last = channel == -1 ? bytesPerPixel_ - 1 : channel;
    uint32_t sum = 0;
    for (int32_t c = first; c <= last; ++c) {
        for (int32_t y = 0; y < h; ++y) {
            const uint16_t count = calculateRowLengthForRow(y, c);
            if (rowLengths) {
                uint16_t* entry = rowLengths + static_cast<int64_t>(c - first) * h + y;
                const uint8_t bigEndian[2] = {static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
                std::memcpy(entry, bigEndian, 2);
            }
            sum += count;
        }
    }
    return sum;
}

uint16_t KivStorage2::calculateRowLengthForRow(int32_t row, int32_t channel) const {
    if (!data8_ || row < 0 || row >= height() || channel < 0 || channel >= bytesPerPixel_) return 0;
    // The writer's table holds 16-bit lengths: the width is taken modulo 65536.
    const int64_t n = static_cast<int64_t>(width()) % 65536;
    return packBitsCount(data8_.get() + static_cast<int64_t>(row) * bytesPerRow_ + channel, bytesPerPixel_, n);
}
