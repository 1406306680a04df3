/*
 * Keeps two toggles mutually exclusive over one stored integer. A press clears the other button,
 * flips its own and writes the number that results; updateSelectedButtons goes the opposite way,
 * from the stored number to both buttons. Nothing here listens for changes made elsewhere, so
 * after such a change updateSelectedButtons has to be called.
 */
#include "app/panels/text/MVFontScriptTableViewCell.h"

#include "app/panels/text/MVFontToggleButton.h"
#include "engine/properties/KivProperties.h"
#include "engine/tools/KivTextTool.h"

namespace {

QFont scriptFont(int points) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(points);
    return font;
}

// "T" with a small "1" raised (superscript) or lowered (subscript).
MVFontToggleButton* scriptButton(int baselineOffset, QWidget* parent) {
    auto* button = new MVFontToggleButton(QStringLiteral("T1 "), scriptFont(16), parent);
    // The second run starts at index 1, so the "T" keeps 16 points while the rest is drawn at 13,
    // shifted up by 8 for superscript or down by 4 for subscript.
    button->setSecondRun(1, scriptFont(13), baselineOffset);
    return button;
}

}  // namespace

MVFontScriptTableViewCell::MVFontScriptTableViewCell(const std::shared_ptr<KivProperties>& properties,
                                                     QWidget* parent)
    : MVTableViewCell(parent), superscriptPropertyName_(KivTextTool::TextSuperscriptKey), properties_(properties) {
    setSelectionHighlight(false);
    superscriptButton_ = scriptButton(8, contentView());
    subscriptButton_ = scriptButton(-4, contentView());
    superscriptButton_->setObjectName(QStringLiteral("superscriptButton"));
    subscriptButton_->setObjectName(QStringLiteral("subscriptButton"));
    superscriptButton_->setPressHandler([this] { superscriptButtonAction(); });
    subscriptButton_->setPressHandler([this] { subscriptButtonAction(); });
    // Comes last because it sets the state of both buttons, which have to exist by then.
    updateSelectedButtons();
}

void MVFontScriptTableViewCell::write(int value) {
    // Without properties the buttons still toggle on screen, but nothing is stored.
    if (properties_) properties_->setInteger(value, superscriptPropertyName_);
}

// With subscript on (-1), a press turns subscript off and superscript on and writes 1; a second
// press writes 0. There is one write per press, with no 0 in between.
void MVFontScriptTableViewCell::superscriptButtonAction() {
    subscriptButton_->setSelected(false);
    superscriptButton_->setSelected(!superscriptButton_->isSelected());
    write(superscriptButton_->isSelected() ? 1 : 0);
}

void MVFontScriptTableViewCell::subscriptButtonAction() {
    superscriptButton_->setSelected(false);
    subscriptButton_->setSelected(!subscriptButton_->isSelected());
    write(subscriptButton_->isSelected() ? -1 : 0);
}

void MVFontScriptTableViewCell::updateSelectedButtons() {
    // Missing properties count as 0, which leaves both buttons off; so does a stored number other
    // than 1 or -1, such as 2.
    const int value = properties_ ? properties_->integerForKey(superscriptPropertyName_) : 0;
    superscriptButton_->setSelected(value == 1);
    subscriptButton_->setSelected(value == -1);
}

void MVFontScriptTableViewCell::layoutContent(const QSize& size) {
    MVTableViewCell::layoutContent(size);
    // Superscript starts 44 pixels left of the first third and subscript right at the second. For
    // a width of 320 a third is about 106.7, which gives x = 62 and x = 213 after truncation.
    const float third = static_cast<float>(size.width()) / 3;
    superscriptButton_->setGeometry(static_cast<int>(third - 44), 0, MVFontToggleButton::Side, size.height());
    subscriptButton_->setGeometry(static_cast<int>(2 * third), 0, MVFontToggleButton::Side, size.height());
}
