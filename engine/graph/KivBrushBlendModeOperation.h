#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBrushBlendOperation.h"

// The brushes' merge in one blend mode (3 to 27): the mode's stroke program, or its CPU loops.
template <int Blending>
class KivBrushBlendModeOperation final
    : public KivBlendModeClass<KivBrushBlendModeOperation<Blending>, KivBrushBlendOperation, Blending> {
public:
    int blending() const override { return Blending; }
};
