#pragma once

#include <QString>

#include <cstdint>

// One channel of a layer record: its PSD identifier (0, 1, 2… colour in the
// colour mode's order, −1 transparency, −2 user mask, −3 real user mask) and
// its byte count in the channel image data, compression word included.
struct OVLayerChannel {
    explicit OVLayerChannel(int16_t identifier = 0) : channelId(identifier) {}

    int16_t channelId = 0;
    uint32_t channelDataLength = 0;

    // Colour and transparency carry pixels of the layer; the masks do not.
    bool isPixelChannel() const { return channelId >= -1; }
    QString description() const;
};
