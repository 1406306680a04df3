#pragma once

#include "foundation/KivPerspectiveTransform.h"
#include "platform/CGRect.h"
#include "platform/Error.h"

#include <QString>

#include <cstdint>
#include <memory>

class KivOperation2;
class KivStorage2;
class KivTiledBuffer;

// Whole-buffer work done tile by tile (level 1: document units are pixels). For
// every tile of the destination the operation is asked which source rectangle the
// tile needs, only that rectangle is assembled from the source buffer, the
// operation runs into the tile, and the temporary rectangle is released. The
// source buffer is never changed. The destinations must already have their tiles
// (their mipmap buffers set up for the new size or place): existing tiles are
// rewritten wholly, and a destination without tiles stays without tiles.
//
// Geometry from callers (sizes, transforms, vectors) is checked before anything
// is written: a refused call returns false or null with an error and leaves the
// destination as it was.

extern const QString KivResamplingErrorDomain;  // "KivResamplingErrorDomain"
enum KivResamplingError : qint64 {
    KivResamplingErrorBadSize = 1,       // empty, not finite or beyond the maximum image side
    KivResamplingErrorBadTransform = 2,  // singular, or sending the buffer to an empty or non-finite area
    KivResamplingErrorBadVector = 3,     // not finite
    KivResamplingErrorNoSource = 4,      // the source has no mipmap buffer or an empty document rectangle
};

// Resamples the whole buffer onto the rectangle with the interpolation (CPU, the
// interpolation's sampler; source rectangles read with clamped edges). With
// `checkOpaque` an opaque source gives fully opaque pixels.
[[nodiscard]] bool resizeToRect(KivTiledBuffer& buffer, CGRect rect, KivTiledBuffer& destBuffer, int64_t interpolation,
                                bool checkOpaque, Error* error = nullptr);
// The same through the texture road (source rectangles assembled on the GPU with
// transparent edges, then read in RAM).
[[nodiscard]] bool resizeToRectVRAM(KivTiledBuffer& buffer, CGRect rect, KivTiledBuffer& destBuffer,
                                    int64_t interpolation, Error* error = nullptr);
// Resamples the whole buffer through the transform (source to destination
// document coordinates); what maps from outside the source is transparent.
[[nodiscard]] bool transform(KivTiledBuffer& buffer, const KivPerspectiveTransform& perspectiveTransform,
                             KivTiledBuffer& destBuffer, int64_t interpolation, Error* error = nullptr);
// A new texture ("Fast Resize") of the rectangle's size holding the whole buffer
// scaled onto it, each tile drawn once with the GPU copy; the caller owns it. The
// rectangle's origin is only recorded: the picture starts at the texture's (0, 0).
std::shared_ptr<KivStorage2> fastResizeToRect(KivTiledBuffer& buffer, CGRect rect, Error* error = nullptr);
// The destination's tiles receive this buffer's content moved by the vector:
// content at p lands at p + vector, and what comes from outside the document is
// transparent.
[[nodiscard]] bool offsetByVector(KivTiledBuffer& buffer, CGPoint vector, KivTiledBuffer& destBuffer,
                                  Error* error = nullptr);
// Runs the operation for every tile of the output buffer, from the source
// rectangles it asks of input 1 (and input 2 when given), widened to whole
// pixels and assembled with the edge mode; two-phase operations run twice per
// tile ("phase" 1, then 2 on the first result, with input 1's rectangle as
// input 2 for an operation that needs the original in every phase). Returns the
// output buffer.
KivTiledBuffer& applyOperation(KivOperation2& operation, KivTiledBuffer& input1, KivTiledBuffer* input2,
                               KivTiledBuffer& output, int edgeMode);
