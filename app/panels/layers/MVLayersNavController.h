#pragma once

#include "app/controls/MVNavigationController.h"

class MVLayerEffectsController;
class MVLayersController;
class QObject;

// The stack the layers panel lives in: the panel at the root, the pages it
// opens (layer options, the blend-mode list, the layer effects pages) pushed over it. Every time it is
// shown it starts at the panel.
class MVLayersNavController : public MVNavigationController {
public:
    explicit MVLayersNavController(MVLayersController* root, QWidget* parent = nullptr);
    MVLayersController* layersController() const { return root_; }
    // Back to the panel at once.
    void popToRootViewController();
    // The layer effects pages of the active layer, in a stack of their own
    // pushed over the page that asked (the panel or the layer options page;
    // any other sender gets nothing); their "Close" and "Lose Changes" take
    // that stack away again.
    MVLayerEffectsController* presentLayerEffects(QObject* sender);
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    MVLayersController* root_ = nullptr;
};
