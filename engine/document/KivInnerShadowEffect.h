/*
 * Declares the variant of the shared shadow effect that answers true to inner().
 */
#pragma once

#include "engine/document/KivShadowEffect.h"

// The shadow the layer's surroundings cast inside its shape.
class KivInnerShadowEffect : public KivShadowEffect {
public:
    static const KivPresetItemClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

protected:
    // The constructor is protected; this friendship lets KivPresetItem create instances for the
    // factory in itemClass().
    friend class KivPresetItem;
    KivInnerShadowEffect() = default;
    QString effectName() const override { return QStringLiteral("Inner Shadow"); }
    void buildProperties() override;
    bool inner() const override { return true; }
};
