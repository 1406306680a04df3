#pragma once

#include "engine/document/KivEffect.h"

// The edge band of the layer's shape lit as if raised: by the direction of the
// edge against the light "angle" (30° to start) one side of a band "radius"
// pixels wide gets the highlight colour (white, "color") and the other the
// shadow colour (black, "color2"), softened by "blurRadius", sharpened by
// "contrast", the border between them moved by "offset", optionally cut to the
// band ("hardEdges"), each side at its own opacity. "position" 2 (Inside)
// bevels the inside of the shape among the inner effects, 1 (Outside) the
// outside among the outer ones.
class KivBevelEmbossEffect : public KivEffect {
public:
    static const KivPresetItemClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }
    bool needsColor() const override { return true; }
    bool needsColor2() const override { return true; }
    void resizeWithScale(double sx, double sy) override;
    void transformWithLinearPart(double m00, double m10, double m01, double m11) override;

protected:
    friend class KivPresetItem;
    KivBevelEmbossEffect() = default;
    QString effectName() const override { return QStringLiteral("Bevel / Emboss"); }
    void buildProperties() override;
    void updateOperations() override;
    void updateOperationsParameters() override;
};
