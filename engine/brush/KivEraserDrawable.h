#pragma once

#include "engine/brush/KivPaintDrawable.h"

// The eraser's stroke: its coverage lowers the layer's alpha. With the layer's
// transparency locked it mixes the stroke's colour into the layer instead, so
// a locked layer is recoloured rather than cut. Never dithered.
class KivEraserDrawable : public KivPaintDrawable {
public:
    KivOperationClassRef mergeNodeOperation() override;
    bool ditheringAllowed() const override { return false; }
};
