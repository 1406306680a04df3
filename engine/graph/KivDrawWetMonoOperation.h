#pragma once

#include "engine/graph/KivDrawWetOperation.h"

// The wet dab of the plain and smudge strokes: input 2 is the tip, auxiliary 2
// the wet content. It reads the destination from input 1 (a copy of the tile)
// and writes plain pixels.
class KivDrawWetMonoOperation : public KivOperationClass<KivDrawWetMonoOperation, KivDrawWetOperation> {
protected:
    bool monoFamily() const override { return true; }
    bool fetchVariant() const override { return false; }
};
