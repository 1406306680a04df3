/*
 * Wraps the bytes in a stream and lets one of two readers parse them; the block is set first
 * because pixels are handed to it during parsing.
 */
#include "formats/adobe/OVAdobeBrushFileReader.h"

#include "formats/adobe/AbrReader.h"
#include "formats/adobe/OVPhotoshopToolPresetsReader.h"

QVariantMap OVAdobeBrushFileReader::read(const QByteArray& contents, bool toolPresets,
                                         const OVAdobeStreamParser::TempDataBlock& block) {
    if (toolPresets) {
        OVPhotoshopToolPresetsReader reader(OVGenericParser::streamOverData(contents));
        reader.setTempDataBlock(block);
        return reader.tools();
    }
    AbrReader reader(OVGenericParser::streamOverData(contents));
    reader.setTempDataBlock(block);
    return reader.brushes();
}
