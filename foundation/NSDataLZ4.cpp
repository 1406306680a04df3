#include "foundation/NSDataLZ4.h"

#include "foundation/CocoaErrors.h"
#include "platform/HugePages.h"

#include <lz4.h>
#include <lz4frame.h>

#include <QtEndian>

#include <algorithm>
#include <climits>
#include <limits>
#include <memory>

namespace {

constexpr size_t kChunkSize = 4194304;  // 4 MB: the largest LZ4 frame block
constexpr quint32 kFrameMagic = 0x184D2204;
// The most an LZ4 block expands: each of its bytes gives at most this many.
constexpr size_t kMostBytesPerCompressedByte = 255;

struct CompressionContextFree {
    void operator()(LZ4F_cctx* context) const { LZ4F_freeCompressionContext(context); }
};
struct DecompressionContextFree {
    void operator()(LZ4F_dctx* context) const { LZ4F_freeDecompressionContext(context); }
};

LZ4F_preferences_t framePreferences() {
    LZ4F_preferences_t preferences{};
    preferences.frameInfo.blockSizeID = LZ4F_max4MB;
    preferences.frameInfo.blockMode = LZ4F_blockIndependent;
    preferences.frameInfo.contentChecksumFlag = LZ4F_noContentChecksum;
    preferences.frameInfo.frameType = LZ4F_frame;
    preferences.frameInfo.contentSize = 0;
    preferences.frameInfo.dictID = 0;
    preferences.frameInfo.blockChecksumFlag = LZ4F_noBlockChecksum;
    preferences.compressionLevel = 1;
    preferences.autoFlush = 1;
    preferences.favorDecSpeed = 0;
    return preferences;
}

Error lz4Error(const QString& description, const QString& reason) {
    return Error(NSCocoaErrorDomain, NSFileReadCorruptFileError,
                 {{Error::LocalizedDescriptionKey, description}, {Error::LocalizedFailureReasonKey, reason}});
}

Error damagedFrameError(const QString& reason) {
    return lz4Error(QStringLiteral("The compressed data is damaged or incomplete."), reason);
}

// Shrinks an output allocated at a bound to the bytes written. Shrinking
// reallocates in place, so nothing is copied; a large unused tail is handed back.
QByteArray fittedToSize(QByteArray output, size_t size) {
    output.truncate(qsizetype(size));
    if (output.capacity() - output.size() > 65536) output.squeeze();
    return output;
}

// A frame whose header is well formed but whose blocks run past the data, or
// declare more than the frame's block size, is refused before it is decoded.
enum class FrameFault { None, CutShort, OversizedBlock };

struct FrameExtent {
    size_t decodable = 0;  // the most the blocks present decode to
    size_t expected = 0;   // the likely decoded size: the recorded one within `decodable`
    FrameFault fault = FrameFault::None;
};

// What the frame at the start of `data` can decode to, read from its header and
// block sizes without decoding. Every figure is a claim of the data, so each is
// held to what the bytes present can give: a stored block gives its own size, a
// compressed one at most 255 bytes for each of its bytes (the most an LZ4
// sequence expands) and never more than the frame's block size. A recorded
// content size is believed only up to that sum.
FrameExtent frameExtent(const QByteArray& data) {
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const auto total = size_t(data.size());
    FrameExtent extent;
    if (total < 6) {
        extent.fault = FrameFault::CutShort;
        return extent;
    }
    const uchar flags = bytes[4];
    const uchar blockSizeID = (bytes[5] >> 4) & 0x7;
    // An unknown version or block size: the decoder names the fault.
    if ((flags >> 6) != 1 || blockSizeID < 4) return extent;
    const size_t blockMaximum = size_t(1) << (8 + 2 * blockSizeID);
    const bool blockChecksums = flags & 0x10;
    const bool contentSize = flags & 0x08;
    const bool dictionary = flags & 0x01;
    size_t position = 4 + 2 + (contentSize ? 8 : 0) + (dictionary ? 4 : 0) + 1;
    if (position > total) {
        extent.fault = FrameFault::CutShort;
        return extent;
    }
    while (true) {
        if (position + 4 > total) {
            extent.fault = FrameFault::CutShort;
            break;
        }
        const quint32 word = qFromLittleEndian<quint32>(bytes + position);
        if (word == 0) break;  // the end mark
        const size_t stored = word & 0x7FFFFFFFu;
        if (stored > blockMaximum) {
            extent.fault = FrameFault::OversizedBlock;
            break;
        }
        const size_t next = position + 4 + stored + (blockChecksums ? 4 : 0);
        if (next > total) {
            extent.fault = FrameFault::CutShort;
            break;
        }
        extent.decodable += (word & 0x80000000u) ? stored : std::min(blockMaximum, stored * kMostBytesPerCompressedByte);
        position = next;
    }
    extent.expected = extent.decodable;
    if (contentSize) extent.expected = size_t(std::min<quint64>(qFromLittleEndian<quint64>(bytes + 6), extent.decodable));
    return extent;
}

}  // namespace

namespace {

// One frame of `length` bytes: each chunk of at most 4 MB comes from `chunkAt`,
// which gives a pointer to its bytes or null to give up.
template <typename ChunkAt>
std::optional<QByteArray> compressChunks(size_t length, const ChunkAt& chunkAt) {
    const LZ4F_preferences_t preferences = framePreferences();

    // The output is allocated once at the library's bound and compressed into
    // directly; it is never regrown or copied.
    if (length < kChunkSize) {
        const char* bytes = chunkAt(0, length);
        if (!bytes) return std::nullopt;
        const size_t bound = LZ4F_compressFrameBound(length, &preferences);
        QByteArray output(qsizetype(bound), Qt::Uninitialized);
        const size_t written = LZ4F_compressFrame(output.data(), bound, bytes, length, &preferences);
        if (LZ4F_isError(written)) return std::nullopt;
        return fittedToSize(std::move(output), written);
    }

    LZ4F_cctx* rawContext = nullptr;
    if (LZ4F_isError(LZ4F_createCompressionContext(&rawContext, LZ4F_VERSION)) || !rawContext) return std::nullopt;
    const std::unique_ptr<LZ4F_cctx, CompressionContextFree> context(rawContext);

    const size_t chunks = (length + kChunkSize - 1) / kChunkSize;
    const size_t chunkBound = LZ4F_compressBound(kChunkSize, &preferences);
    QByteArray output(qsizetype(LZ4F_HEADER_SIZE_MAX + chunks * chunkBound + LZ4F_compressBound(0, &preferences)),
                      Qt::Uninitialized);
    adviseHugePages(output.data(), size_t(output.size()));
    char* out = output.data();
    const size_t capacity = size_t(output.size());
    size_t size = LZ4F_compressBegin(context.get(), out, capacity, &preferences);
    if (LZ4F_isError(size)) return std::nullopt;
    for (size_t offset = 0; offset < length; offset += kChunkSize) {
        const size_t chunk = std::min(kChunkSize, length - offset);
        const char* bytes = chunkAt(offset, chunk);
        if (!bytes) return std::nullopt;
        const size_t written = LZ4F_compressUpdate(context.get(), out + size, capacity - size, bytes, chunk, nullptr);
        if (LZ4F_isError(written)) return std::nullopt;
        size += written;
    }
    const size_t written = LZ4F_compressEnd(context.get(), out + size, capacity - size, nullptr);
    if (LZ4F_isError(written)) return std::nullopt;
    return fittedToSize(std::move(output), size + written);
}

}  // namespace

std::optional<QByteArray> compressLZ4(const QByteArray& data) {
    return compressChunks(size_t(data.size()), [&data](size_t offset, size_t) { return data.constData() + offset; });
}

std::optional<QByteArray> compressLZ4(qsizetype length, const LZ4ChunkFiller& fill) {
    if (length < 0) return std::nullopt;
    // One scratch chunk serves every call, so its memory is touched only once.
    const auto scratch = std::make_unique_for_overwrite<char[]>(std::min(size_t(length), kChunkSize) + 1);
    return compressChunks(size_t(length), [&](size_t offset, size_t size) -> const char* {
        return fill(qsizetype(offset), scratch.get(), qsizetype(size)) ? scratch.get() : nullptr;
    });
}

std::optional<QByteArray> decompressLZ4(const QByteArray& data, qsizetype maximumSize, Error* error) {
    const auto total = size_t(data.size());
    if (total < 4 || qFromLittleEndian<quint32>(data.constData()) != kFrameMagic) {
        Error::fill(error, lz4Error(QStringLiteral("The data is not LZ4-compressed."),
                                    QStringLiteral("The data does not begin with an LZ4 frame.")));
        return std::nullopt;
    }
    maximumSize = std::max<qsizetype>(maximumSize, 0);
    const auto fail = [error](const QString& reason) {
        Error::fill(error, damagedFrameError(reason));
        return std::nullopt;
    };
    const FrameExtent extent = frameExtent(data);
    if (extent.fault == FrameFault::CutShort)
        return fail(QStringLiteral("The compressed data ends before its frame is complete."));
    if (extent.fault == FrameFault::OversizedBlock)
        return fail(QStringLiteral("A block is larger than its frame allows."));
    LZ4F_dctx* rawContext = nullptr;
    if (LZ4F_isError(LZ4F_createDecompressionContext(&rawContext, LZ4F_VERSION)) || !rawContext) {
        Error::fill(error, damagedFrameError(QStringLiteral("No decompression context could be made.")));
        return std::nullopt;
    }
    const std::unique_ptr<LZ4F_dctx, DecompressionContextFree> context(rawContext);

    // The decoder writes straight into the output, sized from the frame itself
    // (see frameExtent) so that a whole frame decodes in one allocation, and never
    // larger than what the blocks present decode to or than one byte beyond the
    // caller's limit. Should a recorded content size fall short, the output grows
    // geometrically within the same ceiling. Every call gets all the input that
    // is left.
    const char* source = data.constData();
    const size_t ceiling = std::min(extent.decodable, size_t(maximumSize) + 1);
    QByteArray output(qsizetype(std::max<size_t>(std::min(extent.expected, ceiling), 1)), Qt::Uninitialized);
    adviseHugePages(output.data(), size_t(output.size()));
    size_t size = 0;
    size_t position = 0;
    const auto tooLarge = [error, maximumSize] {
        Error::fill(error, lz4Error(QStringLiteral("The compressed data is too large."),
                                    QStringLiteral("It expands to more than %1 bytes.").arg(maximumSize)));
        return std::nullopt;
    };
    while (true) {
        if (position >= total) return fail(QStringLiteral("The compressed data ends before its frame is complete."));
        if (size == size_t(output.size())) {
            const size_t grown = std::min(std::max(size * 2, kChunkSize), ceiling);
            if (grown > size) {
                output.resize(qsizetype(grown));
                adviseHugePages(output.data() + size, size_t(output.size()) - size);
            }
        }
        size_t input = total - position;
        size_t produced = size_t(output.size()) - size;
        const size_t hint =
            LZ4F_decompress(context.get(), output.data() + size, &produced, source + position, &input, nullptr);
        if (LZ4F_isError(hint)) return fail(QString::fromLatin1(LZ4F_getErrorName(hint)));
        position += input;
        size += produced;
        if (size > size_t(maximumSize)) return tooLarge();
        if (hint == 0) return fittedToSize(std::move(output), size);  // the end mark: the frame is complete
        if (input == 0 && produced == 0) return fail(QStringLiteral("The decoder made no progress."));
    }
}

bool decompressLZ4Blocks(const QByteArray& data, qsizetype maximumSize, const LZ4BlockConsumer& consume) {
    const auto total = size_t(data.size());
    if (total < 4 || qFromLittleEndian<quint32>(data.constData()) != kFrameMagic) return false;
    LZ4F_dctx* rawContext = nullptr;
    if (LZ4F_isError(LZ4F_createDecompressionContext(&rawContext, LZ4F_VERSION)) || !rawContext) return false;
    const std::unique_ptr<LZ4F_dctx, DecompressionContextFree> context(rawContext);
    // The library reads the header and checks its checksum; the blocks are
    // then decoded here, each straight into one scratch block.
    LZ4F_frameInfo_t info{};
    size_t position = total;
    if (LZ4F_isError(LZ4F_getFrameInfo(context.get(), &info, data.constData(), &position))) return false;
    if (info.blockMode != LZ4F_blockIndependent || info.contentChecksumFlag != LZ4F_noContentChecksum ||
        info.blockChecksumFlag != LZ4F_noBlockChecksum || info.dictID != 0 || info.frameType != LZ4F_frame)
        return false;
    const int blockSizeID = info.blockSizeID == LZ4F_default ? int(LZ4F_max64KB) : int(info.blockSizeID);
    const size_t blockMaximum = size_t(1) << (8 + 2 * blockSizeID);
    // Grown to what the blocks present can decode to, never to what the header claims.
    std::unique_ptr<char[]> scratch;
    size_t scratchSize = 0;
    const char* bytes = data.constData();
    size_t size = 0;
    while (true) {
        if (position + 4 > total) return false;
        const quint32 word = qFromLittleEndian<quint32>(bytes + position);
        position += 4;
        if (word == 0) break;  // the end mark
        const size_t stored = word & 0x7FFFFFFFu;
        if (stored > blockMaximum || stored > total - position) return false;
        const char* block = bytes + position;
        size_t produced = stored;
        if (!(word & 0x80000000u)) {
            const size_t most = std::min(blockMaximum, stored * kMostBytesPerCompressedByte);
            if (scratchSize < most) {
                scratch = std::make_unique_for_overwrite<char[]>(most);
                scratchSize = most;
            }
            const int decoded = LZ4_decompress_safe(block, scratch.get(), int(stored), int(scratchSize));
            if (decoded < 0) return false;
            block = scratch.get();
            produced = size_t(decoded);
        }
        position += stored;
        if (size + produced > size_t(std::max<qsizetype>(maximumSize, 0))) return false;
        if (produced > 0 && !consume(qsizetype(size), block, qsizetype(produced))) return false;
        size += produced;
    }
    return info.contentSize == 0 || info.contentSize == size;
}

std::optional<QByteArray> compressLZ4NoHeaders(const QByteArray& data) {
    if (data.size() > LZ4_MAX_INPUT_SIZE) return std::nullopt;
    const int length = int(data.size());
    const int bound = LZ4_compressBound(length);
    QByteArray output(bound, Qt::Uninitialized);
    const int written = LZ4_compress_default(data.constData(), output.data(), length, bound);
    if (written <= 0) return std::nullopt;
    output.truncate(written);
    return output;
}

std::optional<QByteArray> decompressLZ4NoHeadersWithOriginalSize(const QByteArray& data, quint64 originalSize) {
    if (originalSize > quint64(INT_MAX) || data.size() > INT_MAX) return std::nullopt;
    // The size is the caller's claim: no block of these bytes decodes to more.
    if (originalSize > quint64(data.size()) * kMostBytesPerCompressedByte) return std::nullopt;
    QByteArray output(qsizetype(originalSize), Qt::Uninitialized);
    const int decoded = LZ4_decompress_safe(data.constData(), output.data(), int(data.size()), int(originalSize));
    if (decoded < 0 || quint64(decoded) != originalSize) return std::nullopt;
    return output;
}
