#pragma once

#include "engine/graph/KivOperationClassRef.h"

// The operation class of a blend number: 2 to 27 give their mode's class, every
// other number the Normal class.

// Strokes and fills drawn into a layer (KivBlend…Operation).
KivOperationClassRef KivBlendOperationClassForBlending(int blending);
// Layers composited onto their backdrop (KivFullBlend…Operation).
KivOperationClassRef KivFullBlendOperationClassForBlending(int blending);
// The blend number whose layer class the operation is of exactly; 0 for none.
int KivFullBlendBlendingOf(const KivOperation2& operation);
