#pragma once

#include "engine/graph/KivOperation2.h"

// Gradient shapes (the "Gradient Shapes" option list).
enum KivGradientShape : int {
    KivGradientShapeLinear = 1,
    KivGradientShapeBilinear = 2,
    KivGradientShapeRadial = 3,
    KivGradientShapeSquare = 4,
    KivGradientShapeRadar = 5,
    KivGradientShapeConical = 6,
};

// How a gradient continues beyond its ends (the "Gradient Repeats" option list).
enum KivGradientRepeat : int {
    KivGradientRepeatNone = 1,
    KivGradientRepeatNormal = 2,
    KivGradientRepeatMirrored = 3,
};

// Draws a gradient between two document points ("point1", "point2") into the
// output tile, anchored to document space so that neighbouring tiles line up.
// The colours come from the auxiliary storage, a strip of 2048 × 2 pixels:
// column i holds position i / 2047, row 0 the high and row 1 the low byte of
// each 16-bit channel (a channel is (hi × 256 + lo) / 65535).
//
// Parameters: "shape" (KivGradientShape), "repeat" (KivGradientRepeat),
// "invert" and "dither" (bools), "ditherSeed" (float), "imageWidth" and
// "imageHeight". Equal points draw transparent pixels. A GPU generator: it
// needs no input and always runs on the GPU.
class KivGradientOperation : public KivOperationClass<KivGradientOperation> {
public:
    static constexpr int StripWidth = 2048;

    bool needsOutputStorageDetails() const override { return true; }
    // Without a strip (no auxiliary storage) the output is cleared.
    int processingMode() const override { return auxStorage() ? KivProcessingModeGPU : KivProcessingModeClear; }
    void setUniforms() override;

protected:
    void init() override;
};
