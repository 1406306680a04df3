/*
 * Pushes raw bytes into a stream until all are taken, and produces padding by sending one filled
 * block repeatedly through the same loop. Nothing is rolled back, so a failure can leave part of
 * the data written.
 */
#include "foundation/NSOutputStreamBytes.h"

#include "foundation/CocoaErrors.h"

#include <algorithm>
#include <array>

bool writeBytes(QIODevice& stream, const void* bytes, quint64 length, Error* error) {
    const auto* in = static_cast<const char*>(bytes);
    quint64 done = 0;
    while (done < length) {
        // write may take fewer bytes than offered, so the next pass resumes after those taken. The
        // 1 GiB cap keeps the unsigned length within qint64.
        const qint64 wrote = stream.write(in + done, qint64(std::min(length - done, quint64(1) << 30)));
        // Zero counts as failure too; a stream that takes nothing would otherwise loop forever.
        if (wrote <= 0) {
            QVariantMap info;
            info.insert(Error::LocalizedDescriptionKey, QStringLiteral("The data could not be written."));
            if (!stream.errorString().isEmpty()) info.insert(Error::LocalizedFailureReasonKey, stream.errorString());
            return Error::fill(error, Error(NSCocoaErrorDomain, NSFileWriteUnknownError, info));
        }
        done += quint64(wrote);
    }
    return true;
}

bool writeRepeatedValue(QIODevice& stream, quint8 value, quint64 count, Error* error) {
    std::array<quint8, 65536> run;
    run.fill(value);
    // A count of 150000 goes out as 65536, 65536 and 18928 bytes.
    for (quint64 done = 0; done < count;) {
        const quint64 step = std::min<quint64>(count - done, run.size());
        if (!writeBytes(stream, run.data(), step, error)) return false;
        done += step;
    }
    return true;
}
