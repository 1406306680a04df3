/*
 * Declares an effect that asks for a colour but no content node, and customises only its
 * properties, its operation and that operation's parameters.
 */
#pragma once

#include "engine/document/KivEffect.h"

// The layer's shape painted in one colour (white to start), inside it.
class KivColorOverlayEffect : public KivEffect {
public:
    static const KivPresetItemClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }
    bool needsColor() const override { return true; }
    bool contentNodeNeeded() const override { return false; }

protected:
    // The constructor is protected, so creation goes through KivPresetItem rather than outside
    // callers.
    friend class KivPresetItem;
    KivColorOverlayEffect() = default;
    QString effectName() const override { return QStringLiteral("Color Overlay"); }
    void buildProperties() override;
    void updateOperations() override;
    void updateOperationsParameters() override;
};
