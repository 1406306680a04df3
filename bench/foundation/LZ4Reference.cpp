/*
 * Wraps liblz4's frame calls so that failure shows as an empty array or a count of 0. Both
 * decoding functions share one path, in which the output's size on entry is the decoder's
 * capacity.
 */
#include "bench/foundation/LZ4Reference.h"

#include <lz4frame.h>

namespace {

LZ4F_preferences_t referencePreferences() {
    LZ4F_preferences_t preferences{};
    preferences.frameInfo.blockSizeID = LZ4F_max4MB;
    preferences.frameInfo.blockMode = LZ4F_blockIndependent;
    preferences.compressionLevel = 1;
    preferences.autoFlush = 1;
    return preferences;
}

}  // namespace

QByteArray referenceCompressLZ4(const QByteArray& data) {
    const LZ4F_preferences_t preferences = referencePreferences();
    // The bound must come from the same preferences as the compression, which refuses a smaller
    // output.
    const size_t bound = LZ4F_compressFrameBound(size_t(data.size()), &preferences);
    QByteArray output(qsizetype(bound), Qt::Uninitialized);
    const size_t written = LZ4F_compressFrame(output.data(), bound, data.constData(), size_t(data.size()), &preferences);
    output.truncate(LZ4F_isError(written) ? 0 : qsizetype(written));
    return output;
}

size_t referenceDecompressLZ4Into(const QByteArray& frame, QByteArray& output) {
    LZ4F_dctx* context = nullptr;
    if (LZ4F_isError(LZ4F_createDecompressionContext(&context, LZ4F_VERSION))) return 0;
    // Goes in as capacity and comes out as bytes written. A positive hint is no error, so a frame
    // cut short returns what was decoded so far.
    size_t produced = size_t(output.size());
    size_t consumed = size_t(frame.size());
    const size_t hint = LZ4F_decompress(context, output.data(), &produced, frame.constData(), &consumed, nullptr);
    LZ4F_freeDecompressionContext(context);
    return LZ4F_isError(hint) ? 0 : produced;
}

QByteArray referenceDecompressLZ4(const QByteArray& frame, qsizetype decodedSize) {
    QByteArray output(decodedSize, Qt::Uninitialized);
    output.truncate(qsizetype(referenceDecompressLZ4Into(frame, output)));
    return output;
}

