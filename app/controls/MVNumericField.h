#pragma once

#include "app/controls/MVBoundControl.h"
#include "app/controls/MVNumericPadControllerDelegate.h"
#include "engine/properties/KivUnit.h"

#include <QLineEdit>
#include <QPointer>

class MVNumericPadController;

// Shows a property as a number with its unit ("12 px", "50 %") and lets the
// user edit the number as text in the shown unit. Nothing reaches the property
// while typing: the number is committed on Return, on OK, and when the field
// loses the focus; a number equal to the stored one writes nothing and the
// canonical text comes back. On focus the number is highlighted, and the next
// key replaces it; digits, the point (unless the unit takes whole numbers
// only), a minus sign and a comma (read as a point) are typed, Backspace
// deletes, and a paste keeps only the number in what was pasted ("1,5 px"
// gives "1.5").
//
// While the field edits, its numeric pad lies over the window, anchored below
// the field (above it where the window ends), and every pad key comes back
// here; the pad closes, committing, when the field loses the focus, so a click
// in another field commits this one before that one opens its pad. Up and Down
// step the value, Tab and Shift+Tab commit and move to the next or previous
// numeric field in the window's focus order, wrapping at the ends.
//
// Stepping a deferred property (one its owner applies when editing ends) only
// changes the text, within the property's range; an immediate one is written
// at once. Focus in and out post "MVNumericFielDidStartEditing" and
// "MVNumericFielDidEndEditing".
class MVNumericField : public QLineEdit, public MVBoundControl, public MVNumericPadControllerDelegate {
public:
    static const QString DidStartEditingNotification;  // "MVNumericFielDidStartEditing"
    static const QString DidEndEditingNotification;    // "MVNumericFielDidEndEditing"

    explicit MVNumericField(QWidget* parent = nullptr);
    ~MVNumericField() override;

    void configureFromProperty(const std::shared_ptr<KivProperty>& property) override;
    using MVControlProtocol::configureFromProperty;

    // The number in the text, in `unit`, after the conversion factor.
    double value() const { return value_; }
    KivUnit unit() const { return unit_; }
    bool isTextSelected() const { return isTextSelected_; }
    bool isEditing() const { return editing_; }
    // The text without the unit.
    QString numberText() const;

    // Editing, as the keys and the numeric pad ask for it ---------------------------------------------
    void insertDigit(const QString& digits) override;
    void deleteChar() override;
    void changeSign() override;
    // Reset: the property's default value in the text.
    void clear() override;
    void increment() override;
    void decrement() override;
    void sliderValueChanged(float position) override;
    void changeUnit(KivUnit unit) override;
    // Commits the number and ends editing.
    void didOkButtonPressed() override;
    // Editing ended (the focus went): commits what was typed.
    void didDismissViewController();
    // The pad while the field edits, else null.
    MVNumericPadController* pad() const;

    void selectText();
    void deselectText();
    void updateTitleForValue(double value);
    void updateTitleFromProperty();
    void updateValueFromProperty();
    // Writes the typed number unless it equals the stored one.
    void setPropertyValue();

    // What is left of `text` as a number: no spaces, "," as ".", only digits, "." and "-".
    static QString extractNumberFromText(const QString& text);
    // The number at the start of `text` (the platform's float reading): 0 when there is none.
    static double readNumber(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    int unitTextSize() const;
    int numberLength() const { return std::max(0, static_cast<int>(text().size()) - unitTextSize()); }
    // Replaces [start, start + length) of the text and reads the number again.
    void replaceText(int start, int length, const QString& with);
    // The range the next edit replaces: the whole number when highlighted, else the selection or the caret.
    std::pair<int, int> editRange() const;
    void putCaretAtEndOfNumber();
    void updateFirstValue();
    void setDisabledString();
    void backToDefaultUnit();
    void stepValue(double value);
    // Increments (1) or decrements (-1).
    void step(int direction);
    QString convertValueToString(double value) const;
    // A limit of the property (stored scale, default unit) as a number in the text.
    double shownLimit(float limit) const;
    double stepInText() const;
    void paste();
    void propertyValueChanged();
    void showPopup();
    void placePad();
    void closePad();
    // The next numeric field in the window's focus order (backwards with `next` false), wrapping.
    MVNumericField* neighbour(bool next) const;

    double value_ = 0;
    KivUnit unit_ = KivUnitNone;
    double firstValue_ = 0;
    KivUnit firstUnit_ = KivUnitNone;
    bool isNegative_ = false;
    bool isTextSelected_ = false;
    bool editing_ = false;
    // The focus came with a press, which is not to move the caret.
    bool focusedByPointer_ = false;
    QPointer<MVNumericPadController> pad_;
};
