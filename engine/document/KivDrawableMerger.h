#pragma once

#include "engine/document/KivLoadContentMerger.h"

// The base of the paint surfaces a raster layer shows over itself while a
// painting, retouching or fill tool is active: the drawable, composited with
// the layer through its merge node, and its auxiliary buffer, which has none.
// The brush engine derives its drawables from it.
class KivDrawableMerger : public KivLoadContentMerger {
public:
    bool hasEffects() const override { return false; }
    bool hasMergeNode() const override { return !isAuxDrawable(); }
    bool isDrawableContentType() const override { return !isAuxDrawable(); }
    bool isDrawableOrAuxDrawableContentType() const override { return true; }
    // The auxiliary buffer of a drawable rather than the drawable itself.
    virtual bool isAuxDrawable() const { return false; }
};
