#pragma once

#include "engine/document/KivEffect.h"

// The glows: a band along the layer's alpha edge, outside the shape (Outer
// Glow) or inside it (Inner Glow), "radius" (1–200 px) wide, made harder by
// "hardness", drawn either by a distance falloff ("type" 1 "Distance") or a
// blur of the alpha ("type" 2 "Blur"), in the glow colour (white). Opacity
// starts at half.
class KivGlowEffect : public KivEffect {
public:
    bool needsColor() const override { return true; }
    void resizeWithScale(double sx, double sy) override;

protected:
    KivGlowEffect() = default;
    void buildGlowProperties();
    void updateOperations() override;
    void updateOperationsParameters() override;
    virtual bool inner() const = 0;
    bool distanceType() const;
};
