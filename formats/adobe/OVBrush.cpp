/*
 * Records the pixel layout of a brush tip, hands the pixels over and describes the tip as a
 * dictionary. Height, width and identifier must be set before setChannel, since the dictionary it
 * hands over is built from them.
 */
#include "formats/adobe/OVBrush.h"

void OVBrush::setChannel(const OVImageChannel& channel) {
    bitsPerComponent = channel.depth;
    // A width of 100 at 16 bits gives 2 * 100 = 200 bytes.
    bytesPerRow = uint64_t(bitsPerComponent / 8) * width;
    const QString name = OVAdobeStreamParser::freshTemporaryName(QLatin1String(TemporaryFolder));
    // Set before handOver, so that the dictionary passed along carries the name.
    if (tempDataBlock) tempName = name;
    channelsDataPath = OVAdobeStreamParser::handOver(tempDataBlock, toDictionary(), name, channel.data);
}

QVariantMap OVBrush::toDictionary() const {
    QVariantMap dictionary{{QStringLiteral("height"), height},
                           {QStringLiteral("width"), width},
                           {QStringLiteral("containsAlpha"), false},
                           {QStringLiteral("colorModel"), 1U},
                           {QStringLiteral("bitsPerComponent"), bitsPerComponent},
                           {QStringLiteral("bytesPerRow"), qulonglong(bytesPerRow)}};
    if (!channelsDataPath.isEmpty()) dictionary.insert(QStringLiteral("channelsDataPath"), channelsDataPath);
    else if (!tempName.isEmpty()) dictionary.insert(QStringLiteral("tempName"), tempName);
    if (identifier) dictionary.insert(QStringLiteral("identifier"), *identifier);
    return dictionary;
}
