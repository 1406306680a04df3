#pragma once

#include "engine/graph/KivOperation2.h"

// A stroke or fill drawn in the Dissolve mode: each pixel of the top is either
// fully drawn or not at all, with a probability of its coverage ("inputAlpha"
// times its alpha); coverage of 0.98 or more always draws. The grain comes from
// "dissolveSeed" (0.7 when absent; the stroke drawables give every stroke its own).
// "lockAlpha" and "ditherStrength" as in KivBlendOperation.
class KivBlendDissolveOperation : public KivOperationClass<KivBlendDissolveOperation> {
protected:
    void init() override;
    void setUniforms() override;
};
