#pragma once

#include <QDialog>

class QPushButton;

// The frame of the screens opened over the window as form sheets (the
// preferences, the help pages, the introduction): a non-modal dialog in the
// program's dark palette with "Close" at the top left over the screen's
// content. Close hides the sheet.
class MVFormSheet : public QDialog {
public:
    MVFormSheet(const QString& title, QWidget* parent = nullptr);

    // Puts the screen's content below the bar, taking all the room left.
    void setContentView(QWidget* content);
    QPushButton* closeButton() const { return closeButton_; }
    void close();

private:
    QPushButton* closeButton_;
};
