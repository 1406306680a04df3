#pragma once

#include "engine/tools/KivFreehandTool.h"
#include "engine/tools/KivToolType.h"

// Blurs the layer under the brush, more with more "strength".
class KivBlurTool : public KivFreehandTool {
public:
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    qint64 type() const override { return static_cast<qint64>(KivToolType::Blur); }
    qint64 toolpack() const override { return 5; }
    std::optional<QString> iconName() const override { return QStringLiteral("ToolBlur"); }
    std::optional<QString> cursorName() const override { return QStringLiteral("ToolSmudgeCursor"); }
    std::optional<QString> controllerName() const override { return QStringLiteral("MVBlurToolController"); }
    int drawableMode() const override { return static_cast<int>(KivDrawableMode::Processing); }
    QString drawableClass() const override { return QStringLiteral("KivBlurSharpenDrawable"); }
    bool needsBrush() const override { return true; }
    bool needsColor() const override { return false; }
    bool allowsAuxStamp() const override { return false; }
    void updateParametersOfDrawable(KivToolDrawable& drawable) override;

    // The options the blur and sharpen tools share, and the kernel they set on
    // the drawable (0 blur, 1 sharpen) before the common settings.
    static void buildStrengthProperty(KivProperties& properties);
    static void setBlurOrSharpenOfDrawable(KivToolDrawable& drawable, int blurOrSharpen);

protected:
    friend class KivPresetItem;
    KivBlurTool() = default;
    void buildProperties() override;
};
