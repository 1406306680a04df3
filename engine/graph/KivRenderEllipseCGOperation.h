#pragma once

#include "engine/graph/KivRenderCGOperation.h"

// Fills the ellipse inscribed in the "rect" parameter with opaque white in the
// "CGBlendMode" blend mode, anti-aliased unless "hardEdges" is YES.
class KivRenderEllipseCGOperation : public KivOperationClass<KivRenderEllipseCGOperation, KivRenderCGOperation> {
public:
    void drawWithContext(QPainter& context) override;
};
