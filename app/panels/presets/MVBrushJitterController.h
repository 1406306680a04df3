#pragma once

#include "app/panels/presets/MVBrushOthersController.h"

class MVColorPresetCell;

// The brush editor's page of scatter, jitter and colour variation, shown
// beyond its switch only while "jitterEnabled" is on.
class MVBrushJitterController : public MVBrushOthersController {
public:
    explicit MVBrushJitterController(QWidget* parent = nullptr);

    std::optional<QString> sectionEnabledKey() const override { return QStringLiteral("jitterEnabled"); }
    std::vector<int> sectionsHiddenWhileDisabled() const override { return {1, 2, 3, 4, 5}; }
    MVColorPresetCell* swatchColorPresetCell() const { return swatch_; }

private:
    MVColorPresetCell* swatch_ = nullptr;
};
