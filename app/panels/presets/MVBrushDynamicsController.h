#pragma once

#include "app/panels/presets/MVBrushOthersController.h"

// The brush editor's page of what pressure, tilt, speed and fading drive,
// shown beyond its switch only while "dynamicsEnabled" is on.
class MVBrushDynamicsController : public MVBrushOthersController {
public:
    explicit MVBrushDynamicsController(QWidget* parent = nullptr);

    std::optional<QString> sectionEnabledKey() const override { return QStringLiteral("dynamicsEnabled"); }
    std::vector<int> sectionsHiddenWhileDisabled() const override { return {1, 2, 3, 4, 5}; }
};
