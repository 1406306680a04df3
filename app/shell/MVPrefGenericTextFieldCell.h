#pragma once

#include "app/shell/MVPrefTextFieldCell.h"

#include <QString>

// A whole-number row bound to one integer setting within [minValue, maxValue].
// The field takes digits and "-"; at the end of an edit its number (0 for text
// that does not start with one) is brought within the limits, shown and
// stored. A new undo depth goes to the undo history of every open document, a
// new autosave period to every open document's autosave.
class MVPrefGenericTextFieldCell : public MVPrefTextFieldCell {
public:
    MVPrefGenericTextFieldCell(const QString& caption, const QString& settingsName, qint64 minValue, qint64 maxValue,
                               QWidget* parent = nullptr);

    const QString& settingsName() const { return settingsName_; }
    // Names the setting and shows it; without a name the field is left as it is.
    void setSettingsName(const QString& settingsName);
    qint64 minValue() const { return minValue_; }
    qint64 maxValue() const { return maxValue_; }

    void updateValue() override;
    bool validateNumberOfSteps() override;
    void valueChanged() override;

    // The whole number the text starts with, after blanks and a sign; 0 when
    // it starts with none. Beyond the 64-bit range it stays at the range's end.
    static qint64 integerValue(const QString& text);

private:
    QString settingsName_;
    qint64 minValue_;
    qint64 maxValue_;
};
