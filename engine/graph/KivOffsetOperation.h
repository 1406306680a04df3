#pragma once

#include "engine/graph/KivOperation2.h"

// Shifts the input by whole pixels: the output pixel at the document pixel q
// is the input pixel at q − ("offsetX", "offsetY"), read at its centre. The
// input comes filled by "edgeMode" beyond the layer, so with 3 (repeat) what
// leaves one edge comes back at the other.
class KivOffsetOperation : public KivOperationClass<KivOffsetOperation> {
public:
    bool needsOutputStorageDetails() const override { return true; }
    int edgeMode() const override;
    // The rectangle moved back by the offset, joined with the rectangle.
    CGRect sourceRectFromRect(CGRect rect, int inLevel) const override;
    CGRect processingRectFromRect(CGRect rect, int inLevel) const override { return sourceRectFromRect(rect, inLevel); }
    void setUniforms() override;

protected:
    void init() override;
};
