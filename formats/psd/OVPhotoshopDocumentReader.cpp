/*
 * Walks a PSD front to back in the order its sections are stored: signature and header, colour
 * mode data, image resources, layers, merged image. document() starts the one parse, and
 * parseDocument() runs the steps over a single stream, so each step has to leave the position at
 * the start of the next section. Damage is noted through the base parser's failed() and
 * failureReason(), while refusals go straight to error_ by refuse(); parseDocument() turns the
 * first kind into DamagedFile. The layers and then the merged image work in the same two buffers,
 * bytesRead_ and pixels_.
 */
#include "formats/psd/OVPhotoshopDocumentReader.h"

#include "engine/storage/KivStorageManager.h"
#include "formats/psd/OVChannelInterleaver.h"
#include "formats/psd/OVChannelRows.h"
#include "formats/psd/OVImageResourcesSectionParser.h"
#include "formats/psd/OVLayerAndMaskSectionParser.h"

#include <QDir>
#include <QFile>

const QString OVPhotoshopDocumentReader::ErrorDomain = QStringLiteral("OVPhotoshopDocumentReaderErrorDomain");

namespace {
// The colour channels of the colour modes the program has pixel formats for.
int colourChannelsOfMode(uint32_t mode) {
    // Zero means no pixel format, which readHeader() turns into a refusal. The count is also the
    // least number of channels the header may state and the number handed to the layer parser, so
    // a new mode here affects all three.
    switch (mode) {
        case 1: return 1;  // greyscale
        case 3: return 3;  // RGB
        case 4: return 4;  // CMYK
        default: return 0;
    }
}
}  // namespace

OVPhotoshopDocumentReader::OVPhotoshopDocumentReader(const QString& path)
    : OVGenericParser(std::make_shared<QFile>(path)) {}

OVPhotoshopDocumentReader::OVPhotoshopDocumentReader(std::shared_ptr<QIODevice> inputStream)
    : OVGenericParser(std::move(inputStream)) {}

std::shared_ptr<OVPhotoshopDocument> OVPhotoshopDocumentReader::document() {
    if (!parsed_) {
        // Set before parsing, so that a failed parse is not tried again on a stream already read
        // and closed; later calls return the same null.
        parsed_ = true;
        document_ = parseDocument();
        bytesRead_ = QByteArray();
        pixels_ = QByteArray();
        if (inputStream()) inputStream()->close();
    }
    return document_;
}

QVariantMap OVPhotoshopDocumentReader::serializedDocument() {
    const auto parsed = document();
    return parsed ? parsed->toDictionary() : QVariantMap();
}

// Works on the storage manager's shared temporary directory, not on one reader's output, so files
// that another read still needs would go too.
void OVPhotoshopDocumentReader::deleteTempFiles() {
    const QDir temporary(KivStorageManager::sharedInstance().temporaryDirectory());
    for (const char* folder : {"completeImageData", "layerData", "maskData"})
        QDir(temporary.filePath(QLatin1String(folder))).removeRecursively();
}

// Keeps the first reason only. parseDocument() relies on this: it calls refuse(DamagedFile, ...)
// whenever readHeader() returns false, and that takes effect only if no more exact refusal was
// recorded.
void OVPhotoshopDocumentReader::refuse(ErrorCode code, const QString& reason) {
    if (!error_) error_ = Error::errorWithDomain(ErrorDomain, code, reason);
}

bool OVPhotoshopDocumentReader::isFileValid() {
    const auto& stream = inputStream();
    // A stream that is already open is used as it is, from its current position.
    if (!stream || (!stream->isOpen() && !stream->open(QIODevice::ReadOnly))) {
        refuse(NotAPSDFile, QStringLiteral("The file cannot be opened."));
        return false;
    }
    const QString signature = readKey();
    const uint16_t version = readUInt16();
    if (failed() || signature != QLatin1String("8BPS") || version != 1 || bytesLeft() == 0) {
        refuse(NotAPSDFile, QStringLiteral("The file is not a PSD file of version 1."));
        return false;
    }
    return true;
}

bool OVPhotoshopDocumentReader::readHeader(OVPhotoshopDocument& document) {
    (void)skipBytes(6, "the header");
    const uint16_t channels = readUInt16();
    const uint32_t height = readUInt32();
    const uint32_t width = readUInt32();
    document.depth = readUInt16();
    document.colorMode = readUInt16();
    // One check covers all the reads above. It returns without a reason in error_, and
    // parseDocument() then supplies DamagedFile.
    if (failed()) return false;
    if (document.depth != 8) {
        refuse(UnsupportedFile, QStringLiteral("Files of %1 bits per channel are not read; only 8.").arg(document.depth));
        return false;
    }
    const int colour = colourChannelsOfMode(document.colorMode);
    if (colour == 0) {
        refuse(UnsupportedFile, QStringLiteral("The colour mode %1 has no pixel format here.").arg(document.colorMode));
        return false;
    }
    // Channels beyond the mode's own are allowed, because alpha and spot channels are counted here
    // too: an RGB file with 4 passes, one with 2 is refused.
    if (channels < colour || channels > 56) {
        refuse(UnsupportedFile, QStringLiteral("%1 channels do not fit the colour mode %2.")
                                    .arg(channels)
                                    .arg(document.colorMode));
        return false;
    }
    QString reason;
    // The sides are compared as 32-bit values before any narrowing: 70000 cast to uint16_t would
    // become 4464 and look like a valid side. The order of the conditions also keeps
    // rectangleIsAllowed() from getting a side that does not fit int32_t.
    if (height == 0 || width == 0 || height > uint32_t(OVLayerAndMaskSectionParser::MaximumSide) ||
        width > uint32_t(OVLayerAndMaskSectionParser::MaximumSide) ||
        !OVLayerAndMaskSectionParser::rectangleIsAllowed(0, 0, int32_t(height), int32_t(width), &reason)) {
        refuse(UnsupportedFile, QStringLiteral("An image of %1 × %2 pixels is empty or beyond the image limits.")
                                    .arg(width)
                                    .arg(height));
        return false;
    }
    document.numberOfChannelsInImage = channels;
    document.height = uint16_t(height);
    document.width = uint16_t(width);
    document.tempDataBlock = tempDataBlock_;
    return true;
}

void OVPhotoshopDocumentReader::parseIndentifiersOfSelectedLayersAndResolution() {
    const QByteArray section = readBytes(readUInt32(), "the image resources");
    if (failed()) return;
    OVImageResourcesSectionParser parser(streamOverData(section));
    identifiersOfSelectedLayers_ = parser.identifiersOfSelectedLayers();
    resolutionOfImage_ = parser.resolutionOfImage();
    spotChannels_ = parser.numberOfSpotChannels();
    // The section has a parser of its own with its own failure state, so a failure must be copied
    // here or the read would go on.
    if (parser.failed()) fail(parser.failureReason());
}

void OVPhotoshopDocumentReader::setLayerInformationForDocument(OVPhotoshopDocument& document) {
    const uint32_t sectionLength = readUInt32();
    if (failed() || sectionLength == 0) return;
    if (sectionLength < 4 || sectionLength > bytesLeft()) {
        fail(QStringLiteral("The layer and mask section runs past the file."));
        return;
    }
    const uint32_t infoLength = readUInt32();
    // sectionLength is at least 4 here, so the subtraction cannot wrap, and this check protects
    // the skip at the end in the same way: a section of 100 bytes with 60 of layer information
    // leaves 36 to pass over.
    if (infoLength > sectionLength - 4) {
        fail(QStringLiteral("The layer information is longer than its section."));
        return;
    }
    if (infoLength > 0) {
        // Parsed straight from the file, one record's channels at a time.
        const qint64 end = inputStream()->pos() + qint64(infoLength);
        OVLayerAndMaskSectionParser parser(inputStream());
        parser.limitTo(infoLength);
        parser.tempDataBlock = tempDataBlock_;
        parser.numberOfChannelsInImage = uint16_t(colourChannelsOfMode(document.colorMode));
        parser.colorMode = document.colorMode;
        parser.documentWidth = document.width;
        parser.documentHeight = document.height;
        // Lends both buffers to the layer parser; the same call after layers() takes them back for
        // the merged image.
        parser.exchangeBuffers(bytesRead_, pixels_);
        document.layers = parser.layers();
        parser.exchangeBuffers(bytesRead_, pixels_);
        document.containsAlpha = parser.shouldIncludeAlphaChannel();
        if (parser.failed()) fail(parser.failureReason());
        // The layer parser moves the shared stream and may stop short of the stated length, so
        // reading resumes at the end worked out beforehand.
        if (!failed() && !inputStream()->seek(end)) fail(QStringLiteral("The file cannot be read past the layers."));
    }
    (void)skipBytes(sectionLength - 4 - infoLength, "the layer and mask section");
}

void OVPhotoshopDocumentReader::readDataForImage(OVPhotoshopDocument& document) {
    const uint16_t compression = readUInt16();
    if (failed()) return;
    const uint32_t channels = document.numberOfChannelsInImage;
    // Rows are numbered through all channels: 3 channels of 200 rows make 600, and channel 2
    // begins at row 400.
    const uint32_t rows = uint32_t(document.height) * channels;
    // The merged image is the rest of the file: every channel's rows, one channel after another.
    if (!readInto(bytesRead_, bytesLeft(), "the merged image")) return;
    const QByteArray& block = bytesRead_;
    QString reason;
    const std::optional<OVChannelRows> planar =
        OVChannelRows::prepare(reinterpret_cast<const uint8_t*>(block.constData()), uint64_t(block.size()),
                               compression, rows, document.width, &reason);
    if (!planar) {
        fail(reason);
        return;
    }
    document.mergedImageDamaged = planar->isDamaged();
    std::vector<OVChannelInterleaver::Plane> planes;
    for (uint32_t channel = 0; channel < channels; ++channel) planes.push_back({&*planar, channel * document.height});
    OVChannelInterleaver::interleave(planes, document.height, document.width, pixels_);
    document.setCompleteImageData(pixels_);
}

void OVPhotoshopDocumentReader::markSelectedLayersInDocument(OVPhotoshopDocument& document) const {
    for (OVLayer& layer : document.layers)
        if (identifiersOfSelectedLayers_.contains(layer.identifier)) layer.markLayerAsSelected();
}

bool OVPhotoshopDocumentReader::groupsAreNestedTooDeep(const OVPhotoshopDocument& document) const {
    // Records are stored bottom-most first, so walking backwards meets a group's own record (type
    // 1 or 2) before its contents and its end marker (type 3) after them. With a limit of 64, the
    // 65th group open at once returns true. An end marker without an open group is ignored, so
    // depth cannot fall below zero.
    int depth = 0;
    for (auto layer = document.layers.rbegin(); layer != document.layers.rend(); ++layer) {
        if (layer->type == 1 || layer->type == 2) {
            if (++depth > MaximumGroupDepth) return true;
        } else if (layer->type == 3 && depth > 0) {
            --depth;
        }
    }
    return false;
}

std::shared_ptr<OVPhotoshopDocument> OVPhotoshopDocumentReader::parseDocument() {
    if (!isFileValid()) return nullptr;
    auto document = std::make_shared<OVPhotoshopDocument>();
    if (!readHeader(*document)) {
        refuse(DamagedFile, failureReason());
        return nullptr;
    }
    // Colour mode data (a palette, duotone curves) is passed over in every mode.
    (void)skipBytes(readUInt32(), "the colour mode data");
    parseIndentifiersOfSelectedLayersAndResolution();
    setLayerInformationForDocument(*document);
    document->resolution = resolutionOfImage_;
    document->numberOfSpotChannels = spotChannels_;
    // Checked before the merged image is read, so that a refused file costs no decoding of it.
    if (!failed() && groupsAreNestedTooDeep(*document)) {
        refuse(UnsupportedFile, QStringLiteral("Groups are nested deeper than %1 levels.").arg(MaximumGroupDepth));
        return nullptr;
    }
    if (!failed()) readDataForImage(*document);
    if (failed()) {
        refuse(DamagedFile, failureReason());
        return nullptr;
    }
    // The identifiers were read before the layers existed, so the two are matched only now; an
    // identifier that no layer has is ignored.
    markSelectedLayersInDocument(*document);
    return document;
}
