#pragma once

#include "formats/adobe/OVAdobeStreamParser.h"
#include "formats/adobe/OVImageChannel.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <cstdint>

// One pattern: what its record says of it and where its pixels went. The
// pixels (the channels interleaved per pixel, colour channels then alpha) go
// to the temporary-data block under "tempName", or to a temporary file whose
// path is "channelsDataPath"; both names are made here, never taken from the
// file's identifier.
class OVPattern {
public:
    static constexpr auto TemporaryFolder = "PatternData";

    QString name;
    QString identifier;
    uint32_t colorModel = 0;
    uint16_t height = 0;
    uint16_t width = 0;
    bool containsAlphaChannel = false;
    bool forBrush = false;
    uint32_t bitsPerComponent = 0;
    uint64_t bytesPerRow = 0;
    QString channelsDataPath;
    QString tempName;
    OVAdobeStreamParser::TempDataBlock tempDataBlock;

    // Interleaves the channels (all of one depth) and hands the pixels over.
    void setChannels(const QList<OVImageChannel>& channels);
    QVariantMap toDictionary() const;
};
