#pragma once

#include "formats/adobe/OVAdobeStreamParser.h"
#include "formats/adobe/OVImageChannel.h"

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <optional>

// One sampled brush tip (a greyscale mask) and where its pixels went: to the
// temporary-data block under "tempName", or to a temporary file whose path is
// "channelsDataPath". Both names are made here; the file's identifier is only
// kept as "identifier".
class OVBrush {
public:
    static constexpr auto TemporaryFolder = "brushData";

    std::optional<QString> identifier;
    uint16_t height = 0;
    uint16_t width = 0;
    uint32_t bitsPerComponent = 0;
    uint64_t bytesPerRow = 0;
    QString channelsDataPath;
    QString tempName;
    OVAdobeStreamParser::TempDataBlock tempDataBlock;

    void setChannel(const OVImageChannel& channel);
    QVariantMap toDictionary() const;
};
