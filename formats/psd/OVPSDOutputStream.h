#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class QIODevice;

// Big-endian writing to a device for the PSD writer. The first failure (a
// device that takes fewer bytes than given, or a fault the writer reports
// itself) is kept and every later write is skipped, so the writer can go on
// without checking each call and ask `failed()` at the end.
class OVPSDOutputStream {
public:
    static const QString ErrorDomain;  // "OVPhotoshopDocumentWriterErrorDomain"
    enum ErrorCode : qint64 { WriteFailed = 1, BadPixelSource = 2 };

    explicit OVPSDOutputStream(QIODevice& device) : device_(device) {}

    void writeUInt8(uint8_t value);
    void writeUInt16(uint16_t value);
    void writeUInt32(uint32_t value);
    void writeInt16(int16_t value) { writeUInt16(uint16_t(value)); }
    void writeInt32(int32_t value) { writeUInt32(uint32_t(value)); }
    void writeBytes(const QByteArray& bytes);
    void writeZeros(uint64_t count);
    // The rows packed one after another (PackBits), without their table.
    void writePackedRows(const QByteArray& data, uint64_t rows, uint64_t rowLength);

    // Records the first failure; later ones are dropped.
    void fail(ErrorCode code, const QString& reason);
    [[nodiscard]] bool failed() const { return error_.isValid(); }
    const Error& error() const { return error_; }
    uint64_t bytesWritten() const { return written_; }
    QIODevice& device() { return device_; }

private:
    void write(const char* bytes, qint64 length);

    QIODevice& device_;
    Error error_;
    uint64_t written_ = 0;
};
