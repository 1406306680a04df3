#pragma once

#include "platform/CGPoint.h"

#include "platform/CGRect.h"

#include <array>
#include <memory>
#include <optional>

class KivStorage2;

// Puts up to four tiles of a buffer lying off the document's grid (a moved
// drawable's) onto one tile of the grid with CPU copies, as the retile draw of
// KivMipmapOperation does with its program: every tile's pixels where the draw
// puts them, sampled nearest (an offset of part of a pixel rounds to the
// nearest whole pixel), transparent where no tile lies. The tiles are read from
// RAM; one of a buffer's own that holds its pixels in a texture is moved into
// RAM for good first (so that the next sample reads it there), a plain one is
// read as its colour. A tile is copied pixel for pixel whatever part of it
// its content covers, as the program samples it. The output is written in RAM,
// where it must hold its pixels, and only where the program draws (the content
// of a tile whose draws are trimmed to it).
class KivTileRetiler {
public:
    // Retiles into the output, whose top-left corner lies at `origin` in
    // document space: only its pixels in the clip when there is one (output
    // pixels; the rest keep theirs, as the scissor of a draw keeps them). False, with the output untouched, where the copies cannot
    // stand in for the draw: an offset of half a pixel, tiles of another
    // format, packed or swapped out for good, an output without RAM
    // pixels.
    [[nodiscard]] static bool retile(const std::array<std::shared_ptr<KivStorage2>, 4>& tiles, KivStorage2& output,
                                     CGPoint origin, std::optional<CGRect> clip = std::nullopt);
};
