#pragma once

#include "engine/brush/KivPaintPath.h"

#include <QString>

// The active layer's drawable as the painting tools drive it: arrays of dabs
// drawn into the stroke under way, the stroke committed into the layer as one
// undo step, or thrown away. The document's drawable implements it.
class KivToolDrawable {
public:
    virtual ~KivToolDrawable() = default;

    // Draws the dabs of the brush's main tip (or, with `secondBrush`, its
    // second tip); with `display` the canvas shows them before this returns.
    // Predicted dabs are withdrawn again before the next real ones are drawn.
    virtual void drawStrokeArray(const KivPaintPath::Dabs& dabs, bool secondBrush, bool display, bool predicted) = 0;
    // Commits the stroke into the layer as one undo step titled `reason`.
    virtual void blitWithReason(const QString& reason) = 0;
    // Throws away what the stroke drew, shows the layer as it was, and lets
    // the next stroke start as a first stroke.
    virtual void clearStroke() = 0;
    // Rebuilds the dab-drawing operation for the brush's second tip or its main tip.
    virtual void updateDrawOperationWithSecondBrush(bool secondBrush) { (void)secondBrush; }
};
