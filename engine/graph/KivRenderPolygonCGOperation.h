#pragma once

#include "engine/graph/KivRenderCGOperation.h"

// Fills the closed polygon through the "points" parameter (non-zero winding) with
// opaque white in the "CGBlendMode" blend mode, anti-aliased unless "hardEdges"
// is YES. No points draw nothing.
class KivRenderPolygonCGOperation : public KivOperationClass<KivRenderPolygonCGOperation, KivRenderCGOperation> {
public:
    void drawWithContext(QPainter& context) override;
};
