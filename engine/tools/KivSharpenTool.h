/*
 * Declares a freehand tool that mostly answers fixed questions: which drawable class it works
 * with, in which mode, and what it needs from the brush and colour. The working part is in the two
 * overrides that add the strength property and pass the mode to the drawable.
 */
#pragma once

#include "engine/tools/KivFreehandTool.h"
#include "engine/tools/KivToolType.h"

// Sharpens the layer under the brush, more with more "strength".
class KivSharpenTool : public KivFreehandTool {
public:
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    // The same number is given to itemClass(), so the two must change together.
    qint64 type() const override { return static_cast<qint64>(KivToolType::Sharpen); }
    qint64 toolpack() const override { return 5; }
    std::optional<QString> iconName() const override { return QStringLiteral("ToolSharpen"); }
    std::optional<QString> cursorName() const override { return QStringLiteral("ToolSmudgeCursor"); }
    std::optional<QString> controllerName() const override { return QStringLiteral("MVBlurToolController"); }
    int drawableMode() const override { return static_cast<int>(KivDrawableMode::Processing); }
    QString drawableClass() const override { return QStringLiteral("KivBlurSharpenDrawable"); }
    bool needsBrush() const override { return true; }
    bool needsColor() const override { return false; }
    bool allowsAuxStamp() const override { return false; }
    void updateParametersOfDrawable(KivToolDrawable& drawable) override;

protected:
    friend class KivPresetItem;
    // Not public: instances come from KivPresetItem::make, which the friend declaration lets in.
    KivSharpenTool() = default;
    void buildProperties() override;
};
