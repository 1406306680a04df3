#pragma once

#include "engine/graph/KivOperation2.h"

// Fills aligned blocks of "size" level-1 pixels (halved per coarser level of
// the input) with their mean in premultiplied alpha, in two passes: along
// rows ("phase" 1), then along columns (2). "ratio" below 0 narrows the
// blocks to size · (1 + ratio), above 0 flattens them to size · (1 − ratio).
// A block side that truncates to 0 leaves the pixels as they are; a block
// without alpha stays transparent. "edgeMode" fills the input beyond the layer.
class KivPixelizeOperation : public KivOperationClass<KivPixelizeOperation> {
public:
    static constexpr int kMaxSize = 300;

    int processingPhases() const override { return 2; }
    bool needsOutputStorageDetails() const override { return true; }
    int edgeMode() const override;
    CGRect sourceRectFromRect(CGRect rect, int inLevel) const override;
    CGRect destRectFromRect(CGRect rect) const override { return sourceRectFromRect(rect, 1); }
    CGRect processingRectFromRect(CGRect rect, int inLevel) const override { return sourceRectFromRect(rect, inLevel); }
    void setUniforms() override;

protected:
    void init() override;
};
