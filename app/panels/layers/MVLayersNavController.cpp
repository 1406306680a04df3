#include "app/panels/layers/MVLayersNavController.h"

#include "app/panels/layers/MVLayerEffectsController.h"
#include "app/panels/layers/MVLayerOptionsContoller.h"
#include "app/panels/layers/MVLayersController.h"

#include <QPointer>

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

MVLayerEffectsController* MVLayersNavController::presentLayerEffects(QObject* sender) {
    if (!dynamic_cast<MVLayersController*>(sender) && !dynamic_cast<MVLayerOptionsContoller*>(sender)) return nullptr;
    const auto image = root_ ? root_->activeImage() : nullptr;
    if (!image || !image->activeLayer()) return nullptr;
    auto* stack = new MVNavigationController;
    stack->setObjectName(QStringLiteral("layerEffectsNavController"));
    auto* page = new MVLayerEffectsController(image->activeLayer());
    stack->pushViewController(page, false);
    const QPointer<MVNavigationController> presented(stack);
    const QPointer<MVLayersNavController> self(this);
    page->setDismissHandler([self, presented] {
        if (!self) return;
        while (presented && self->indexOf(presented) >= 0 && self->viewControllerCount() > 1)
            self->popViewControllerAnimated(true);
    });
    pushViewController(stack, true);
    return page;
}
