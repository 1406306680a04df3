#pragma once

#include "engine/document/KivGlowEffect.h"

// The glow inside the layer's shape: hugging its edge ("position" 1 "Edge")
// or filling its middle and fading toward the edge (2 "Center").
class KivInnerGlowEffect : public KivGlowEffect {
public:
    static const KivPresetItemClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

protected:
    friend class KivPresetItem;
    KivInnerGlowEffect() = default;
    QString effectName() const override { return QStringLiteral("Inner Glow"); }
    void buildProperties() override;
    void updateOperationsParameters() override;
    bool inner() const override { return true; }
};
