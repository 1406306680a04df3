#pragma once

#include "app/panels/presets/MVBrushPageController.h"

class MVGenericPresetCell;

// The brush editor's page of the brush's texture pattern. Switching it on for
// a brush without a pattern gives the brush the default pattern at neutral
// settings; a brush that has one keeps it and its settings. A pattern removed
// elsewhere switches it off.
class MVBrushPatternController : public MVBrushPageController {
public:
    explicit MVBrushPatternController(QWidget* parent = nullptr);

    std::optional<QString> sectionEnabledKey() const override { return QStringLiteral("patternEnabled"); }
    std::vector<int> sectionsHiddenWhileDisabled() const override { return {1}; }
    MVGenericPresetCell* patternImagePresetCell() const { return patternCell_; }

protected:
    void enablingSwitchChanged(bool on) override;
    void presetItemChanged(const QVariantMap& change) override;

private:
    MVGenericPresetCell* patternCell_ = nullptr;
};
