#include "app/panels/layers/MVLayersNavController.h"

#include "app/panels/layers/MVLayersController.h"

MVLayersNavController::MVLayersNavController(MVLayersController* root, QWidget* parent)
    : MVNavigationController(parent), root_(root) {
    setObjectName(QStringLiteral("layersNavController"));
    pushViewController(root, false);
}

void MVLayersNavController::popToRootViewController() {
    while (viewControllerCount() > 1) popViewControllerAnimated(false);
}

QSize MVLayersNavController::sizeHint() const { return root_ ? root_->sizeHint() : MVNavigationController::sizeHint(); }

void MVLayersNavController::showEvent(QShowEvent* event) {
    popToRootViewController();
    MVNavigationController::showEvent(event);
}
