#include "engine/storage/KivLayerFileTiles.h"

#include "engine/storage/KivStorage2BMP.h"
#include "foundation/NSDataLZ4.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The bytes the bitmap reader needs to read the headers.
constexpr qsizetype kHeadLength = 54;

// Whether a run of pixel bytes, starting `phase` bytes into a pixel, shows
// anything: an alpha byte above zero (four bytes a pixel), or any byte (one).
bool showsAny(const uint8_t* bytes, int64_t size, int64_t phase, int32_t bytesPerPixel) {
    const int64_t first = bytesPerPixel == 4 ? (3 - phase % 4 + 4) % 4 : 0;
    uint8_t any = 0;
    for (int64_t i = first; i < size; i += bytesPerPixel) any |= bytes[i];
    return any != 0;
}

}  // namespace

std::optional<KivLayerFileTiles> KivLayerFileTiles::decode(const QByteArray& file, int32_t side) {
    if (side < 1) return std::nullopt;
    KivLayerFileTiles tiles;
    QByteArray head;
    KivBMPInfo info;
    bool headRead = false;
    qsizetype length = 0;
    const auto consume = [&](qsizetype offset, const char* chunk, qsizetype size) {
        length = offset + size;
        const auto* bytes = reinterpret_cast<const uint8_t*>(chunk);
        if (!headRead) {
            head.append(chunk, std::min(size, kHeadLength - head.size()));
            if (head.size() < kHeadLength) return true;
            // The rows' size is checked once the whole bitmap is decoded.
            if (!bmpInfoFromHead(head, quint64(kivBMPMaxFileSize), &info)) return false;
            // The rows claimed are held to what the file's bytes can decode to
            // (255 bytes for each) before the blocks are allocated.
            const quint64 needed = quint64(info.pixelOffset) + quint64(info.height - 1) * quint64(info.bytesPerRow) +
                                   quint64(info.width) * quint64(info.bytesPerPixel);
            if (needed > quint64(file.size()) * 255) return false;
            headRead = true;
            tiles.width_ = info.width;
            tiles.height_ = info.height;
            tiles.format_ = info.format;
            tiles.bytesPerPixel_ = info.bytesPerPixel;
            tiles.side_ = side;
            tiles.columns_ = int32_t((tiles.width_ + side - 1) / side);
            tiles.rows_ = int32_t((tiles.height_ + side - 1) / side);
            const int64_t rowBytes = int64_t(side) * info.bytesPerPixel;
            tiles.blocks_.reserve(size_t(tiles.columns_) * size_t(tiles.rows_));
            tiles.shows_.assign(size_t(tiles.columns_) * size_t(tiles.rows_), 0);
            for (int32_t row = 0; row < tiles.rows_; ++row)
                for (int32_t column = 0; column < tiles.columns_; ++column) {
                    auto block = KivStorage2::newBlockForOverwrite(uint64_t(rowBytes) * uint64_t(side));
                    // Only what the decoder does not write is cleared: past the right and bottom edges.
                    const int64_t w = std::min<int64_t>(side, tiles.width_ - int64_t(column) * side);
                    const int64_t h = std::min<int64_t>(side, tiles.height_ - int64_t(row) * side);
                    if (w < side)
                        for (int64_t k = 0; k < h; ++k)
                            std::memset(block.get() + k * rowBytes + w * info.bytesPerPixel, 0,
                                        size_t((side - w) * info.bytesPerPixel));
                    if (h < side) std::memset(block.get() + h * rowBytes, 0, size_t((side - h) * rowBytes));
                    tiles.blocks_.push_back(std::move(block));
                }
        }
        // The stored rows run bottom-up from the pixel offset; bytes past the last are not read.
        const int64_t end = offset + size;
        for (int64_t at = std::max<int64_t>(offset, info.pixelOffset); at < end;) {
            const int64_t stored = (at - info.pixelOffset) / info.bytesPerRow;
            if (stored >= tiles.height_) break;
            const int64_t within = (at - info.pixelOffset) % info.bytesPerRow;
            const int64_t n = std::min<int64_t>(info.bytesPerRow - within, end - at);
            tiles.layRowBytes(tiles.height_ - 1 - stored, within, bytes + (at - offset), n);
            at += n;
        }
        return true;
    };
    try {
        if (!decompressLZ4Blocks(file, kivBMPMaxFileSize, consume)) return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    // Every stored row was present, the last one up to its last pixel.
    if (!headRead || !bmpInfoFromHead(head, quint64(length), nullptr)) return std::nullopt;
    return tiles;
}

void KivLayerFileTiles::layRowBytes(int64_t imageRow, int64_t from, const uint8_t* bytes, int64_t size) {
    const int64_t blockRowBytes = int64_t(side_) * bytesPerPixel_;
    const int64_t end = std::min(from + size, width_ * bytesPerPixel_);
    const auto row = int32_t(imageRow / side_);
    const int64_t inRow = imageRow % side_;
    for (int64_t at = from; at < end;) {
        const auto column = int32_t(at / blockRowBytes);
        const int64_t inBlock = at - int64_t(column) * blockRowBytes;
        const int64_t n = std::min(blockRowBytes - inBlock, end - at);
        const size_t index = size_t(row) * size_t(columns_) + size_t(column);
        const uint8_t* source = bytes + (at - from);
        std::memcpy(blocks_[index].get() + inRow * blockRowBytes + inBlock, source, size_t(n));
        // Looked for until found: a painted block shows in its first row.
        if (!shows_[index]) shows_[index] = showsAny(source, n, at % bytesPerPixel_, bytesPerPixel_);
        at += n;
    }
}

std::optional<std::size_t> KivLayerFileTiles::indexOf(int32_t column, int32_t row) const {
    if (column < 0 || row < 0 || column >= columns_ || row >= rows_) return std::nullopt;
    return size_t(row) * size_t(columns_) + size_t(column);
}

bool KivLayerFileTiles::blockShows(int32_t column, int32_t row) const {
    const auto index = indexOf(column, row);
    return index && shows_[*index];
}

KivStorage2::PixelBlock* KivLayerFileTiles::block(int32_t column, int32_t row) {
    const auto index = indexOf(column, row);
    return index ? &blocks_[*index] : nullptr;
}
