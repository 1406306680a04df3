#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivCloneBlendOperation.h"

// The clone's merge in one blend mode (3 to 27): the mode's stroke program, or its CPU loops.
template <int Blending>
class KivCloneBlendModeOperation final
    : public KivBlendModeClass<KivCloneBlendModeOperation<Blending>, KivCloneBlendOperation, Blending> {
public:
    int blending() const override { return Blending; }
};
