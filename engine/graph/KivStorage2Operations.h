#pragma once

#include "platform/CGRect.h"
#include "platform/Color.h"

#include <memory>
#include <vector>

class KivOperation2;
class KivStorage2;

// The content operations of a pixel buffer that run pixel operations. Each takes
// one fixed road: set the plain colour, run one GPU operation, or loop over the
// RAM pixels while the buffer is locked. Rectangles are in the buffer's own
// pixels, origin at the top-left pixel. Main thread only.

// Every pixel becomes transparent; the plain colour becomes the clear colour.
void clear(KivStorage2& storage);
// clear for each buffer; the pixels of those held in RAM are cleared across the worker pool.
void clear(const std::vector<std::shared_ptr<KivStorage2>>& storages);
// fillWithColor(storage, clear colour, rect).
void clearInRect(KivStorage2& storage, CGRect rect);
// Every pixel becomes the colour (one GL clear); the plain colour becomes it. A
// swapped buffer only takes the plain colour.
void fillWithColor(KivStorage2& storage, const Color& color);
// The pixels of the rectangle become the colour: in place when the buffer is
// locked in RAM, else by a GPU fill. A rectangle outside the buffer changes nothing;
// one covering it is fillWithColor(storage, color).
void fillWithColor(KivStorage2& storage, const Color& color, CGRect inRect);
// Every pixel becomes the colour in the half-packed encoding; the plain colour is
// left to the caller.
void fillAndPackWithColor(KivStorage2& storage, const Color& color);
// Flattens the buffer onto the colour so that every pixel is opaque.
void makeOpaqueWithColor(KivStorage2& storage, const Color& color);
// Inverts the colour (or the single component) of every pixel.
void invert(KivStorage2& storage);

// The destination receives the source's pixels, pixel for pixel from the top-left
// corner. From RAM pixels the rows are copied into the destination's RAM pixels
// (locking it when needed); only the part both cover is copied, and a destination
// of another format receives nothing and false is returned. Otherwise the source
// is drawn by the GPU, and a destination not wholly inside the document is cleared
// first.
bool copyTo(KivStorage2& source, KivStorage2& destination);
// The destination receives the source's RAM pixels and holds them in RAM from
// then on, whatever it held given up unread; 8-bit colour goes into half floats
// as the copy program writes it. False, with nothing changed, where the source
// has no RAM pixels, the two differ in size or the formats are neither the same
// nor 8-bit colour into half floats.
[[nodiscard]] bool copyRAMPixelsIntoRAM(KivStorage2& source, KivStorage2& destination);
// The same for a source holding its pixels in a texture: they are read back
// once, straight into the destination's RAM, instead of drawn into its texture
// and read back from there when the CPU first needs them. False, with nothing
// changed, where the source holds them elsewhere (RAM, swap), is of one plain
// colour (which costs no read) or cannot be copied so; false, the destination
// then clear, where the read fails.
[[nodiscard]] bool copyTexturePixelsIntoRAM(KivStorage2& source, KivStorage2& destination);
// 8-bit RGBA copies, held in RAM, of the half-float RGBA sources that hold
// their pixels in RAM and lie wholly inside the document, narrowed as the
// software renderer's copy program writes them: to the nearest byte with
// halves rounded up, negative values and NaN to 0, values above 1 to 255. The
// rows are narrowed across the worker pool. Null for a null source or any other.
std::vector<std::shared_ptr<KivStorage2>> ramByteCopiesOfHalves(const std::vector<std::shared_ptr<KivStorage2>>& sources);
// The destination receives the source's pixels in the half-packed encoding.
void copyAndPackTo(KivStorage2& source, KivStorage2& destination);
// Draws the source into the buffer at the source's place (replacing, not blending).
void applyStorage(KivStorage2& storage, KivStorage2& source);

// The buffer's cached operations, made on first use and kept for its lifetime.
std::shared_ptr<KivOperation2> copyOperation(KivStorage2& storage);
std::shared_ptr<KivOperation2> copyPackOperation(KivStorage2& storage);
std::shared_ptr<KivOperation2> premultiplyOperation(KivStorage2& storage);

// A new buffer with colour multiplied (divided) by alpha, or the buffer itself
// when it has one component. The caller owns the new buffer.
std::shared_ptr<KivStorage2> premultipliedStorage(KivStorage2& storage);
std::shared_ptr<KivStorage2> demultipliedStorage(KivStorage2& storage);
// The destination receives the buffer premultiplied, stretched onto all of it.
void premultiplyStorageToDestStorage(KivStorage2& storage, KivStorage2& destination);

// Clears the parts of a tile that lie outside its visible (document) part.
void clearUselessAreas(KivStorage2& storage);

// Converts a format-6 buffer's GPU pixels in place into the half-packed encoding
// (through a scratch texture: a texture is never drawn onto itself).
void halfPack(KivStorage2& storage);

// Makes the storage manager fill half-packed buffers that come back from their
// plain colour with fillAndPackWithColor (keeping their plain colour). Every road
// that makes a buffer half-packed calls it.
void installPackedFill();
