/*
 * Joins a pattern's planes into one block, hands it over and describes the pattern as a
 * dictionary. The size, names, colour model and flags must be set before setChannels, because the
 * dictionary is built during that call.
 */
#include "formats/adobe/OVPattern.h"

#include "formats/psd/OVMultipleChannelsSerializer.h"

void OVPattern::setChannels(const QList<OVImageChannel>& channels) {
    // Without planes nothing is changed or handed over.
    if (channels.isEmpty()) return;
    QByteArray data;
    if (channels.size() == 1) {
        data = channels.first().data;
    } else {
        QList<QByteArray> planes;
        for (const OVImageChannel& channel : channels) planes.append(channel.data);
        // The first plane's depth stands for all of them, so the planes must share one depth.
        data = OVMultipleChannelsSerializer::serializeChannels(planes, channels.first().depth);
    }
    bitsPerComponent = channels.first().depth;
    // Three planes of 8 bits at width 100 give 1 * 3 * 100 = 300 bytes.
    bytesPerRow = uint64_t(bitsPerComponent / 8) * uint64_t(channels.size()) * width;
    const QString name = OVAdobeStreamParser::freshTemporaryName(QLatin1String(TemporaryFolder));
    // Must come before toDictionary() is called, or the dictionary handed over would lack this
    // name.
    if (tempDataBlock) tempName = name;
    channelsDataPath = OVAdobeStreamParser::handOver(tempDataBlock, toDictionary(), name, data);
}

QVariantMap OVPattern::toDictionary() const {
    QVariantMap dictionary{{QStringLiteral("name"), name},
                           {QStringLiteral("identifier"), identifier},
                           {QStringLiteral("height"), height},
                           {QStringLiteral("width"), width},
                           {QStringLiteral("containsAlpha"), containsAlphaChannel},
                           {QStringLiteral("colorModel"), colorModel},
                           {QStringLiteral("bitsPerComponent"), bitsPerComponent},
                           {QStringLiteral("bytesPerRow"), qulonglong(bytesPerRow)},
                           {QStringLiteral("forBrush"), forBrush}};
    // A file path takes precedence, so the two keys never appear together.
    if (!channelsDataPath.isEmpty()) dictionary.insert(QStringLiteral("channelsDataPath"), channelsDataPath);
    else if (!tempName.isEmpty()) dictionary.insert(QStringLiteral("tempName"), tempName);
    return dictionary;
}
