/*
 * Writes the sections of a PSD one after another to a forward-only stream, so every length field
 * is worked out before the bytes it covers. The section writers return nothing: a failure is kept
 * in the stream, and writeDocumentToDevice() asks for it once at the end. Writing to a path wraps
 * the same routine in a QSaveFile, which replaces the target only on commit.
 */
#include "formats/psd/OVPhotoshopDocumentWriter.h"

#include "formats/psd/OVHorizontalLineRLEEncoder.h"
#include "formats/psd/OVLayerInfoWriter.h"
#include "formats/psd/OVPSDOutputStream.h"

#include <QSaveFile>

#include <vector>

bool OVPhotoshopDocumentWriter::writeDocumentToFileAtPath(const QString& path, Error* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return Error::fill(error, Error::errorWithDomain(OVPSDOutputStream::ErrorDomain, OVPSDOutputStream::WriteFailed,
                                                         QStringLiteral("The file could not be created: %1")
                                                             .arg(file.errorString())));
    }
    if (!writeDocumentToDevice(file, error)) {
        // Discards the temporary file, leaving whatever was at the path before untouched.
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        return Error::fill(error, Error::errorWithDomain(OVPSDOutputStream::ErrorDomain, OVPSDOutputStream::WriteFailed,
                                                         QStringLiteral("The file could not be written: %1")
                                                             .arg(file.errorString())));
    }
    return true;
}

// The device must already be open for writing, and after a failure it may hold part of a document.
bool OVPhotoshopDocumentWriter::writeDocumentToDevice(QIODevice& device, Error* error) {
    OVPSDOutputStream stream(device);
    writeHeader(stream);
    stream.writeUInt32(0);  // no colour mode data
    writeImageResourceSection(stream);
    writeLayerAndMaskInformation(stream);
    writeImageDataSection(stream);
    if (stream.failed()) return Error::fill(error, stream.error());
    return true;
}

void OVPhotoshopDocumentWriter::writeHeader(OVPSDOutputStream& stream) const {
    stream.writeBytes(QByteArrayLiteral("8BPS"));
    stream.writeUInt16(1);
    stream.writeZeros(6);
    stream.writeUInt16(document_.numberOfChannelsInImage);
    stream.writeUInt32(document_.height);
    stream.writeUInt32(document_.width);
    stream.writeUInt16(document_.depth);
    stream.writeUInt16(uint16_t(document_.colorMode));
}

void OVPhotoshopDocumentWriter::writeImageResourceSection(OVPSDOutputStream& stream) const {
    std::vector<uint32_t> selections;
    for (const OVRLEOptimizedLayer& layer : document_.layers)
        if (layer.layer.selected) selections.push_back(layer.layer.identifier);
    const uint32_t selectionBytes = 4 * uint32_t(selections.size());
    // Each resource is a 12-byte head plus its data: 12 + 16, 12 + 2, and 12 + 2 + 4 per selected
    // layer. Two selected layers give 28 + 14 + 14 + 8 = 64. A resource added below must be added
    // to this sum as well.
    stream.writeUInt32(28 + 14 + 14 + selectionBytes);
    auto begin = [&stream](uint16_t identifier, uint32_t size) {
        stream.writeBytes(QByteArrayLiteral("8BIM"));
        stream.writeUInt16(identifier);
        stream.writeUInt16(0);  // empty name, padded
        stream.writeUInt32(size);
    };
    // Resolution: 16.16 fixed point, pixels per inch, shown in inches; twice.
    begin(1005, 16);
    for (int i = 0; i < 2; ++i) {
        // The whole part sits in the upper 16 bits, so 72 is written as 0x00480000.
        stream.writeUInt32(uint32_t(document_.resolution) << 16);
        stream.writeUInt16(1);
        stream.writeUInt16(1);
    }
    begin(1024, 2);
    stream.writeUInt16(0);
    begin(1069, selectionBytes + 2);
    stream.writeUInt16(uint16_t(selections.size()));
    for (uint32_t identifier : selections) stream.writeUInt32(identifier);
}

void OVPhotoshopDocumentWriter::writeLayerAndMaskInformation(OVPSDOutputStream& stream) const {
    const OVLayerInfoWriter layerInfo(document_.layers, document_.containsAlpha);
    // The 4 extra bytes are the empty global mask length written last. The sum is kept in 64 bits
    // so that it can be compared with the field's limit before it is narrowed.
    const uint64_t length = layerInfo.blockLength() + 4;
    if (length > 0xffffffffu) {
        stream.fail(OVPSDOutputStream::WriteFailed, QStringLiteral("The layers do not fit a PSD file (4 GB at most)."));
        return;
    }
    stream.writeUInt32(uint32_t(length));
    layerInfo.writeBlockToStream(stream);
    stream.writeUInt32(0);  // no global layer mask
}

void OVPhotoshopDocumentWriter::matteWithWhite(QByteArray& planes, uint64_t pixels) {
    auto* bytes = reinterpret_cast<uint8_t*>(planes.data());
    // The planes lie one after another, so alpha is the fourth; the caller has checked that there
    // are four of the right size.
    const uint8_t* alpha = bytes + 3 * pixels;
    for (uint64_t c = 0; c < 3; ++c) {
        // Adding 127 before the division rounds to nearest. A value of 100 with alpha 128 gives
        // (12800 + 32385 + 127) / 255 = 177; alpha 0 gives 255 and alpha 255 leaves the value as
        // it was.
        uint8_t* plane = bytes + c * pixels;
        for (uint64_t i = 0; i < pixels; ++i)
            plane[i] = uint8_t((uint32_t(plane[i]) * alpha[i] + 255u * (255u - alpha[i]) + 127u) / 255u);
    }
}

void OVPhotoshopDocumentWriter::writeImageDataSection(OVPSDOutputStream& stream) const {
    if (stream.failed() || (!layerGenerator && document_.completeImageData.isEmpty())) return;
    // The copy shares its bytes with the document until matteWithWhite() writes to it, which
    // detaches it, so the document's own planes stay unmatted.
    QByteArray planes = layerGenerator ? layerGenerator->separatedChannelsData() : document_.completeImageData;
    const uint64_t width = document_.width;
    const uint64_t rows = uint64_t(document_.height) * document_.numberOfChannelsInImage;
    // The matting and the row encoder work by offsets from these dimensions, so a source of any
    // other size has to be turned away first.
    if (uint64_t(planes.size()) != rows * width) {
        stream.fail(OVPSDOutputStream::BadPixelSource,
                    QStringLiteral("The merged image has %1 bytes instead of %2.").arg(planes.size()).arg(rows * width));
        return;
    }
    if (document_.containsAlpha && document_.colorMode == 3 && document_.numberOfChannelsInImage == 4)
        matteWithWhite(planes, uint64_t(document_.height) * width);
    stream.writeUInt16(1);
    // Compression 1 puts a table of two-byte packed row lengths, for all rows of all channels,
    // ahead of the rows. It is computed after the matting, since that changes the bytes to be
    // packed.
    QByteArray table(qsizetype(2 * rows), Qt::Uninitialized);
    OVHorizontalLineRLEEncoder::calculateRowLengths(reinterpret_cast<uint8_t*>(table.data()), planes, uint32_t(rows),
                                                    uint32_t(width));
    stream.writeBytes(table);
    stream.writePackedRows(planes, rows, width);
}
