/*
 * Reads the version number, lets OVAdobeBrushesParser read the rest of the same stream in the
 * matching layout, and keeps the result for later calls.
 */
#include "formats/adobe/AbrReader.h"

#include "formats/adobe/OVAdobeBrushesParser.h"

#include <QFile>

AbrReader::AbrReader(const QString& path) : OVAdobeStreamParser(std::make_shared<QFile>(path)) {}

const QVariantMap& AbrReader::brushes() {
    if (parsed_) return brushes_;
    // Set before anything can fail, so a file that does not open gives an empty dictionary and is
    // not tried again.
    parsed_ = true;
    const auto& stream = inputStream();
    if (!stream || (!stream->isOpen() && !stream->open(QIODevice::ReadOnly))) return brushes_;
    const uint16_t version = readUInt16();
    QVariantList samples;
    std::optional<QVariantMap> description;
    OVAdobeBrushesParser parser(stream);
    parser.setTempDataBlock(tempDataBlock_);
    if (!failed() && (version == 1 || version == 2)) {
        samples = parser.parseSamplesWithVersion(version);
    } else if (!failed() && (version == 6 || version == 7 || version == 9 || version == 10)) {
        samples = parser.parseSamplesSection();
        samples += parser.parsePatternSection();
        // Assigned even when the section gives nothing, so newer versions carry the "description"
        // key with an empty dictionary.
        description = parser.parseDescriptionSection();
    }
    stream->close();
    if (!samples.isEmpty()) brushes_.insert(QStringLiteral("samples"), samples);
    if (description) brushes_.insert(QStringLiteral("description"), *description);
    return brushes_;
}
