#pragma once

#include "engine/document/KivEffect.h"

// A band of one colour (black to start) "radius" pixels wide (1–200, 2 to
// start) along the layer's alpha edge: outside the shape ("position" 1),
// inside it (2) or centred on the edge with half the width each side (3). The
// set composites it last, in place of what lies under the band.
class KivStrokeEffect : public KivEffect {
public:
    static const KivPresetItemClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }
    bool needsColor() const override { return true; }
    void resizeWithScale(double sx, double sy) override;
    int position() const;

protected:
    friend class KivPresetItem;
    KivStrokeEffect() = default;
    QString effectName() const override { return QStringLiteral("Stroke"); }
    void buildProperties() override;
    void updateOperations() override;
    void updateOperationsParameters() override;
};
