#pragma once

#include "app/panels/options/MVToolOptionsController.h"

// The bucket fill tool's panel: opacity, tolerance, the sampled layers and
// the edge.
class MVBucketFillToolController : public MVToolOptionsController {
public:
    MVBucketFillToolController() = default;

protected:
    QWidget* loadView() override;
};
