#pragma once

#include <cstdint>

// What a pixel buffer asks of the tiled buffer that holds it as a tile: to bring
// the tiles' geometry up to date before the buffer answers a geometry question,
// whether the tiles must stay resident (the highest mipmap level of a buffer
// that keeps it, so the display always has something to show), and to hear
// when a tile is cleaned or leaves for another buffer.
class KivStorageOwner {
public:
    virtual ~KivStorageOwner() = default;

    // True when the tiles' geometry is up to date afterwards: a tile then answers
    // from what it holds until the owner marks it stale again (markTileDataStale).
    virtual bool updateTileDataIfNecessary() = 0;
    // The mipmap level of the tiles, 1 being full size.
    virtual int32_t level() const = 0;
    // The owning mipmap buffer keeps its highest level resident.
    virtual bool dontSwapHighestMipmap() const = 0;
    // A tile's dirt (`mipmap` false) or its mipmap dirt was cleaned, or the tile
    // was given to another buffer (`mipmap` true): the tile is no longer known
    // to be dirty as a whole.
    virtual void tileDirtWasCleaned(bool mipmap) { (void)mipmap; }
};
