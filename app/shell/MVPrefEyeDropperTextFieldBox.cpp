/*
 * Keeps a text field and one delay setting in step. updateValue goes from the setting to the
 * field; validateNumberOfSteps goes the other way, tidying the text and then having valueChanged
 * store what the field shows.
 */
#include "app/shell/MVPrefEyeDropperTextFieldBox.h"

#include "app/shell/MVSettings.h"

#include <QLineEdit>
#include <QRegularExpression>

namespace {
QString oneDecimal(double value) { return QString::asprintf("%.1f", value); }
}  // namespace

MVPrefEyeDropperTextFieldBox::MVPrefEyeDropperTextFieldBox(const QString& caption, const QString& settingsName,
                                                           QWidget* parent)
    : MVPrefTextFieldCell(caption, parent) {
    setAllowedCharacters(QStringLiteral("0123456789.,"));
    setSettingsName(settingsName);
}

void MVPrefEyeDropperTextFieldBox::setSettingsName(const QString& settingsName) {
    settingsName_ = settingsName;
    updateValue();
}

void MVPrefEyeDropperTextFieldBox::updateValue() {
    if (settingsName_.isEmpty()) return;
    textField()->setText(oneDecimal(MVSettings::floatForKey(settingsName_)));
}

// Letters and other signs are dropped before the match, and reading stops at a second point: "1,5"
// gives 1.5, ".5" gives 0.5 and "1.2.3" gives 1.2.
double MVPrefEyeDropperTextFieldBox::extractNumberFromText(const QString& text) {
    QString cleaned = text;
    cleaned.replace(QLatin1Char(','), QLatin1Char('.'));
    cleaned.remove(QRegularExpression(QStringLiteral("[^0-9 .\\-]")));
    static const QRegularExpression leading(QStringLiteral("^\\s*-?(\\d+(\\.\\d*)?|\\.\\d+)"));
    const QRegularExpressionMatch match = leading.match(cleaned);
    return match.hasMatch() ? match.captured(0).trimmed().toDouble() : 0.0;
}

// The limits are tested after rounding: "2.04" becomes 2.0 and passes, while "2.06" becomes 2.1,
// is shown as 2.0 and returns false.
bool MVPrefEyeDropperTextFieldBox::validateNumberOfSteps() {
    // Adding 0 turns a rounded -0.0 into 0.0.
    const double rounded = oneDecimal(extractNumberFromText(textField()->text())).toDouble() + 0.0;
    QString shown = oneDecimal(rounded);
    bool within = true;
    if (rounded > MaxDelay) {
        shown = oneDecimal(MaxDelay);
        within = false;
    } else if (rounded < MinDelay) {
        shown = oneDecimal(MinDelay);
        within = false;
    }
    textField()->setText(shown);
    // valueChanged reads the number back from the field, so the corrected text must be set first.
    valueChanged();
    return within;
}

void MVPrefEyeDropperTextFieldBox::valueChanged() {
    if (settingsName_.isEmpty()) return;
    MVSettings::setFloat(static_cast<float>(extractNumberFromText(textField()->text())), settingsName_);
}
