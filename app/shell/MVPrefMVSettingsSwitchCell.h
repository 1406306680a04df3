#pragma once

#include "app/shell/MVPrefSwitchCell.h"

#include <QString>

// A switch row bound to one boolean setting: it shows the setting and writes
// it at every change, then applies it at once where the running program
// must hear of it: recording a time-lapse starts with the active document's
// first frame, and the redo button follows its setting through the window.
class MVPrefMVSettingsSwitchCell : public MVPrefSwitchCell {
public:
    MVPrefMVSettingsSwitchCell(const QString& caption, const QString& settingsName, QWidget* parent = nullptr);

    const QString& settingsName() const { return settingsName_; }
    // Names the setting and shows it; without a name the switch is left as it is.
    void setSettingsName(const QString& settingsName);

    void valueChanged(bool on) override;
    void updateValue() override;

private:
    QString settingsName_;
};
