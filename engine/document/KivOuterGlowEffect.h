/*
 * Reuses the glow base class and answers false from inner(); the constructor is protected, and
 * friendship opens it to KivPresetItem, so callers cannot construct one directly.
 */
#pragma once

#include "engine/document/KivGlowEffect.h"

// The glow around the layer's shape, outside it.
class KivOuterGlowEffect : public KivGlowEffect {
public:
    static const KivPresetItemClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

protected:
    friend class KivPresetItem;
    KivOuterGlowEffect() = default;
    QString effectName() const override { return QStringLiteral("Outer Glow"); }
    void buildProperties() override;
    bool inner() const override { return false; }
};
