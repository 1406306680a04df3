/*
 * Tries the CPU merge first and falls back to the dissolve program when that declines.
 */
#include "engine/graph/KivCloneDissolveOperation.h"

#include "engine/graph/KivBlending.h"
#include "engine/graph/KivCloneBlendOperation.h"

void KivCloneDissolveOperation::processGPU() {
    if (pixelLoopsOnTheCPU() && KivCloneBlendOperation::mergeOnTheCPU(*this, KivBlendingDissolve)) return;
    KivBlendDissolveOperation::processGPU();
}
