/*
 * Reads the signature and version of a GRD file, then passes the same stream, now at the body, to
 * the parser for that version. The outcome is kept, so the stream is read only once.
 */
#include "formats/adobe/OVGradientReader.h"

#include "formats/adobe/OVColorBookAdapter.h"
#include "formats/adobe/OVGradientVersion3Parser.h"
#include "formats/adobe/OVGradientVersion5Parser.h"

#include <QFile>

OVGradientReader::OVGradientReader(const QString& path) : OVAdobeStreamParser(std::make_shared<QFile>(path)) {}

std::optional<QVariantList> OVGradientReader::gradients() {
    if (!parsed_) {
        // Set before parsing, so a failed attempt is remembered as well and not repeated.
        parsed_ = true;
        gradients_ = parseGradients();
    }
    return gradients_;
}

std::optional<QVariantList> OVGradientReader::parseGradients() {
    const auto& stream = inputStream();
    // A stream that is already open is used from its current position.
    if (!stream || (!stream->isOpen() && !stream->open(QIODevice::ReadOnly))) return std::nullopt;
    if (bytesLeft() == 0) {
        stream->close();
        return QVariantList();
    }
    (void)readKey();
    const uint16_t version = readUInt16();
    std::unique_ptr<OVGradientParsingProtocol> parser;
    if (!failed() && version == 3) {
        parser = std::make_unique<OVGradientVersion3Parser>(stream);
    } else if (!failed() && version == 5) {
        auto version5 = std::make_unique<OVGradientVersion5Parser>(stream);
        version5->setColorBookAdapter(std::make_shared<OVColorBookAdapter>());
        parser = std::move(version5);
    }
    std::optional<QVariantList> gradients = parser ? parser->gradients() : std::nullopt;
    // The body parser shares this stream, so it must have finished before the close.
    stream->close();
    return gradients;
}

QVariantList OVGradientReader::readGRDFile(const QUrl& url) {
    if (!url.isLocalFile()) return {};
    OVGradientReader reader(url.toLocalFile());
    // Here an unreadable file and one without gradients both end as an empty list.
    return reader.gradients().value_or(QVariantList());
}
