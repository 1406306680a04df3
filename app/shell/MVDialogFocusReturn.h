#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

// Gives the keyboard to a dialog or alert of the program as it shows, with or
// without a window manager, and back to a window when it closes: the window is activated again (a window manager may have handed the
// focus elsewhere, and without one nothing hands it back at all) and the
// widget `target` names takes the focus, so that the next key reaches it at
// the first press. Nothing is done while a modal dialog or another dialog is
// still up, and only once it closes while a menu is. Watches the
// application's events while it lives.
class MVDialogFocusReturn : public QObject {
public:
    // `target` names the widget of `window` that takes the keyboard; the window
    // itself when it names none.
    MVDialogFocusReturn(QWidget* window, std::function<QWidget*()> target, QObject* parent = nullptr);
    ~MVDialogFocusReturn() override;

    // Activates the window and focuses the target now, unless a dialog is up.
    void giveBack();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    std::function<QWidget*()> target_;
    // A dialog went while a menu was up; the keyboard is given back as it closes.
    bool popupOutlivedDialog_ = false;
};
