#pragma once

#include <QByteArray>

#include <cstdint>

// What the PSD writer's layer generator gives the writer: the pixels of a layer
// channel by channel (planes of width × height bytes, rows following each other)
// and the PackBits byte count of every row of a channel, big-endian 16-bit
// entries, which the writer stores ahead of the compressed rows.
class OVLayerBuilderProtocol {
public:
    virtual ~OVLayerBuilderProtocol() = default;

    // Every plane, channel 0 first; empty when the layer has no pixels.
    virtual QByteArray separatedChannelsData() = 0;
    // One channel's plane; empty when the layer has no pixels.
    virtual QByteArray dataForChannel(uint64_t channel) = 0;
    // The sum of the row byte counts of a channel (-1: every channel, channel 0
    // first); fills `rowLengths` when it is not null.
    virtual uint32_t calculateRowLengths(uint16_t* rowLengths, int32_t channel) = 0;
};
