#pragma once

#include "platform/CGPoint.h"
#include "platform/CGRect.h"

#include <array>
#include <cstdint>
#include <memory>

class KivAuxStorage;
class KivStorage2;

// One tile of a display pass as the GL view draws it: a premultiplied copy of
// the display tile (a pooled scratch buffer, locked and kept from swapping for
// the pass), its mipmap level, its corners in screen points under the pass's
// canvas transform (top-left, top-right, bottom-left, bottom-right) and the part
// of its texture to show, in unit texture coordinates.
//
// When the view draws tiles on the CPU the entry holds the display tile itself
// instead of a copy, and what changed of it since it was last shown (document
// space; infinite for all of it), so a pass redraws and uploads only that.
struct MVCanvasDrawTile {
    std::shared_ptr<KivAuxStorage> storage;
    std::shared_ptr<KivStorage2> tile;
    CGRect changedRectInDocumentSpace = CGRectInfinite;
    int32_t tileLevel = 1;
    std::array<CGPoint, 4> vertices{};
    CGRect textureCoords{};
};
