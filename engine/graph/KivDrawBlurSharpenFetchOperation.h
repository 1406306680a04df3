#pragma once

#include "engine/graph/KivDrawBlurSharpenOperation.h"

// The blur or sharpen dab where the GPU reads the framebuffer: the centre pixel
// comes from the output itself when it is drawn in place, the neighbours from
// input 1.
class KivDrawBlurSharpenFetchOperation
    : public KivOperationClass<KivDrawBlurSharpenFetchOperation, KivDrawBlurSharpenOperation> {
protected:
    QString fragmentShader() const override;
};
