#pragma once

#include "engine/document/KivColorFillTool.h"
#include "engine/tools/KivLayerFillTool.h"

// Fills the active layer (inside the selection when there is one) with the
// tool's colour, previewed until "Done" or "Cancel".
class KivFillTool : public KivLayerFillTool, public KivColorFillTool {
public:
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    qint64 type() const override { return static_cast<qint64>(KivToolType::Fill); }
    std::optional<QString> controllerName() const override { return QStringLiteral("MVFillToolController"); }
    QString drawableClass() const override { return QStringLiteral("KivFillDrawable"); }
    bool needsColor() const override { return true; }

    void objectChanged(const QString& name) override;
    void childObjectOrPropertyChanged() override;
    // Opacity 1 and normal blending (kept afterwards), the colour, and the commit.
    void fillWithColor(const Color& color, const QString& undoTitle) override;

protected:
    friend class KivPresetItem;
    KivFillTool() = default;
    void buildProperties() override;
    // The colour is always sent: the drawable skips an unchanged one.
    void updateParametersOfDrawable(bool withColor) override;
};
