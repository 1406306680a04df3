/*
 * Does bounded big-endian reads over a QIODevice for the section parsers built on it. The number
 * reads, readKey and the buffer forms all end in the raw-pointer readInto, which looks at the
 * failure state and at bytesLeft before it touches the stream. The failure text doubles as the
 * failed state, so a caller can make several reads in a row and test failed() once, before it uses
 * the values.
 */
#include "formats/psd/OVGenericParser.h"

#include <QBuffer>

#include <algorithm>

OVGenericParser::OVGenericParser(std::shared_ptr<QIODevice> inputStream) : inputStream_(std::move(inputStream)) {}

void OVGenericParser::fail(const QString& reason) {
    // An empty text means "not failed", so a reason must not be empty, or failed() stays false and
    // reading goes on.
    if (failure_.isEmpty()) failure_ = reason;
}

std::shared_ptr<QIODevice> OVGenericParser::streamOverData(const QByteArray& data) {
    auto buffer = std::make_shared<QBuffer>();
    // The data is set before open because a QBuffer ignores setData while it is open. The buffer
    // holds its own QByteArray, so the caller's may go away.
    buffer->setData(data);
    (void)buffer->open(QIODevice::ReadOnly);
    return buffer;
}

uint32_t OVGenericParser::bigEndian32(const QByteArray& bytes, qsizetype at) {
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.constData()) + at;
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}

void OVGenericParser::limitTo(uint64_t length) {
    // The clamp leaves room to add the position without overflow. The limit is an absolute
    // position, and a second call replaces the first.
    end_ = inputStream_ ? inputStream_->pos() + qint64(std::min<uint64_t>(length, INT64_MAX / 2)) : 0;
}

uint64_t OVGenericParser::bytesLeft() const {
    if (!inputStream_ || !inputStream_->isOpen()) return 0;
    const qint64 size = inputStream_->size();
    // A limit past the end of the stream gives way to the stream's size. With size 100 and a limit
    // at 80, position 70 leaves 10 bytes; position 90 gives −10, which is returned as 0.
    const qint64 left = (end_ >= 0 ? std::min(end_, size) : size) - inputStream_->pos();
    return left > 0 ? uint64_t(left) : 0;
}

void OVGenericParser::failInside(const char* what) {
    fail(QStringLiteral("The file ends inside %1.").arg(QLatin1String(what)));
}

bool OVGenericParser::readInto(uint8_t* bytes, uint64_t length, const char* what) {
    if (failed()) return false;
    if (length > bytesLeft() ||
        inputStream_->read(reinterpret_cast<char*>(bytes), qint64(length)) != qint64(length)) {
        failInside(what);
        return false;
    }
    return true;
}

bool OVGenericParser::readInto(QByteArray& buffer, uint64_t length, const char* what) {
    if (failed()) return false;
    if (length > bytesLeft()) {
        failInside(what);
        return false;
    }
    // Resizing a shared array would copy old bytes that are about to be overwritten, so a shared
    // one is replaced by a new array instead.
    if (buffer.isDetached()) {
        buffer.resize(qsizetype(length));
    } else {
        buffer = QByteArray(qsizetype(length), Qt::Uninitialized);
    }
    return readInto(reinterpret_cast<uint8_t*>(buffer.data()), length, what);
}

uint8_t OVGenericParser::readUInt8() {
    uint8_t byte = 0;
    return readInto(&byte, 1, "a number") ? byte : 0;
}

// A failed read gives 0, which looks just like a stored 0; only failed() tells them apart.
uint16_t OVGenericParser::readUInt16() {
    uint8_t b[2] = {};
    return readInto(b, 2, "a number") ? uint16_t((b[0] << 8) | b[1]) : 0;
}

uint32_t OVGenericParser::readUInt32() {
    uint8_t b[4] = {};
    if (!readInto(b, 4, "a number")) return 0;
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}

QString OVGenericParser::readKey() {
    char key[4] = {};
    if (!readInto(reinterpret_cast<uint8_t*>(key), 4, "a key")) return QString();
    // The explicit length keeps zero bytes in the text, so a key that was read is never null,
    // while a failed read returns a null string.
    return QString::fromLatin1(key, 4);
}

QByteArray OVGenericParser::readBytes(uint64_t length, const char* what) {
    if (failed()) return QByteArray();
    if (length > bytesLeft()) {
        failInside(what);
        return QByteArray();
    }
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    if (!readInto(reinterpret_cast<uint8_t*>(bytes.data()), length, what)) return QByteArray();
    return bytes;
}

bool OVGenericParser::skipBytes(uint64_t length, const char* what) {
    if (failed()) return false;
    // Checked before seeking because a seek, unlike a read, can succeed beyond the end of a file.
    if (length > bytesLeft()) {
        failInside(what);
        return false;
    }
    return inputStream_->seek(inputStream_->pos() + qint64(length));
}
