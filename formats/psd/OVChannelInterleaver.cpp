/*
 * Merges separate channel planes into one pixel buffer, band by band on the worker pool. Each band
 * fetches one row of every plane, then weaves these rows into its own part of the output. Bands
 * write to separate ranges and use their own scratch memory, so they need no locks.
 */
#include "formats/psd/OVChannelInterleaver.h"

#include "platform/WorkerPool.h"

#include <algorithm>
#include <cstring>

namespace {

// The plane count is fixed at compile time, giving the inner loop a constant length. With N = 3
// the output runs a0 b0 c0 a1 b1 c1; `rows` must hold at least N pointers.
template <std::size_t N>
void interleaveRow(const std::vector<const uint8_t*>& rows, uint32_t length, uint8_t* out) {
    const uint8_t* in[N];
    std::copy_n(rows.begin(), N, in);
    for (uint32_t x = 0; x < length; ++x, out += N)
        for (std::size_t i = 0; i < N; ++i) out[i] = in[i][x];
}

// Goes plane by plane, writing every n-th byte: with six planes, sample 2 of plane 1 lands at 2 ×
// 6 + 1 = 13.
void interleaveRowOfAnyCount(const std::vector<const uint8_t*>& rows, uint32_t length, uint8_t* out) {
    const std::size_t n = rows.size();
    for (std::size_t i = 0; i < n; ++i) {
        const uint8_t* in = rows[i];
        for (uint32_t x = 0; x < length; ++x) out[std::size_t(x) * n + i] = in[x];
    }
}

}  // namespace

void OVChannelInterleaver::reuse(QByteArray& buffer, qsizetype size) {
    // A capacity of 100 is kept for 60 bytes (50 is not above 60) but replaced for 40, so a large
    // buffer is not held for small images.
    if (!buffer.isDetached() || buffer.capacity() < size || buffer.capacity() / 2 > size) {
        buffer = QByteArray(size, Qt::Uninitialized);
    } else {
        buffer.resize(size);
    }
}

void OVChannelInterleaver::interleave(const std::vector<Plane>& planes, uint32_t rows, uint32_t rowLength,
                                      QByteArray& pixels) {
    const std::size_t n = planes.size();
    const uint64_t rowBytes = uint64_t(rowLength) * n;
    reuse(pixels, qsizetype(rowBytes * rows));
    // Covers no rows, no planes and zero-length rows alike.
    if (pixels.isEmpty()) return;
    // Fetched once before the tasks start, since a non-const data() may detach; the tasks share
    // only the raw pointer.
    uint8_t* out = reinterpret_cast<uint8_t*>(pixels.data());
    // Rounded up: 70 rows make 3 bands, the last one with rows 64 to 69.
    const uint32_t bands = (rows + RowsPerBand - 1) / RowsPerBand;
    // The tasks capture locals by reference, so apply() must not return before the last band is
    // done.
    WorkerPool::shared().apply(bands, [&](std::size_t band) {
        // n scratch rows, then a row of zeros for the planes without a channel.
        std::vector<uint8_t> scratch(std::size_t(rowLength) * (n + 1), 0);
        const uint8_t* zeros = scratch.data() + std::size_t(rowLength) * n;
        std::vector<const uint8_t*> in(n);
        const uint32_t first = uint32_t(band) * RowsPerBand;
        const uint32_t last = std::min(rows, first + RowsPerBand);
        for (uint32_t y = first; y < last; ++y) {
            // All n rows are needed at the same time, hence a scratch row for each plane. firstRow
            // picks a channel out of a merged image: with 100 rows per channel, the third one
            // starts at 200.
            for (std::size_t i = 0; i < n; ++i)
                in[i] = planes[i].channel
                            ? planes[i].channel->row(planes[i].firstRow + y, scratch.data() + std::size_t(rowLength) * i)
                            : zeros;
            uint8_t* row = out + rowBytes * y;
            switch (n) {
                case 1: std::memcpy(row, in[0], rowLength); break;
                case 2: interleaveRow<2>(in, rowLength, row); break;
                case 3: interleaveRow<3>(in, rowLength, row); break;
                case 4: interleaveRow<4>(in, rowLength, row); break;
                case 5: interleaveRow<5>(in, rowLength, row); break;
                default: interleaveRowOfAnyCount(in, rowLength, row); break;
            }
        }
    });
}
