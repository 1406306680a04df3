#pragma once

#include "engine/graph/KivEdgeMode.h"
#include "engine/graph/KivOperation2.h"

#include <cstdint>

// The brush modes of a dab on a displacement field ("paintMode").
enum KivElastifyMode : int64_t {
    KivElastifyModeSmudge = 1,
    KivElastifyModeGrow = 2,
    KivElastifyModeShrink = 3,
    KivElastifyModeTwirlRight = 4,
    KivElastifyModeTwirlLeft = 5,
    KivElastifyModeShift = 6,
    KivElastifyModeRemove = 7,
    KivElastifyModeSmooth = 8,
};

// Applies one brush dab to a displacement field, on the GPU: input 1 is the field
// before the dab, the output the field after it (both Wv × 2Hv pixels of format 5;
// pixel row 2j holds the x components of grid row j, row 2j + 1 the y components,
// each a number in [-2, 2) stored as a base-255 fraction of (v + 2) / 4).
//
// Parameters: "resetOnly" (write zero vectors everywhere), "paintLocation" (the
// dab centre in cells, centres at half-integers), "paintDirection" (the stroke
// direction of Smudge and Shift), "paintSize" (diameter in cells),
// "paintPressure", "elastifyScale", "paintMode" (KivElastifyMode),
// "smoothDirection" (Smooth: 0 along rows, else along columns) and "vectorsSize".
// Vectors farther from the centre than the radius keep their value.
class KivElastifyPaintOperation : public KivOperationClass<KivElastifyPaintOperation> {
public:
    bool needsOutputStorageDetails() const override { return true; }
    int edgeMode() const override { return KivEdgeModeTransparent; }
    bool allowCPUProcessing() const override { return false; }

    void setUniforms() override;


protected:
    void init() override;
};
