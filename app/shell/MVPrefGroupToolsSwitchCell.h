#pragma once

#include "app/shell/MVPrefMVSettingsSwitchCell.h"

// The switch row of the tool grouping: after the setting is written, the
// window lays its tool column out again (one button per pack or per tool).
class MVPrefGroupToolsSwitchCell : public MVPrefMVSettingsSwitchCell {
public:
    using MVPrefMVSettingsSwitchCell::MVPrefMVSettingsSwitchCell;

    void valueChanged(bool on) override;
};
