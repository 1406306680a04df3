/*
 * Turns typed keys, pad keys and slider moves into edits of one line of text, and that text into a
 * property value. Typed edits go through replaceText, which reads value_ from the characters
 * before the unit; value_ and unit_ wait there until setPropertyValue or backToDefaultUnit writes
 * them to the bound container. A change of the property comes back through propertyValueChanged,
 * which redraws the text and clears the highlight. isTextSelected_ says whether the next edit
 * replaces the whole number, so code that redraws and wants the highlight calls selectText last.
 * Gaining the focus opens the pad; losing it commits.
 */
#include "app/controls/MVNumericField.h"

#include "app/controls/MVControlStyle.h"
#include "app/controls/MVNumericPadController.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "foundation/UIColorAdditions.h"
#include "foundation/UIColorInterface.h"
#include "platform/NotificationCenter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>

#include <algorithm>
#include <cmath>

const QString MVNumericField::DidStartEditingNotification = QStringLiteral("MVNumericFielDidStartEditing");
const QString MVNumericField::DidEndEditingNotification = QStringLiteral("MVNumericFielDidEndEditing");

MVNumericField::MVNumericField(QWidget* parent)
    : QLineEdit(parent), MVBoundControl([this] { propertyValueChanged(); }) {
    setFont(MVControlStyle::lightFont(14));
    // The highlighted number is black on the interface orange.
    setStyleSheet(QStringLiteral("QLineEdit { color: %1; background-color: %2; border: 1px solid %3; "
                                 "border-radius: 4px; selection-background-color: %4; selection-color: black; }")
                      .arg(MVControlStyle::white(0.8).name(), MVControlStyle::white(0.15).name(),
                           MVControlStyle::white(0.4).name(), qColorFromColor(morvessanOrangeColor()).name()));
    setTextMargins(7, 2, 0, 0);
    // Pasting goes through the number filter, which the menu's paste would pass by.
    setContextMenuPolicy(Qt::NoContextMenu);
}

// The pad is a child of the window, not of the field, so it would outlive the field and keep it as
// delegate.
MVNumericField::~MVNumericField() { closePad(); }

void MVNumericField::propertyValueChanged() {
    updateValueFromProperty();
    const auto property = binding_.property();
    // A deferred property's stored value lags behind the text while editing, so it must not move
    // the slider.
    if (pad_ && property && !property->sliderHidden() && !property->valueNotRefreshedImmediately())
        pad_->setSliderPosition(property->getValueForCurvatureValue(property->value()));
}

// --- Binding and display -------------------------------------------------------------------------------

void MVNumericField::configureFromProperty(const std::shared_ptr<KivProperty>& property) {
    if (!property || binding_.isBoundTo(property)) return;
    binding_.bind(property);
    value_ = property->value();
    // A length is shown, and so typed, in its display unit.
    unit_ = property->unitType() == KivUnitTypeLength ? property->displayUnit() : property->defaultUnit();
    firstValue_ = value_;
    firstUnit_ = unit_;
    isNegative_ = value_ < 0;
    updateTitleForValue(property->value());
    setDisabledString();
}

// The characters after the number: the abbreviation and the space before it. For "12 px" that is 2
// + 1 = 3, which leaves 2 for the number. The cap keeps the result within a text that is shorter
// than the unit.
int MVNumericField::unitTextSize() const {
    const auto property = binding_.property();
    if (!property || property->defaultUnit() == KivUnitNone) return 0;
    return std::min(static_cast<int>(text().size()),
                    static_cast<int>(property->abbreviationForUnit(property->displayUnit()).size()) + 1);
}

QString MVNumericField::numberText() const { return text().left(numberLength()); }

void MVNumericField::putCaretAtEndOfNumber() { setCursorPosition(numberLength()); }

void MVNumericField::updateTitleForValue(double value) {
    const auto property = binding_.property();
    if (!property) return;
    setText(property->displayValue(value));
    // Read back from the new text, so value_ holds the number as shown, rounding included, and not
    // the argument.
    value_ = readNumber(numberText());
    isTextSelected_ = false;
    deselect();
    putCaretAtEndOfNumber();
}

void MVNumericField::updateTitleFromProperty() {
    if (const auto property = binding_.property()) updateTitleForValue(property->value());
}

// Keeps the number and unit of the last edit. changeUnit converts from these rather than from
// value_, which each redraw replaces by a rounded number.
void MVNumericField::updateFirstValue() {
    firstValue_ = value_;
    firstUnit_ = unit_;
    isNegative_ = text().contains(QLatin1Char('-'));
}

void MVNumericField::updateValueFromProperty() {
    updateFirstValue();
    updateTitleFromProperty();
}

void MVNumericField::setDisabledString() {
    const auto property = binding_.property();
    // Shown only while the stored value is exactly the minimum. value_ is left alone, so it still
    // holds the number and not a reading of this string.
    if (!property || property->disabledString().isEmpty() || property->value() != property->minimumValue()) return;
    setText(property->disabledString());
    setCursorPosition(numberLength());
}

void MVNumericField::selectText() {
    isTextSelected_ = true;
    if (pad_) pad_->showOkButton(false);
    // The selection ends with the caret at the end of the number.
    setSelection(0, numberLength());
}

void MVNumericField::deselectText() {
    isTextSelected_ = false;
    if (pad_) pad_->showOkButton(true);
    deselect();
    putCaretAtEndOfNumber();
}

// --- Editing the text ----------------------------------------------------------------------------------

std::pair<int, int> MVNumericField::editRange() const {
    // Each range stops at the number's end, so the unit cannot be edited away. In "12 px" a
    // selection of all five characters gives start 0 and length min(5, 2) - 0 = 2; one that lies
    // in the unit gives the empty range at 2.
    const int end = numberLength();
    if (isTextSelected_) return {0, end};
    if (hasSelectedText()) {
        const int start = std::min(selectionStart(), end);
        return {start, std::min(selectionStart() + static_cast<int>(selectedText().size()), end) - start};
    }
    return {std::min(cursorPosition(), end), 0};
}

// Callers clear isTextSelected_ first, since the OK button appears only without the highlight. In
// "12 px" with the caret at 2, "5" gives "125 px", the caret at 3 and value_ 125.
void MVNumericField::replaceText(int start, int length, const QString& with) {
    QString edited = text();
    edited.replace(start, length, with);
    setText(edited);
    setCursorPosition(start + static_cast<int>(with.size()));
    value_ = readNumber(numberText());
    // Typing: OK commits what was typed.
    if (pad_ && !isTextSelected_) pad_->showOkButton(true);
}

void MVNumericField::insertDigit(const QString& digits) {
    // The range depends on the flag, so it is read before the flag is cleared.
    const auto [start, length] = editRange();
    isTextSelected_ = false;
    replaceText(start, length, digits);
    updateFirstValue();
}

void MVNumericField::deleteChar() {
    // With the highlight the whole number goes: "12 px" becomes " px", which reads as 0. With just
    // a caret at 2, the range becomes start 1, length 1, and "1 px" is left.
    auto [start, length] = editRange();
    if (!isTextSelected_ && length == 0) {
        // Backspace: the character before the caret; nothing at the start.
        if (start == 0) return;
        --start;
        length = 1;
    }
    isTextSelected_ = false;
    replaceText(start, length, QString());
    updateFirstValue();
}

// Types a minus sign over the range; it does not negate the number. A highlighted 12 becomes "-",
// which reads as 0 until digits follow.
void MVNumericField::changeSign() {
    const auto [start, length] = editRange();
    isTextSelected_ = false;
    replaceText(start, length, QStringLiteral("-"));
    updateFirstValue();
    putCaretAtEndOfNumber();
}

void MVNumericField::stepValue(double value) {
    isTextSelected_ = false;
    replaceText(0, numberLength(), convertValueToString(value));
    updateFirstValue();
}

// Pixels and values without conversion take the pixel decimals, other units their own. asprintf
// writes a point in any locale, as readNumber expects.
QString MVNumericField::convertValueToString(double value) const {
    const auto property = binding_.property();
    if (!property) return {};
    const float rounded = property->roundValue(static_cast<float>(value), unit_);
    const int decimals = property->unitType() != KivUnitTypeNoConversion && unit_ != KivUnitPixel
                             ? property->otherUnitsDecimalPlaces()
                             : property->pxUnitDecimalPlaces();
    // Adding 0 turns a rounded -0 into 0.
    return QString::asprintf("%.*f", std::max(0, decimals), static_cast<double>(rounded) + 0.0);
}

// Needs a bound property, which step checks. A limit of 0.5 with a factor of 100 gives 50, the
// number in the text.
double MVNumericField::shownLimit(float limit) const {
    const auto property = binding_.property();
    double x = limit;
    if (property->unitType() == KivUnitTypeLength) x = property->convertValue(x, property->defaultUnit(), unit_);
    return x * property->conversionFactor();
}

double MVNumericField::stepInText() const {
    const auto property = binding_.property();
    return property->valueAfterConversionFactor(property->incrementStep());
}

void MVNumericField::increment() { step(1); }

void MVNumericField::decrement() { step(-1); }

void MVNumericField::step(int direction) {
    const auto property = binding_.property();
    const auto properties = binding_.container();
    if (!property || !properties) return;
    if (property->valueNotRefreshedImmediately()) {
        // The next whole step up or down, kept within the property's range (whose
        // minimum may lie below 0, and whose maximum holds at once).
        const double s = stepInText();
        // With a step of 5, going up from 12 gives 17 / 5 = 3.4, rounded to 3, so 15.
        const double next = s * std::round((value_ + direction * s) / s);
        stepValue(std::clamp(next, shownLimit(property->minimumValue()), shownLimit(property->maximumValue())));
        return;
    }
    // Stores the typed number first, so that the container steps from it and not from the older
    // value.
    backToDefaultUnit();
    if (direction > 0) properties->incrementForKey(property->propertiesKey());
    else properties->decrementForKey(property->propertiesKey());
    selectText();
}

void MVNumericField::clear() {
    const auto property = binding_.property();
    const auto properties = binding_.container();
    if (!property || !properties) return;
    if (pad_ && !property->valueNotRefreshedImmediately()) {
        // With the pad up an immediate property takes its default at once, a length back in pixels.
        const float old = property->value();
        const QString key = property->propertiesKey();
        if (property->unitType() != KivUnitTypeNoConversion) {
            unit_ = KivUnitPixel;
            pad_->resetUnitsToFirst(property->defaultUnit());
            // The units are put back before the value is set, so that the default is stored in
            // pixels and the redraw it causes shows them.
            properties->setCurrentUnit(KivUnitPixel, key);
            properties->setDisplayUnit(KivUnitPixel, key);
        }
        properties->setFloat(property->defaultValue(), key);
        if (property->value() == old) updateValueFromProperty();
        selectText();
        return;
    }
    const double byDefault = property->convertValue(
        static_cast<double>(property->defaultValue()) * property->conversionFactor(), KivUnitPixel, unit_);
    isTextSelected_ = false;
    replaceText(0, numberLength(), convertValueToString(byDefault));
    updateFirstValue();
    selectText();
}

void MVNumericField::sliderValueChanged(float position) {
    const auto property = binding_.property();
    const auto properties = binding_.container();
    if (!property || !properties) return;
    if (property->valueNotRefreshedImmediately()) return stepValue(property->roundValue(position, unit_));
    const auto stored = static_cast<float>(property->getCurvatureValueForValue(position));
    // This also writes the old value_, so it has to run before the setFloat that stores the
    // slider's value.
    if (property->unitType() == KivUnitTypeLength) backToDefaultUnit();
    properties->setFloat(stored, property->propertiesKey());
    selectText();
}

void MVNumericField::changeUnit(KivUnit unit) {
    const auto property = binding_.property();
    const auto properties = binding_.container();
    if (!property || !properties || unit == unit_) return;
    unit_ = unit;
    // updateTitleForValue clears the highlight, so it is remembered here and restored at the end.
    const bool highlighted = isTextSelected_;
    const QString key = property->propertiesKey();
    // The number stays and its unit changes: a typed 12 is still 12 in the new unit, and is stored
    // at once.
    if (property->unitType() == KivUnitTypeLengthInChosenUnit) {
        properties->setDisplayUnit(unit, key);
        properties->setFloat(static_cast<float>(value_), key);
        properties->setDefaultUnit(unit, key);
    } else if (property->unitType() == KivUnitTypeLength) {
        properties->setDisplayUnit(unit, key);
        property->setCurrentUnit(unit);
        // Here the length stays and the number changes. Without the highlight the last typed
        // number goes to pixels from its own unit, and is then shown in the new unit but not yet
        // stored.
        value_ = highlighted ? property->value() : property->convertValue(firstValue_, firstUnit_, KivUnitPixel);
    }
    updateTitleForValue(value_);
    if (pad_) {
        if (!property->sliderHidden()) {
            pad_->changeSliderMin(property->minimumValue(), property->maximumValue());
            pad_->setSliderPosition(property->getValueForCurvatureValue(property->value()));
        }
        pad_->updateIntegerCell(property->integerOnlyForUnit(unit));
    }
    if (highlighted) selectText();
}

// --- Committing ----------------------------------------------------------------------------------------

void MVNumericField::backToDefaultUnit() {
    const auto property = binding_.property();
    const auto properties = binding_.container();
    // A length in a chosen unit keeps that unit, so this does nothing for it and setPropertyValue
    // writes it by its own path.
    if (!property || !properties || property->unitType() == KivUnitTypeLengthInChosenUnit) return;
    const QString key = property->propertiesKey();
    // The typed number is read in the unit it was typed in.
    if (property->unitType() == KivUnitTypeLength) properties->setCurrentUnit(unit_, key);
    properties->setDisplayUnit(property->defaultUnit(), key);
    properties->setFloat(property->valueBeforeConversionFactor(static_cast<float>(value_)), key);
    if (pad_) pad_->resetUnitsToFirst(property->defaultUnit());
    unit_ = property->defaultUnit();
}

void MVNumericField::setPropertyValue() {
    const auto property = binding_.property();
    const auto properties = binding_.container();
    if (!property || !properties) return;
    const float old = property->value();
    // Both tests are needed: 12 typed in another unit is a different length from a stored 12 in
    // the default unit. When both hold, the redraw still tidies the text, as when "012" reads as
    // 12.
    if (property->valueBeforeConversionFactor(static_cast<float>(value_)) == old && unit_ == property->defaultUnit()) {
        updateTitleForValue(old);
        return;
    }
    if (property->unitType() == KivUnitTypeLengthInChosenUnit) {
        const QString key = property->propertiesKey();
        properties->setDisplayUnit(unit_, key);
        properties->setFloat(property->valueBeforeConversionFactor(static_cast<float>(value_)), key);
    } else {
        backToDefaultUnit();
    }
    // Rounding or clamping gave the stored value again: no notification redraws the text.
    if (property->value() == old) updateValueFromProperty();
}

void MVNumericField::didOkButtonPressed() {
    setPropertyValue();
    if (editing_) {
        // This clears editing_, so the focus-out that clearFocus sends finds nothing left to do
        // and the end is posted once.
        didDismissViewController();
        clearFocus();
    }
}

void MVNumericField::didDismissViewController() {
    if (!editing_) return;
    // Cleared first, so that a nested call returns at once. The pad goes before the commit, whose
    // redraws then find none to update; the disabled string follows, since a commit may redraw the
    // text.
    editing_ = false;
    closePad();
    setPropertyValue();
    setDisabledString();
    NotificationCenter::defaultCenter()->postNotificationName(DidEndEditingNotification, this);
}

// --- Text as a number ------------------------------------------------------------------------------------

QString MVNumericField::extractNumberFromText(const QString& text) {
    // The characters need not form a number: "v1.2.3" gives "1.2.3", which goes into the text as
    // it is and reads as 1.2.
    QString number;
    for (QChar c : text) {
        if (c == QLatin1Char(',')) c = QLatin1Char('.');
        if (c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-')) number += c;
    }
    return number;
}

double MVNumericField::readNumber(const QString& text) {
    // The longest start of the text that reads as a number: a sign, digits, a point, digits.
    const QString trimmed = text.trimmed();
    // "-12.5.3" gives -12.5, and "5-3" gives 5, as the scan stops at the first character out of
    // place.
    int end = 0;
    if (end < trimmed.size() && (trimmed[end] == QLatin1Char('-') || trimmed[end] == QLatin1Char('+'))) ++end;
    while (end < trimmed.size() && trimmed[end].isDigit()) ++end;
    if (end < trimmed.size() && trimmed[end] == QLatin1Char('.')) ++end;
    while (end < trimmed.size() && trimmed[end].isDigit()) ++end;
    bool ok = false;
    const double number = QLocale::c().toDouble(trimmed.left(end), &ok);
    // An empty text, a lone "-" or a lone "." is no number and reads as 0, which lets a half-typed
    // number stand.
    return ok ? number : 0.0;
}

void MVNumericField::paste() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    insertDigit(extractNumberFromText(clipboard ? clipboard->text() : QString()));
}

// --- Keys, focus and pointer -------------------------------------------------------------------------------

void MVNumericField::keyPressEvent(QKeyEvent* event) {
    const auto property = binding_.property();
    // Unbound, the field takes no input.
    if (!property) return event->ignore();
    if (event->matches(QKeySequence::Paste)) return paste();
    if (event->matches(QKeySequence::Copy)) return copy();
    if (event->matches(QKeySequence::Cut)) {
        copy();
        return insertDigit(QString());
    }
    if (event->matches(QKeySequence::SelectAll)) return selectText();
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        // What was typed is committed first, then stepped.
        if (!isTextSelected_) {
            setPropertyValue();
            selectText();
        }
        return event->key() == Qt::Key_Up ? increment() : decrement();
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return didOkButtonPressed();
    case Qt::Key_Backspace:
        return deleteChar();
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        isTextSelected_ = false;
        QLineEdit::keyPressEvent(event);
        // The caret stays in the number.
        if (cursorPosition() > numberLength()) setCursorPosition(numberLength());
        return;
    default:
        break;
    }
    const QString typed = event->text();
    bool took = false;
    // One event can carry several characters. The first one taken clears the highlight, so "12"
    // over a highlighted number replaces it with 1 and then adds 2.
    for (const QChar c : typed) {
        if (c.isDigit()) {
            insertDigit(QString(c));
        } else if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && !property->integerOnlyForUnit(unit_)) {
            insertDigit(QStringLiteral("."));
        } else if (c == QLatin1Char('-')) {
            changeSign();
        } else {
            continue;
        }
        took = true;
    }
    // An ignored key goes on to the parent widget, so keys such as Escape still reach the widgets
    // around the field.
    if (!took) event->ignore();
}

void MVNumericField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (!binding_.property() || editing_) return;
    editing_ = true;
    focusedByPointer_ = event->reason() == Qt::MouseFocusReason;
    NotificationCenter::defaultCenter()->postNotificationName(DidStartEditingNotification, this);
    updateTitleFromProperty();
    showPopup();
    // Last, since updateTitleFromProperty clears the highlight and the new pad must have its OK
    // button hidden.
    selectText();
}

void MVNumericField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    didDismissViewController();
}

void MVNumericField::mousePressEvent(QMouseEvent* event) {
    // The press that gave the focus keeps the number highlighted.
    if (focusedByPointer_) return event->accept();
    isTextSelected_ = false;
    QLineEdit::mousePressEvent(event);
}

void MVNumericField::mouseReleaseEvent(QMouseEvent* event) {
    if (focusedByPointer_) {
        focusedByPointer_ = false;
        return event->accept();
    }
    QLineEdit::mouseReleaseEvent(event);
    // A click in the unit puts the caret back at the number's end. A selection is left, since
    // moving the caret would drop it; editRange cuts it to the number.
    if (!hasSelectedText() && cursorPosition() > numberLength()) setCursorPosition(numberLength());
}

bool MVNumericField::focusNextPrevChild(bool next) {
    MVNumericField* target = neighbour(next);
    if (!target || target == this) {
        // The only field: what was typed is committed and the focus stays.
        setPropertyValue();
        selectText();
        return true;
    }
    // Leaving commits and closes the pad.
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

MVNumericField* MVNumericField::neighbour(bool next) const {
    // The focus chain is a ring through the window, so the walk wraps by itself.
    for (QWidget* w = next ? nextInFocusChain() : previousInFocusChain(); w && w != this;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
        auto* field = dynamic_cast<MVNumericField*>(w);
        if (field && field->window() == window() && field->isVisible() && field->isEnabled() && field->MVBoundControl::property())
            return field;
    }
    return nullptr;
}

// --- The pad ------------------------------------------------------------------------------------------

MVNumericPadController* MVNumericField::pad() const { return pad_; }

void MVNumericField::showPopup() {
    const auto property = binding_.property();
    QWidget* host = window();
    if (!property || !host || pad_) return;
    auto* pad = new MVNumericPadController(host);
    pad->setIntegerOnly(property->integerOnlyForUnit(unit_));
    pad->setUnitActive(property->unitType() != KivUnitTypeNoConversion);
    pad->setNegativeActive(property->minimumValue() < 0);
    pad->setSliderHidden(property->sliderHidden());
    pad->setChangeableUnit(property->unitType() == KivUnitTypeLengthInChosenUnit);
    // Reads the settings made above for the keys, the unit strip and the slider, so it comes after
    // them.
    pad->configureFromProperty(property);
    pad->setDelegate(this);
    pad_ = pad;
    firstValue_ = value_;
    // The pad has its final size only after configureFromProperty, and the choice of place depends
    // on it.
    placePad();
    pad->show();
    pad->raise();
}

void MVNumericField::placePad() {
    QWidget* host = window();
    if (!pad_ || !host) return;
    // Below the field's left edge, or above it where the window ends; kept inside the window.
    const QPoint below = mapTo(host, QPoint(0, height()));
    const QPoint above = mapTo(host, QPoint(0, -pad_->height()));
    // Above is taken only when the pad fits there. In a window 600 high, with a pad of 400 and a
    // field from 270 to 300, neither side fits: below is chosen, and the clamp moves it from 300
    // to 200.
    QPoint at = below.y() + pad_->height() <= host->height() || above.y() < 0 ? below : above;
    at.setX(std::clamp(at.x(), 0, std::max(0, host->width() - pad_->width())));
    at.setY(std::clamp(at.y(), 0, std::max(0, host->height() - pad_->height())));
    pad_->move(at);
}

void MVNumericField::closePad() {
    if (!pad_) return;
    MVNumericPadController* pad = pad_;
    // Cleared before the pad is hidden, so that calls that come back find no pad; without a
    // delegate the pad's last events reach nobody.
    pad_ = nullptr;
    pad->setDelegate(nullptr);
    pad->hide();
    // It may be closing from inside one of its own key handlers.
    pad->deleteLater();
}
