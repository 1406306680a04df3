/*
 * Turns separate channel planes into interleaved pixels by writing each plane at a stride of n
 * samples into a zero-filled result.
 */
#include "formats/psd/OVMultipleChannelsSerializer.h"

#include <algorithm>
#include <cstring>

QByteArray OVMultipleChannelsSerializer::serializeChannels(const QList<QByteArray>& channels, uint16_t depth) {
    if (channels.isEmpty()) return QByteArray();
    if (channels.size() == 1) return channels.first();
    const qsizetype n = channels.size();
    // Bytes per sample: depth 8 gives 1, 16 gives 2, and a depth below 8 is raised to 1 so the
    // divisions below stay valid.
    const qsizetype s = std::max<qsizetype>(1, depth / 8);
    const qsizetype samples = channels.first().size() / s;
    QByteArray result(samples * n * s, '\0');
    char* out = result.data();
    for (qsizetype i = 0; i < n; ++i) {
        const QByteArray& plane = channels[i];
        // A short plane stops here early, which leaves its remaining samples at zero.
        const qsizetype count = std::min(samples, plane.size() / s);
        const char* in = plane.constData();
        if (s == 1) {
            for (qsizetype k = 0; k < count; ++k) out[k * n + i] = in[k];
        } else {
            for (qsizetype k = 0; k < count; ++k) std::memcpy(out + (k * n + i) * s, in + k * s, size_t(s));
        }
    }
    return result;
}
