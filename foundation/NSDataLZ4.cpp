#include "foundation/NSDataLZ4.h"

#include "foundation/CocoaErrors.h"

#include <lz4.h>
#include <lz4frame.h>

#include <QtEndian>

#include <algorithm>
#include <climits>
#include <memory>

namespace {

constexpr size_t kChunkSize = 4194304;  // 4 MB: the largest LZ4 frame block
constexpr quint32 kFrameMagic = 0x184D2204;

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

}  // namespace

std::optional<QByteArray> compressLZ4(const QByteArray& data) {
    const LZ4F_preferences_t preferences = framePreferences();
    const size_t scratchSize = LZ4F_compressFrameBound(kChunkSize, nullptr);
    const auto scratch = std::make_unique_for_overwrite<char[]>(scratchSize);
    const auto length = size_t(data.size());

    if (length < kChunkSize) {
        const size_t written = LZ4F_compressFrame(scratch.get(), scratchSize, data.constData(), length, &preferences);
        if (LZ4F_isError(written)) return std::nullopt;
        return QByteArray(scratch.get(), qsizetype(written));
    }

    LZ4F_cctx* rawContext = nullptr;
    if (LZ4F_isError(LZ4F_createCompressionContext(&rawContext, LZ4F_VERSION)) || !rawContext) return std::nullopt;
    const std::unique_ptr<LZ4F_cctx, CompressionContextFree> context(rawContext);

    QByteArray output;
    size_t written = LZ4F_compressBegin(context.get(), scratch.get(), scratchSize, &preferences);
    if (LZ4F_isError(written)) return std::nullopt;
    output.append(scratch.get(), qsizetype(written));
    for (size_t offset = 0; offset < length; offset += kChunkSize) {
        const size_t chunk = std::min(kChunkSize, length - offset);
        written = LZ4F_compressUpdate(context.get(), scratch.get(), scratchSize, data.constData() + offset, chunk,
                                      nullptr);
        if (LZ4F_isError(written)) return std::nullopt;
        output.append(scratch.get(), qsizetype(written));
    }
    written = LZ4F_compressEnd(context.get(), scratch.get(), scratchSize, nullptr);
    if (LZ4F_isError(written)) return std::nullopt;
    output.append(scratch.get(), qsizetype(written));
    return output;
}

std::optional<QByteArray> decompressLZ4(const QByteArray& data, qsizetype maximumSize, Error* error) {
    const auto total = size_t(data.size());
    if (total < 4 || qFromLittleEndian<quint32>(data.constData()) != kFrameMagic) {
        Error::fill(error, lz4Error(QStringLiteral("The data is not LZ4-compressed."),
                                    QStringLiteral("The data does not begin with an LZ4 frame.")));
        return std::nullopt;
    }
    LZ4F_dctx* rawContext = nullptr;
    if (LZ4F_isError(LZ4F_createDecompressionContext(&rawContext, LZ4F_VERSION)) || !rawContext) {
        Error::fill(error, damagedFrameError(QStringLiteral("No decompression context could be made.")));
        return std::nullopt;
    }
    const std::unique_ptr<LZ4F_dctx, DecompressionContextFree> context(rawContext);
    maximumSize = std::max<qsizetype>(maximumSize, 0);
    const auto fail = [error](const QString& reason) {
        Error::fill(error, damagedFrameError(reason));
        return std::nullopt;
    };

    // The decoder writes straight into the output, which grows geometrically and
    // never holds more than one byte beyond the caller's limit; every call gets
    // all the input that is left.
    const char* source = data.constData();
    const auto limit = size_t(maximumSize);
    QByteArray output;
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
            const size_t grown = std::min(std::max(size * 2, kChunkSize), limit + 1);
            if (grown <= size) return tooLarge();
            output.resize(qsizetype(grown));
        }
        size_t input = total - position;
        size_t produced = size_t(output.size()) - size;
        const size_t hint =
            LZ4F_decompress(context.get(), output.data() + size, &produced, source + position, &input, nullptr);
        if (LZ4F_isError(hint)) return fail(QString::fromLatin1(LZ4F_getErrorName(hint)));
        position += input;
        size += produced;
        if (size > limit) return tooLarge();
        if (hint == 0) {  // the end mark: the frame is complete
            output.truncate(qsizetype(size));
            return output;
        }
        if (input == 0 && produced == 0) return fail(QStringLiteral("The decoder made no progress."));
    }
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
    QByteArray output(qsizetype(originalSize), Qt::Uninitialized);
    const int decoded = LZ4_decompress_safe(data.constData(), output.data(), int(data.size()), int(originalSize));
    if (decoded < 0 || quint64(decoded) != originalSize) return std::nullopt;
    return output;
}
