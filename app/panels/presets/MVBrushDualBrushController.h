#pragma once

#include "app/panels/presets/MVBrushPageController.h"

#include <QPointer>

class MVStampEditorController;

// The brush editor's page of the second tip of a dual brush: its switch, a
// row opening the tip editor on the second tip, and the second tip's spacing,
// blending, flow and scatter. Switching it on for a brush without a second tip
// gives the brush a default circle tip; switching it off keeps the tip. A
// second tip removed elsewhere switches it off.
class MVBrushDualBrushController : public MVBrushPageController {
public:
    explicit MVBrushDualBrushController(QWidget* parent = nullptr);
    ~MVBrushDualBrushController() override;

    std::optional<QString> sectionEnabledKey() const override { return QStringLiteral("auxStampEnabled"); }
    std::vector<int> sectionsHiddenWhileDisabled() const override { return {1, 2}; }
    void setBrush(const std::shared_ptr<KivBrushPresetItem>& brush) override;
    // Pushes the tip editor on the second tip.
    void showStampEditor();
    MVStampEditorController* stampEditorController() const;

protected:
    void enablingSwitchChanged(bool on) override;
    void presetItemChanged(const QVariantMap& change) override;

private:
    QPointer<MVStampEditorController> stampEditor_;
};
