#pragma once

#include "engine/document/KivEffect.h"
#include "platform/CGPoint.h"

// The shadows: the layer's alpha (Drop Shadow) or its inverse (Inner Shadow)
// blurred by "radius" (1–200 px), saturated sooner by "hardness", moved by
// "distance" (0–1000 px) along the light "angle" (radians, 90° casts it down)
// and coloured with the shadow colour (black). Opacity starts at half.
class KivShadowEffect : public KivEffect {
public:
    bool needsColor() const override { return true; }
    void resizeWithScale(double sx, double sy) override;
    void transformWithLinearPart(double m00, double m10, double m01, double m11) override;

    // Where the blur reads the layer for a shadow cast d pixels along a.
    static CGPoint sourceOffset(int distance, double angle);

protected:
    KivShadowEffect() = default;
    void buildShadowProperties(float radius);
    void updateOperations() override;
    void updateOperationsParameters() override;
    // Inner: reads 1 − alpha and colours inside the shape.
    virtual bool inner() const = 0;
};
