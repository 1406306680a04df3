#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

// The base of the preferences' number rows: a caption at the left and a
// 100 × 30 field 15 points from the right edge of the 44-point row. Editing
// ends with Return or when the field loses the focus; the row then checks the
// text (validateNumberOfSteps) and stores it (valueChanged). The field accepts
// only the characters the row allows. All four belong to the concrete rows.
class MVPrefTextFieldCell : public QWidget {
public:
    static constexpr int CellHeight = 44;

    MVPrefTextFieldCell(const QString& caption, QWidget* parent = nullptr);

    int cellHeight() const { return CellHeight; }
    QLabel* label() const { return label_; }
    QLineEdit* textField() const { return textField_; }

    // Shows the current setting in the field.
    virtual void updateValue() = 0;
    // Brings the field's text within the row's range and stores it; true when
    // the text was within the range as typed.
    virtual bool validateNumberOfSteps() = 0;
    // Stores the field's number.
    virtual void valueChanged() = 0;

protected:
    // The characters a typed text may hold.
    void setAllowedCharacters(const QString& characters);
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* label_;
    QLineEdit* textField_;
};
