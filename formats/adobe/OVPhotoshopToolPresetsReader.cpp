/*
 * Turns a tool-preset file into one dictionary by running through its sections and choosing a
 * parser by each section's key. The pattern and tip parsers work on this reader's own stream, so
 * they advance it, and their failures are copied back with fail() to end the loop. The tools
 * section reports through a flag instead, because its end is known only when every descriptor was
 * read whole. What was gathered before a stop is kept.
 */
#include "formats/adobe/OVPhotoshopToolPresetsReader.h"

#include "formats/adobe/OVAdobeBrushesParser.h"
#include "formats/adobe/OVAdobeDescriptionParser.h"
#include "formats/adobe/OVTool.h"

#include <QFile>

OVPhotoshopToolPresetsReader::OVPhotoshopToolPresetsReader(const QString& path)
    : OVAdobeStreamParser(std::make_shared<QFile>(path)) {}

const QVariantMap& OVPhotoshopToolPresetsReader::tools() {
    if (parsed_) return tools_;
    // Set first, so a stream that cannot be opened gives an empty dictionary from then on and is
    // not tried again.
    parsed_ = true;
    const auto& stream = inputStream();
    if (!stream || (!stream->isOpen() && !stream->open(QIODevice::ReadOnly))) return tools_;
    tools_ = parseTools();
    stream->close();
    return tools_;
}

void OVPhotoshopToolPresetsReader::deleteTempFiles() { OVAdobeBrushesParser::deleteTempFiles(); }

// Consumes the signature as it checks it, so it has to be the first read and must run only once.
bool OVPhotoshopToolPresetsReader::isFileValid() { return readKey() == QLatin1String("8BTP"); }

QVariantMap OVPhotoshopToolPresetsReader::parseTools() {
    QVariantMap result;
    // Here the result has no "resources" entry at all; past this point there is one, if only an
    // empty list.
    if (!isFileValid() || bytesLeft() == 0) return result;
    QVariantList resources;
    (void)readUInt32();
    (void)readUInt32();
    bool complete = true;
    while (complete && !failed() && bytesLeft() > 0) {
        (void)readKey();
        // The key before this one is read and ignored; this second one selects the section.
        const QString key = readKey();
        if (failed()) break;
        if (key == QLatin1String("tppa")) {
            resources += parsePatterns();
        } else if (key == QLatin1String("tpbd")) {
            resources += parseSampledBrushes();
        } else if (key == QLatin1String("tptp")) {
            // insert() replaces an earlier value, so tools of several sections are not merged,
            // unlike the resources, which are appended.
            result.insert(QStringLiteral("description"), parseToolsDescriptors(complete));
        } else {
            (void)skipBytes(readUInt32(), "a section");
        }
    }
    result.insert(QStringLiteral("resources"), resources);
    return result;
}

QVariantList OVPhotoshopToolPresetsReader::parsePatterns() {
    const uint32_t size = readUInt32();
    // An empty section is left with the stream right behind its size, ready for the next section.
    if (size == 0 || failed()) return {};
    OVAdobeBrushesParser parser(inputStream());
    parser.setTempDataBlock(tempDataBlock_);
    QVariantList patterns = parser.parsePatternEntries(size, false);
    // The parser keeps its own failure state. Without this copy the loop in parseTools() would go
    // on reading from a place that means nothing.
    if (parser.failed()) fail(parser.failureReason());
    return patterns;
}

QVariantList OVPhotoshopToolPresetsReader::parseSampledBrushes() {
    const uint32_t size = readUInt32();
    if (size == 0 || failed()) return {};
    OVAdobeBrushesParser parser(inputStream());
    parser.setTempDataBlock(tempDataBlock_);
    QVariantList samples = parser.parseSampleSectionWithVersion(1, size);
    if (parser.failed()) fail(parser.failureReason());
    return samples;
}

QVariantList OVPhotoshopToolPresetsReader::parseToolsDescriptors(bool& complete) {
    QVariantList tools;
    (void)readUInt32();
    const uint32_t count = readUInt32();
    // One parser serves all the tools, so the key and enum mappers are set up once, before the
    // first descriptor.
    OVAdobeDescriptionParser parser(inputStream());
    parser.setKeyMapper(OVAdobeDescriptorKeyMapper::descriptionKeyMapper());
    parser.registerEnumMapper(OVAdobeDescriptionEnumMapper::blendingModeMapper(), QStringLiteral("BlnM"));
    // Tools past the end of the data are not made up.
    for (uint32_t i = 0; i < count && !failed() && bytesLeft() > 0; ++i) {
        OVTool tool;
        tool.name = readUnicodeString();
        // A tool whose name could not be read is left out.
        if (failed()) break;
        tool.descriptor = parser.serializedDescription();
        // Appended before the check below, so a tool whose descriptor ended early is still kept
        // with what was read of it.
        tools.append(tool.toDictionary());
        // Past a descriptor that ended early the stream stands nowhere known.
        if (parser.failed() || parser.stopped()) {
            complete = false;
            break;
        }
    }
    return tools;
}
