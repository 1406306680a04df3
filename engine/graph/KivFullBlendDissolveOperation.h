#pragma once

#include "engine/graph/KivBlendModeClass.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivFullBlendOperation.h"

// Layer compositing in the Dissolve mode: each pixel of the layer is either fully
// shown or not at all, with a probability of its alpha times the opacity. The
// grain comes from "dissolveSeed" (0.9 when absent), so it stays the same from one
// redraw to the next.
class KivFullBlendDissolveOperation final
    : public KivBlendModeClass<KivFullBlendDissolveOperation, KivFullBlendOperation, KivBlendingDissolve> {
protected:
    void setUniforms() override;
};
