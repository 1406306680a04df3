#pragma once

#include <QImage>
#include <QLineEdit>

class QAction;

// The panels' text field: light text on a dark rounded box, the text inset by
// (7, 2), and a drawn round clear button at the right, shown only while the
// field is being edited (has the focus), that empties it.
class MVTextField : public QLineEdit {
public:
    explicit MVTextField(QWidget* parent = nullptr);

    // Empties the text.
    void doClear();
    QAction* clearAction() const { return clearAction_; }
    // The clear button's 14 x 14 picture: a disc with a cross cut out of it.
    static QImage clearButtonImage(double scale);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QAction* clearAction_;
};
