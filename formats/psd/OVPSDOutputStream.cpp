/*
 * Splits integers into bytes, highest first, and sends all output through one private `write`,
 * which counts the accepted bytes and turns a short write into the stream's error. Once an error
 * is set, by the device or by a caller of `fail`, nothing more reaches the device.
 */
#include "formats/psd/OVPSDOutputStream.h"

#include "formats/psd/OVHorizontalLineRLEEncoder.h"

#include <QIODevice>

const QString OVPSDOutputStream::ErrorDomain = QStringLiteral("OVPhotoshopDocumentWriterErrorDomain");

void OVPSDOutputStream::writeUInt8(uint8_t value) {
    const char byte = char(value);
    write(&byte, 1);
}

void OVPSDOutputStream::writeUInt16(uint16_t value) {
    const char bytes[2] = {char(value >> 8), char(value & 0xff)};
    write(bytes, 2);
}

void OVPSDOutputStream::writeUInt32(uint32_t value) {
    const char bytes[4] = {char(value >> 24), char((value >> 16) & 0xff), char((value >> 8) & 0xff),
                           char(value & 0xff)};
    write(bytes, 4);
}

void OVPSDOutputStream::writeBytes(const QByteArray& bytes) { write(bytes.constData(), bytes.size()); }

// Writes in pieces of at most 16 bytes, so 40 zeros go out as 16, 16 and 8. The `failed()` test
// ends a long run early once the device has refused data.
void OVPSDOutputStream::writeZeros(uint64_t count) {
    static const char zeros[16] = {};
    while (count > 0 && !failed()) {
        const uint64_t n = count < sizeof zeros ? count : sizeof zeros;
        write(zeros, qint64(n));
        count -= n;
    }
}

void OVPSDOutputStream::writePackedRows(const QByteArray& data, uint64_t rows, uint64_t rowLength) {
    // The channel is packed whole and written at once: one large write skips the device's buffer.
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    QByteArray packed;
    // Leaves some room for packed rows that come out larger than their input.
    packed.reserve(data.size() + data.size() / 64 + 16);
    // Stops at the last whole row in the data, so 25 bytes with a row length of 10 pack two rows.
    // The row length must fit in 16 bits because of the cast below.
    for (uint64_t y = 0; y < rows && (y + 1) * rowLength <= uint64_t(data.size()); ++y)
        OVHorizontalLineRLEEncoder::compressRow(bytes + y * rowLength, uint16_t(rowLength), packed);
    writeBytes(packed);
}

void OVPSDOutputStream::fail(ErrorCode code, const QString& reason) {
    if (!failed()) error_ = Error::errorWithDomain(ErrorDomain, code, reason);
}

// Empty writes are ignored and are not failures. After a short write `written_` stays as it was,
// so it counts only complete writes.
void OVPSDOutputStream::write(const char* bytes, qint64 length) {
    if (failed() || length <= 0) return;
    const qint64 n = device_.write(bytes, length);
    if (n != length) {
        const QString detail = device_.errorString();
        fail(WriteFailed, detail.isEmpty() ? QStringLiteral("The file could not be written.")
                                           : QStringLiteral("The file could not be written: %1").arg(detail));
        return;
    }
    written_ += uint64_t(n);
}
