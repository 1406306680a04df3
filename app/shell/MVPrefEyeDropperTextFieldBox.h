#pragma once

#include "app/shell/MVPrefTextFieldCell.h"

#include <QString>

// A delay row bound to one setting in seconds, from 0.0 to 2.0 with one
// decimal. The field takes digits, "." and ","; at the end of an edit the
// number it starts with (a comma read as a point) is rounded to one decimal,
// brought within the range, shown and stored.
class MVPrefEyeDropperTextFieldBox : public MVPrefTextFieldCell {
public:
    static constexpr double MinDelay = 0.0;
    static constexpr double MaxDelay = 2.0;

    MVPrefEyeDropperTextFieldBox(const QString& caption, const QString& settingsName, QWidget* parent = nullptr);

    const QString& settingsName() const { return settingsName_; }
    // Names the setting and shows it; without a name the field is left as it is.
    void setSettingsName(const QString& settingsName);

    void updateValue() override;
    bool validateNumberOfSteps() override;
    void valueChanged() override;

    // The decimal number the text starts with, every "," read as "."; 0 when none.
    static double extractNumberFromText(const QString& text);

private:
    QString settingsName_;
};
