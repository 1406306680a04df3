#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <memory>

// The base of the PSD section parsers: a stream and big-endian reads that
// never go past its end. A read that would is not done; the parser is then
// failed, with the reason kept, and every later read gives zeros. Nothing is
// allocated for a length before it is known to fit in what is left.
class OVGenericParser {
public:
    explicit OVGenericParser(std::shared_ptr<QIODevice> inputStream);
    virtual ~OVGenericParser() = default;
    OVGenericParser(const OVGenericParser&) = delete;
    OVGenericParser& operator=(const OVGenericParser&) = delete;

    const std::shared_ptr<QIODevice>& inputStream() const { return inputStream_; }
    void setInputStream(std::shared_ptr<QIODevice> inputStream) { inputStream_ = std::move(inputStream); }

    bool failed() const { return !failure_.isEmpty(); }
    const QString& failureReason() const { return failure_; }
    // Keeps the first reason only.
    void fail(const QString& reason);

    // The big-endian 32-bit number at `at` of bytes the caller has checked.
    static uint32_t bigEndian32(const QByteArray& bytes, qsizetype at);
    // A stream over bytes already in memory.
    static std::shared_ptr<QIODevice> streamOverData(const QByteArray& data);
    // Ends what this parser may read `length` bytes after the stream's position,
    // so that a section is parsed straight from a stream that holds more.
    void limitTo(uint64_t length);

protected:
    uint64_t bytesLeft() const;
    uint8_t readUInt8();
    uint16_t readUInt16();
    int16_t readInt16() { return int16_t(readUInt16()); }
    uint32_t readUInt32();
    int32_t readInt32() { return int32_t(readUInt32()); }
    // Four bytes as Latin-1 text ("8BIM", "lsct").
    QString readKey();
    // `length` bytes, or empty and failed when fewer are left; `what` names them in the reason.
    QByteArray readBytes(uint64_t length, const char* what);
    [[nodiscard]] bool skipBytes(uint64_t length, const char* what);
    // `length` bytes into `bytes`, or failed when fewer are left.
    [[nodiscard]] bool readInto(uint8_t* bytes, uint64_t length, const char* what);
    // `length` bytes into `buffer`, resized to them; its memory is kept (grown
    // when short) while nothing else shares it, for bytes read again and again.
    [[nodiscard]] bool readInto(QByteArray& buffer, uint64_t length, const char* what);
    // Fails with the reason that the file ends inside `what`.
    void failInside(const char* what);

private:
    std::shared_ptr<QIODevice> inputStream_;
    qint64 end_ = -1;  // where reading ends; the stream's end when negative
    QString failure_;
};
