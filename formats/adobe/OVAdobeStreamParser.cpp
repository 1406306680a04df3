/*
 * Supplies reads and checks that work on the stream position and failure state inherited from the
 * base parser. The text readers consume their bytes first and depend on the failure state, whereas
 * readImageRows compares sizes with bytesLeft beforehand, so that an oversized picture is turned
 * down without failing the parser. Decoded pixels leave through handOver, which expects a name of
 * the shape freshTemporaryName makes.
 */
#include "formats/adobe/OVAdobeStreamParser.h"

#include "engine/storage/KivStorageManager.h"
#include "formats/psd/OVHorizontalLineRLEDecoder.h"
#include "formats/psd/OVPhotoshopDocument.h"

#include <QUuid>

bool OVAdobeStreamParser::fitsStorageLimits(uint32_t width, uint32_t height) {
    const KivStorageManager& manager = KivStorageManager::sharedInstance();
    // The product is taken in 64 bits, since sides such as 70000 × 70000 give 4,900,000,000,
    // beyond 32 bits.
    return width > 0 && height > 0 && width <= manager.maxImageSize() && height <= manager.maxImageSize() &&
           uint64_t(width) * height <= manager.maxImagePixels();
}

QString OVAdobeStreamParser::freshTemporaryName(const QString& folder) {
    return folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString OVAdobeStreamParser::handOver(const TempDataBlock& block, const QVariantMap& dictionary,
                                      const QString& tempName, const QByteArray& data) {
    if (block) {
        block(dictionary, data);
        return QString();
    }
    // Splits at the first slash: "a/b" is saved in folder "a" as file "b".
    const qsizetype slash = tempName.indexOf(QLatin1Char('/'));
    return OVPhotoshopDocument::saveTemporaryData(tempName.left(slash), tempName.mid(slash + 1), data);
}

QString OVAdobeStreamParser::readUnicodeString() {
    const uint32_t count = readUInt32();
    const QByteArray bytes = readBytes(uint64_t(count) * 2, "a text");
    // Has to precede the sizing of the text: count comes from the file, and the loop below reads 2
    // × count bytes without further checks.
    if (failed()) return QString();
    QString text(qsizetype(count), Qt::Uninitialized);
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.constData());
    for (uint32_t i = 0; i < count; ++i) text[qsizetype(i)] = QChar(char16_t((b[2 * i] << 8) | b[2 * i + 1]));
    return text;
}

QString OVAdobeStreamParser::readPascalString() {
    const uint8_t length = readUInt8();
    return QString::fromLatin1(readBytes(length, "a name"));
}

std::optional<QByteArray> OVAdobeStreamParser::readImageRows(uint8_t compression, uint32_t rows, uint32_t rowLength,
                                                             uint64_t& consumed, bool anyPacked) {
    consumed = 0;
    if (compression == 0) {
        const uint64_t size = uint64_t(rows) * rowLength;
        if (size > bytesLeft()) return std::nullopt;
        consumed = size;
        return readBytes(size, "a picture");
    }
    if (compression != 1 && !anyPacked) return std::nullopt;
    if (uint64_t(rows) * 2 > bytesLeft()) return std::nullopt;
    const QByteArray table = readBytes(uint64_t(rows) * 2, "a row table");
    const auto* counts = reinterpret_cast<const uint8_t*>(table.constData());
    const uint64_t packedSize = OVHorizontalLineRLEDecoder::packedSizeOfTable(counts, rows);
    if (failed() || packedSize > bytesLeft()) return std::nullopt;
    const QByteArray packed = readBytes(packedSize, "packed rows");
    if (failed()) return std::nullopt;
    // Set before decoding, so a caller still learns how many bytes were taken when a row below
    // turns out bad.
    consumed = uint64_t(table.size()) + packedSize;
    QByteArray out(qsizetype(uint64_t(rows) * rowLength), Qt::Uninitialized);
    const auto* in = reinterpret_cast<const uint8_t*>(packed.constData());
    auto* row = reinterpret_cast<uint8_t*>(out.data());
    for (uint32_t y = 0; y < rows; ++y, row += rowLength) {
        // Packed length of this row, big-endian: bytes 1 and 2 give 258. The input advances by
        // this count, whatever the decoder used of it.
        const uint32_t count = uint32_t((counts[2 * y] << 8) | counts[2 * y + 1]);
        // The output buffer starts uninitialized, so a row that is not filled exactly must discard
        // the whole picture.
        if (OVHorizontalLineRLEDecoder::decodeRow(in, count, row, rowLength) != rowLength) return std::nullopt;
        in += count;
    }
    return out;
}

int64_t OVAdobeStreamParser::position() const { return inputStream() ? inputStream()->pos() : 0; }

bool OVAdobeStreamParser::seekTo(int64_t end, const char* what) {
    if (failed() || !inputStream()) return false;
    // A target equal to the size is allowed, as a last record may end with the data.
    if (end < 0 || end > inputStream()->size()) {
        fail(QStringLiteral("The file ends inside %1.").arg(QLatin1String(what)));
        return false;
    }
    return inputStream()->seek(end);
}
