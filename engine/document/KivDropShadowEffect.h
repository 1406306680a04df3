#pragma once

#include "engine/document/KivShadowEffect.h"

// The shadow the layer casts on what lies below it, outside its shape.
class KivDropShadowEffect : public KivShadowEffect {
public:
    static const KivPresetItemClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

protected:
    friend class KivPresetItem;
    KivDropShadowEffect() = default;
    QString effectName() const override { return QStringLiteral("Drop Shadow"); }
    void buildProperties() override;
    bool inner() const override { return false; }
};
