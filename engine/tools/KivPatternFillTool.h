#pragma once

#include "engine/tools/KivLayerFillTool.h"

class KivPatternItem;

// Fills the active layer (inside the selection when there is one) with the
// tool's pattern at its scale, previewed until "Done" or "Cancel".
class KivPatternFillTool : public KivLayerFillTool {
public:
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    qint64 type() const override { return static_cast<qint64>(KivToolType::PatternFill); }
    std::optional<QString> controllerName() const override { return QStringLiteral("MVPatternFillToolController"); }
    QString drawableClass() const override { return QStringLiteral("KivPatternFillDrawable"); }
    bool needsColor() const override { return false; }
    bool needsPattern() const override { return true; }

    void objectChanged(const QString& name) override;

    // The pattern the tool fills with while its pattern object is not a
    // pattern the drawable can draw (until the pattern library provides one).
    void setFillPattern(const std::shared_ptr<KivPatternItem>& pattern);
    // The tool's pattern object when the drawable can draw it, else the one set on the tool.
    std::shared_ptr<KivPatternItem> currentPattern() const;

protected:
    friend class KivPresetItem;
    KivPatternFillTool() = default;
    void buildProperties() override;
    // Without `withPattern` the drawable keeps the pattern it has.
    void updateParametersOfDrawable(bool withPattern) override;
    bool isPreviewedKey(const QString& key) const override;

private:
    std::shared_ptr<KivPatternItem> fillPattern_;
};
