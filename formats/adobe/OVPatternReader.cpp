/*
 * Walks a pattern file from front to back, giving every record its own OVPatternParser on the same
 * stream. Each parser leaves the stream where the next record starts, and atRecordEnd() tells
 * whether that worked. The list is built once and kept, and the stream is closed afterwards.
 */
#include "formats/adobe/OVPatternReader.h"

#include "engine/storage/KivStorageManager.h"
#include "formats/adobe/OVPattern.h"
#include "formats/adobe/OVPatternParser.h"

#include <QDir>
#include <QFile>

OVPatternReader::OVPatternReader(const QString& path) : OVAdobeStreamParser(std::make_shared<QFile>(path)) {}

const QVariantList& OVPatternReader::patterns() {
    if (parsed_) return patterns_;
    parsed_ = true;
    const auto& stream = inputStream();
    if (!stream || (!stream->isOpen() && !stream->open(QIODevice::ReadOnly))) return patterns_;
    (void)readKey();
    (void)readUInt16();
    const uint32_t count = readUInt32();
    for (uint32_t i = 0; i < count && !failed() && bytesLeft() > 0; ++i) {
        OVPatternParser parser(stream);
        parser.setTempDataBlock(tempDataBlock_);
        // A record refused for its content adds an empty dictionary, so entries keep the order of
        // the records.
        patterns_.append(parser.serializedPattern());
        if (!parser.atRecordEnd()) break;
    }
    stream->close();
    return patterns_;
}

void OVPatternReader::deleteTempFiles() {
    const QString root = KivStorageManager::sharedInstance().temporaryDirectory();
    // With an empty root the path would be relative, and a "PatternData" folder in the working
    // directory would be removed.
    if (root.isEmpty()) return;
    QDir(QDir(root).filePath(QLatin1String(OVPattern::TemporaryFolder))).removeRecursively();
}
