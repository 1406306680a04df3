/*
 * Reads or skips an exact number of bytes through one loop, which differs only in where each piece
 * goes: onward through the caller's buffer, or repeatedly into the same scratch array.
 */
#include "foundation/NSInputStreamBytes.h"

#include "foundation/CocoaErrors.h"

#include <algorithm>
#include <array>

namespace {

// Reads `length` bytes in pieces of at most `room` bytes; `target(done)` says where
// the piece that starts after `done` bytes goes.
template <typename Target>
bool readPieces(QIODevice& stream, quint64 length, quint64 room, Target target, Error* error) {
    quint64 done = 0;
    while (done < length) {
        // A read may deliver less than asked for, so the loop advances by what arrived.
        const qint64 got = stream.read(target(done), qint64(std::min(length - done, room)));
        // Zero and negative results both end the read, and the error names the whole length
        // requested, not the remainder.
        if (got <= 0) return Error::fill(error, readPastEndError(length));
        done += quint64(got);
    }
    return true;
}

}  // namespace

bool readBytes(QIODevice& stream, void* buffer, quint64 length, Error* error) {
    auto* out = static_cast<char*>(buffer);
    return readPieces(stream, length, quint64(1) << 30, [out](quint64 done) { return out + done; }, error);
}

bool skipNumberOfBytes(QIODevice& stream, quint64 length, Error* error) {
    // Skipping 150000 bytes takes pieces of at most 65536, 65536 and 18928, each overwriting the
    // last.
    std::array<char, 65536> scratch;
    return readPieces(stream, length, scratch.size(), [&scratch](quint64) { return scratch.data(); }, error);
}

Error readPastEndError(quint64 wanted) {
    QVariantMap info;
    info.insert(Error::LocalizedDescriptionKey, QStringLiteral("The data ended early."));
    info.insert(Error::LocalizedFailureReasonKey,
                QStringLiteral("%1 more bytes were expected.").arg(wanted));
    return Error(NSCocoaErrorDomain, NSFileReadCorruptFileError, info);
}
