/*
 * Uses the stack's index order as the navigation order; a pop makes the page below current before
 * removing the top.
 */
#include "app/controls/MVNavigationController.h"

void MVNavigationController::pushViewController(QWidget* page, bool) {
    if (!page) return;
    addWidget(page);
    setCurrentWidget(page);
}

void MVNavigationController::popViewControllerAnimated(bool) {
    if (count() < 2) return;
    QWidget* top = widget(count() - 1);
    setCurrentIndex(count() - 2);
    removeWidget(top);
    top->hide();
    top->deleteLater();
}
