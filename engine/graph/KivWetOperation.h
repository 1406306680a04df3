#pragma once

#include "engine/graph/KivOperation2.h"

// The paint on a wet brush picking up the canvas: input 1 is a copy of the wet
// content, input 2 the canvas under the dab, and "inputAlpha" (one minus the
// wetness) how much of the canvas comes in. Transparent paint takes the canvas,
// a transparent canvas thins the paint, and otherwise the two mix premultiplied.
// Half-packed inputs are read unpacked; the result is written plain.
class KivWetOperation : public KivOperationClass<KivWetOperation> {
protected:
    void init() override;
    void setUniforms() override;
    // The result is written half-packed, the wet content read in place.
    virtual bool fetchVariant() const { return false; }
};
