/*
 * Creates the chooser as the root of its own navigation stack, pushed without animation, and
 * dismisses it by closing the stack.
 */
#include "app/controls/MVArrayNavController.h"

#include "app/controls/MVArrayTableController.h"

MVArrayNavController::MVArrayNavController(QWidget* parent) : MVNavigationController(parent) {
    setObjectName(QStringLiteral("arrayNavController"));
    root_ = new MVArrayTableController;
    pushViewController(root_, false);
}

void MVArrayNavController::dismiss() { close(); }
