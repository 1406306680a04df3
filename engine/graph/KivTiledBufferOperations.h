#pragma once

#include "engine/graph/KivEdgeMode.h"
#include "platform/CGRect.h"
#include "platform/Color.h"

#include <cstdint>
#include <memory>
#include <vector>

class KivAuxStorage;
class KivMipmapBuffer;
class KivOperation2;
class KivStorage2;
class KivTiledBuffer;

// The operations of tile grids and mipmap buffers that run pixel operations: the
// whole-buffer content operations applied tile by tile, tile copies, the cached
// copy operations and scratch textures, and rectangles assembled with an edge
// mode. Rectangles are in document space. Main thread only.

// --- Whole-buffer content operations ---------------------------------------------------------
void clear(KivTiledBuffer& buffer);
void fillWithColor(KivTiledBuffer& buffer, const Color& color);
// Only the tiles meeting the rectangle, each over the rectangle's part in it.
void fillWithColor(KivTiledBuffer& buffer, const Color& color, CGRect inRect);
void makeOpaqueWithColor(KivTiledBuffer& buffer, const Color& color);
void invert(KivTiledBuffer& buffer);
// Converts every tile (brought back from its swap file first) and clears its
// outside part; the buffer's format then becomes the new format.
void convertToFormat(KivTiledBuffer& buffer, int64_t format, const Color& withColor, bool alphaOnly);
// Makes every tile grid's geometry refresh clear the parts of its border tiles
// outside the document (done by every operation here; idempotent).
void installTileAreaClearing();

// --- Copies -------------------------------------------------------------------------------------
// Every source tile is copied (packed when asked) into this buffer's tile at the
// same location, created for the purpose even while creation is blocked; source
// tiles at locations this buffer cannot hold are skipped. With `inRAM` (and no
// packing) a source tile holding its pixels in RAM is copied by the CPU into
// the tile's RAM, which keeps them (copyRAMPixelsIntoRAM); one holding them in
// a texture is read back into the tile's RAM (copyTexturePixelsIntoRAM).
void copyTilesFromTiledBuffer(KivTiledBuffer& buffer, KivTiledBuffer& source, bool pack = false, bool inRAM = false);
// The same for the source tiles at the locations only; a location where the
// source holds no tile is skipped.
void copyTilesAtLocationsFromTiledBuffer(KivTiledBuffer& buffer, KivTiledBuffer& source,
                                         const std::vector<CGPoint>& locations, bool pack = false,
                                         bool inRAM = false);
// A detached copy: the other's format, level and tiles, named "<name>cpy", without
// a mipmap buffer.
std::shared_ptr<KivTiledBuffer> initWithTiledBuffer(KivTiledBuffer& other);
// A copy sharing the same mipmap buffer, name, tile size, level and format.
std::shared_ptr<KivTiledBuffer> copy(KivTiledBuffer& buffer);
// A new mipmap buffer with the same geometry, flags and levels, each level a copy.
std::shared_ptr<KivMipmapBuffer> copy(KivMipmapBuffer& buffer);

// --- Cached operations and scratch textures ------------------------------------------------------
// The buffer's copy operation ("Buffer Copy") and copy-and-pack operation ("Copy
// Pack Operation"), made on first use with "inputAlpha" 1.
std::shared_ptr<KivOperation2> copyOperation(KivTiledBuffer& buffer);
std::shared_ptr<KivOperation2> copyPackOperation(KivTiledBuffer& buffer);
// The 1 × 1 texture holding the colour ("Fill storage"), refilled when the colour changes.
std::shared_ptr<KivAuxStorage> getFillVRAMStorageWithColor(KivTiledBuffer& buffer, const Color& color, int64_t withFormat);
// The 1 × height ("Edge Vert storage") and width × 1 ("Edge Horiz storage") strips,
// made again when their size or format changes; their content is whatever their
// last user drew.
std::shared_ptr<KivAuxStorage> getEdgeVerticalStorageWithHeight(KivTiledBuffer& buffer, int32_t height, int64_t withFormat);
std::shared_ptr<KivAuxStorage> getEdgeHorizontalStorageWithWidth(KivTiledBuffer& buffer, int32_t width, int64_t withFormat);

// --- Rectangles with edges (level 1) ---------------------------------------------------------------
// A new RAM buffer ("RAM buffer") of exactly the rectangle: the tiles' pixels where
// the document is, the outside part by the edge mode (transparent, clamp or black;
// a rectangle wholly outside the document has nothing to clamp to and stays
// transparent). Its untrimmed document rectangle is the rectangle, its document
// rectangle the part inside the document, its texture coordinates that part in
// units of the rectangle. The caller cleans it up.
std::shared_ptr<KivStorage2> getRAMStorageWithRect(KivTiledBuffer& buffer, CGRect rect, int edgeMode);
// The same as a texture, drawn on the GPU into the destination when one is given
// (else a new "VRAM buffer" in the mipmap buffer's format); the wrap mode leaves
// the outside part as it is.
std::shared_ptr<KivStorage2> getVRAMStorageWithRect(KivTiledBuffer& buffer, CGRect rect,
                                                    std::shared_ptr<KivStorage2> destStorage, int edgeMode);
// The colours of the rectangle's pixels row by row, opaque black outside the document.
std::vector<Color> colorsInArea(KivTiledBuffer& buffer, CGRect rect);
