#include "app/shell/MVDialogFocusReturn.h"

#include "app/shell/WindowKeyboardFocus.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QWindow>

MVDialogFocusReturn::MVDialogFocusReturn(QWidget* window, std::function<QWidget*()> target, QObject* parent)
    : QObject(parent), window_(window), target_(std::move(target)) {
    if (qApp) qApp->installEventFilter(this);
}

MVDialogFocusReturn::~MVDialogFocusReturn() {
    if (qApp) qApp->removeEventFilter(this);
}

bool MVDialogFocusReturn::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && window_ && watched != window_) {
        // A window manager gives a new dialog the keyboard; without one the X
        // server leaves it with the window until the dialog is clicked, and keys
        // meant for the dialog reach the window's tools. The request is asked of
        // the dialog's own window (QWidget::activateWindow() returns early while
        // the dialog's parent is active) and is kept by Qt until it is mapped.
        // Qt's request alone carries the time of the last event the program
        // saw: for an alert no key or click brought up, the X server may count
        // it older than its last focus change and ignore it.
        if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isWindow())
            giveKeyboardFocus(dialog->windowHandle());
    }
    if (event->type() == QEvent::Hide && window_ && watched != window_) {
        if (auto* popup = qobject_cast<QWidget*>(watched);
            popupOutlivedDialog_ && popup && popup->windowType() == Qt::Popup) {
            popupOutlivedDialog_ = false;
            QPointer<MVDialogFocusReturn> self = this;
            QTimer::singleShot(0, this, [self] {
                if (self) self->giveBack();
            });
        }
        if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isWindow()) {
            // Once the dialog is gone from the application's lists of windows.
            QPointer<MVDialogFocusReturn> self = this;
            QTimer::singleShot(0, this, [self] {
                if (self) self->giveBack();
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

void MVDialogFocusReturn::giveBack() {
    if (!window_ || !window_->isVisible() || QApplication::activeModalWidget()) return;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != window_ && top->isVisible() && qobject_cast<QDialog*>(top)) return;
    if (QApplication::activePopupWidget()) {
        // A menu opened while the alert was going (a "Saving" alert outlives
        // its save a little): the menu keeps Qt's focus, the window under it
        // needs the display's, or the menu closes in the painter's hands. Qt
        // leaves the window inactive while the menu is up: the rest is done
        // once it closes.
        giveKeyboardFocusWithoutWindowManager(window_->windowHandle());
        popupOutlivedDialog_ = true;
        return;
    }
    giveKeyboardFocus(window_->windowHandle());
    // The window took the display's focus while a menu was up, when Qt does not
    // count a window as active; asking again changes nothing on the display, so
    // nothing would tell Qt, and the window's shortcuts would stay dead.
    if (QGuiApplication::focusWindow() == window_->windowHandle() && QApplication::activeWindow() != window_) {
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        QApplication::setActiveWindow(window_);
        QT_WARNING_POP
    }
    QWidget* target = target_ ? target_() : nullptr;
    (target && target->isVisible() ? target : window_.data())->setFocus(Qt::OtherFocusReason);
}
