#pragma once

#include "formats/adobe/OVAdobeStreamParser.h"

#include <QByteArray>
#include <QVariantMap>

// The entry the brush library imports through: the contents of an ABR file
// read by AbrReader or, with `toolPresets`, of a TPL file read by
// OVPhotoshopToolPresetsReader, their pixels handed to `block`.
class OVAdobeBrushFileReader {
public:
    static QVariantMap read(const QByteArray& contents, bool toolPresets,
                            const OVAdobeStreamParser::TempDataBlock& block);
};
