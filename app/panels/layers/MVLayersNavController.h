#pragma once

#include "app/controls/MVNavigationController.h"

class MVLayersController;

// The stack the layers panel lives in: the panel at the root, the pages it
// opens (layer options, the blend-mode list) pushed over it. Every time it is
// shown it starts at the panel.
class MVLayersNavController : public MVNavigationController {
public:
    explicit MVLayersNavController(MVLayersController* root, QWidget* parent = nullptr);
    MVLayersController* layersController() const { return root_; }
    // Back to the panel at once.
    void popToRootViewController();
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    MVLayersController* root_ = nullptr;
};
