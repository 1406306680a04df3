#pragma once

#include <QStackedWidget>

// A stack of pages of which the top one is shown: the table pages push the
// page a row opens (an option list, a sub-page) and the page goes again with
// `popViewControllerAnimated`. Pushed pages belong to the stack; a popped page
// is hidden at once (so it learns that it disappeared) and deleted later.
// Desktop pages change without animation; the flags are kept for the callers.
class MVNavigationController : public QStackedWidget {
public:
    explicit MVNavigationController(QWidget* parent = nullptr) : QStackedWidget(parent) {}

    // Shows `page` on top of the stack and takes it; null is ignored.
    void pushViewController(QWidget* page, bool animated);
    // Removes the top page, unless it is the only one; the page below shows again.
    void popViewControllerAnimated(bool animated);
    QWidget* topViewController() const { return currentWidget(); }
    int viewControllerCount() const { return count(); }
};
