/*
 * Codes bytes as literals and runs. The compressors walk the input run by run, taking each run's
 * length and the choice between bare byte and marker pair from shared helpers; the decompressors
 * walk it token by token. The first pair writes through a raw pointer into a presized array and
 * truncates it at the end, while the second appends and gives the same bytes.
 */
#include "foundation/NSDataRLE.h"

#include <cstring>

namespace {

// The limit and the first marker belong together: 192 - 1 + 64 is 255, the largest marker a byte
// can hold. Changing one alone would overflow the marker or change the code.
constexpr int kLongestRun = 64;
constexpr uchar kFirstMarker = 192;

// The length (1 to 64) of the run of equal bytes that starts at `position`.
qsizetype runLengthAt(const uchar* bytes, qsizetype position, qsizetype length) {
    qsizetype run = 1;
    while (run < kLongestRun && position + run < length && bytes[position + run] == bytes[position]) ++run;
    return run;
}

// Whether a run must be written as marker and value rather than the bare byte.
bool needsMarker(qsizetype run, uchar value) { return run >= 2 || value >= kFirstMarker; }

// Three bytes of 5 become 194, 5, and a single 200 becomes 192, 200. A run of 130 is split into
// 64, 64 and 2, with markers 255, 255 and 193.
uchar markerFor(qsizetype run) { return uchar(kFirstMarker - 1 + run); }

const uchar* bytesOf(const QByteArray& data) { return reinterpret_cast<const uchar*>(data.constData()); }

}  // namespace

QByteArray compressRLE(const QByteArray& data) {
    const uchar* in = bytesOf(data);
    const qsizetype length = data.size();
    // Worst case: each input byte is a lone value of 192 or more and takes two bytes. The loop
    // below writes without bounds checks and relies on this size.
    QByteArray coded(2 * length, Qt::Uninitialized);
    auto* out = reinterpret_cast<uchar*>(coded.data());
    qsizetype written = 0;
    for (qsizetype position = 0; position < length;) {
        const qsizetype run = runLengthAt(in, position, length);
        if (needsMarker(run, in[position])) out[written++] = markerFor(run);
        out[written++] = in[position];
        position += run;
    }
    coded.truncate(written);
    return coded;
}

QByteArray decompressRLE(const QByteArray& data) {
    constexpr qsizetype kGrowth = 1000;
    const uchar* in = bytesOf(data);
    const qsizetype length = data.size();
    QByteArray decoded(length, Qt::Uninitialized);
    qsizetype written = 0;
    for (qsizetype position = 0; position < length;) {
        // A token writes at most 64 bytes, so 1000 free bytes always suffice for the next one. The
        // pointer is fetched after the resize because growing may move the buffer.
        if (decoded.size() - written < kGrowth) decoded.resize(decoded.size() + kGrowth);
        auto* out = reinterpret_cast<uchar*>(decoded.data());
        const uchar token = in[position++];
        if (token < kFirstMarker) {
            out[written++] = token;
        } else if (position < length) {
            const qsizetype run = token - (kFirstMarker - 1);
            std::memset(out + written, in[position++], size_t(run));
            written += run;
        }
    }
    decoded.truncate(written);
    return decoded;
}

QByteArray compressRLE_BASICSLOWVERSION(const QByteArray& data) {
    const uchar* in = bytesOf(data);
    const qsizetype length = data.size();
    QByteArray coded;
    for (qsizetype position = 0; position < length;) {
        const qsizetype run = runLengthAt(in, position, length);
        if (needsMarker(run, in[position])) {
            const char token[2] = {char(markerFor(run)), char(in[position])};
            coded.append(token, 2);
        } else {
            coded.append(char(in[position]));
        }
        position += run;
    }
    return coded;
}

QByteArray decompressRLE_BASICSLOWVERSION(const QByteArray& data) {
    const uchar* in = bytesOf(data);
    const qsizetype length = data.size();
    QByteArray decoded;
    for (qsizetype position = 0; position < length;) {
        const uchar token = in[position++];
        if (token < kFirstMarker) {
            decoded.append(char(token));
        } else if (position < length) {
            const char value = char(in[position++]);
            for (int i = 0; i < token - (kFirstMarker - 1); ++i) decoded.append(value);
        }
    }
    return decoded;
}
