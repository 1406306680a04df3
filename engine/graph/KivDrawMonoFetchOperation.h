#pragma once

#include "engine/graph/KivDrawMonoOperation.h"

// The dab drawn straight into its tile where the GPU reads the framebuffer:
// input 1 is the tile itself (also the output). The accumulated alpha is nudged
// up by 1/2048 against the rounding of half-float tiles, so that repeated faint
// dabs still reach full opacity.
class KivDrawMonoFetchOperation : public KivOperationClass<KivDrawMonoFetchOperation, KivDrawMonoOperation> {
protected:
    QString fragmentShader() const override;
};
