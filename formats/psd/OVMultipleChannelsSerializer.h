#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>

// Interleaves channel planes into pixels: sample k of channel i goes to sample
// k·n + i of the result (n channels). Planes shorter than the first leave
// zeros; bytes of longer ones beyond it are not used.
class OVMultipleChannelsSerializer {
public:
    static QByteArray serializeChannels(const QList<QByteArray>& channels, uint16_t depth);
};
