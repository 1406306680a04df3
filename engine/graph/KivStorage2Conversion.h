#pragma once

#include "platform/CGPoint.h"
#include "platform/CGSize.h"
#include "platform/Color.h"

#include <cstdint>

class KivStorage2;

// Format conversion and resized drawing of pixel buffers, the parts that run
// pixel operations. Main thread only.

// convertToFormat(storage, format, black, NO).
void convertToFormat(KivStorage2& storage, int64_t format);
// The buffer's pixels and fields in the new format, ending in the texture form.
// RGBA (5) to one component (1) keeping alpha, and one component to black with
// that alpha, are single GPU passes; every other pair is converted on the CPU
// (KivStorage2::convertPixelsToFormat), where the colour and the flag follow
// the per-pixel rules of KivPixelTools.
void convertToFormat(KivStorage2& storage, int64_t format, const Color& withColor, bool alphaOnly);
// To format 2 when 16-bit is allowed and the buffer is in format 6, else to 1.
void convertRGBAToMonoUsingAlphaOnly(KivStorage2& storage, bool alphaOnly, bool use8BitOnly, const Color& withBgColor);
// To format 6 when 16-bit is allowed and the buffer is in format 2, else to 5;
// opaque gives the grey (v, v, v), otherwise the colour with alpha v.
void convertMonoToRGBAWithColor(KivStorage2& storage, const Color& color, bool use8BitOnly, bool opaque);
// GPU conversion from format 5 to format 1 keeping alpha; the plain colour stays.
void fastConvertFrom32RGBAtoOneComponent8(KivStorage2& storage);
// GPU conversion from format 1 to format 5 as black with the value as alpha.
void fastConvertFromOneComponent8to32RGBA(KivStorage2& storage);

// Draws the buffer stretched over the whole destination (which is not cleared
// first and may be of another size). With `areaMode` a reduction below one half
// of `size` is first box-blurred (radius (1/m − 2) / 2 for the scale m) on
// scratch buffers; `interpolation` draws with bilinear filtering, else nearest.
// A correction coordinate above 0.01 in `fixHalf` puts the source's outer edges
// on the centres of the destination's outer pixels along that axis. The buffer
// itself is left as it was.
void resizeToSize(KivStorage2& storage, CGSize size, KivStorage2& dest, bool areaMode, bool interpolation,
                  CGPoint fixHalf);
// Draws the buffer scaled by `scale` and then reduced (never enlarged) until it
// covers the destination, centred, with bilinear filtering; where it does not
// cover the destination, the destination's pixels stay.
void resizeWithScale(KivStorage2& storage, float scale, KivStorage2& dest);
