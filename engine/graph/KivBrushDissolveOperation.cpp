/*
 * Tries the shared CPU merge where pixel loops run there; otherwise the base class draws.
 */
#include "engine/graph/KivBrushDissolveOperation.h"

#include "engine/graph/KivBlending.h"
#include "engine/graph/KivBrushBlendOperation.h"

void KivBrushDissolveOperation::processGPU() {
    if (pixelLoopsOnTheCPU() && KivBrushBlendOperation::mergeOnTheCPU(*this, KivBlendingDissolve)) return;
    KivBlendDissolveOperation::processGPU();
}
