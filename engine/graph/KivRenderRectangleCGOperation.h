#pragma once

#include "engine/graph/KivRenderCGOperation.h"

// Fills the "rect" parameter (output pixels from the top left) with opaque white
// in the "CGBlendMode" blend mode.
class KivRenderRectangleCGOperation : public KivOperationClass<KivRenderRectangleCGOperation, KivRenderCGOperation> {
public:
    void drawWithContext(QPainter& context) override;
};
