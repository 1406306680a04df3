#pragma once

#include "formats/psd/OVLayerChannel.h"
#include "formats/psd/OVLayerMask.h"
#include "platform/CGRect.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// One layer record of a PSD file: rectangle, channels, blend key, opacity,
// flags, mask, name, section type (0 layer, 1 open folder, 2 closed folder,
// 3 end of a group), locks and identifier. Its pixels are not kept: they go to
// the callback (or a temporary file) as soon as the record's channels are read.
class OVLayer {
public:
    using TempDataBlock = std::function<void(const QVariantMap&, const QByteArray&)>;

    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;
    std::vector<OVLayerChannel> channels;
    QString blendModeKey = QStringLiteral("norm");
    uint8_t opacity = 255;
    uint8_t clipping = 0;
    int8_t flags = 0;
    std::optional<OVLayerMask> mask;
    QString name;
    uint32_t type = 0;
    int32_t protectionSettings = 0;
    uint32_t identifier = 0;
    bool selected = false;
    // The colour channels of the document's mode, which the pixel format of the
    // layer's bytes is chosen by; the layer's own count adds its transparency.
    uint16_t numberOfChannelsInImage = 0;
    uint16_t numberOfChannelsInLayer = 0;
    uint32_t colorMode = 0;
    // Rows of its channels or mask could not be read as they stand and were filled.
    bool damaged = false;
    // What the record uses that is not read ("layer effects", "a fill", …), in the order met.
    QStringList unreadFeatures;
    TempDataBlock tempDataBlock;
    QString layerDataPath;
    QString tempName;

    bool isVisible() const { return (flags & 2) == 0; }
    bool isTransparencyLocked() const { return (protectionSettings & 1) != 0; }
    bool isPixelDataLocked() const { return (protectionSettings & 2) != 0; }
    bool isPositionLocked() const { return (protectionSettings & 4) != 0; }
    bool isNestingLocked() const { return (protectionSettings & 8) != 0; }
    bool areAllSettingsLocked() const { return protectionSettings < 0; }
    CGRect bounds() const { return CGRectMake(left, top, double(right) - left, double(bottom) - top); }
    bool containsAlpha() const;
    // Colour and transparency channels; the masks are not counted.
    uint32_t numberOfChannels() const;
    std::optional<int> blendingMode() const;
    void markLayerAsSelected() { selected = true; }

    QVariantMap toDictionary() const;
    // The indices into `channels` of the pixel channels in the order their
    // samples are interleaved: the colour channels by number, the transparency last.
    std::vector<std::size_t> interleavingOrder() const;
    // Hands on the interleaved pixels, then, when the layer has a mask, the
    // plane of its first user mask channel.
    void handOverPixels(const QByteArray& pixels, const std::optional<QByteArray>& maskPlane);
};
