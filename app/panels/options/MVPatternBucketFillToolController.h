#pragma once

#include "app/panels/options/MVToolOptionsController.h"

// The pattern bucket fill tool's panel: opacity, tolerance, the sampled
// layers and the pattern's scale.
class MVPatternBucketFillToolController : public MVToolOptionsController {
public:
    MVPatternBucketFillToolController() = default;

protected:
    QWidget* loadView() override;
};
