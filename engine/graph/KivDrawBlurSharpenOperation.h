#pragma once

#include "engine/graph/KivOperation2.h"

// A blur ("blurOrSharpen" 0) or sharpen (1) dab: input 1 is the source with a
// one-pixel margin, input 2 the tip. A 3 × 3 kernel over premultiplied pixels,
// its centre weight set by "inputAlpha" (the flow: more flow, stronger effect),
// is mixed into the source by the tip's coverage.
class KivDrawBlurSharpenOperation : public KivOperationClass<KivDrawBlurSharpenOperation> {
public:
    bool needsOutputStorageDetails() const override { return true; }
    // The area grown by one pixel on every side: the kernel reads the neighbours.
    CGRect sourceRectFromRect(CGRect rect, int inLevel) const override;

protected:
    void init() override;
    void setUniforms() override;
    virtual QString fragmentShader() const;
};
