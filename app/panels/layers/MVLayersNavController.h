#pragma once

#include "app/controls/MVNavigationController.h"

class MVLayerEffectsController;
class MVLayersController;
class QLabel;
class QObject;
class QShortcut;
class QToolButton;

// The stack the layers panel lives in: the panel at the root, the pages it
// opens (layer options, the blend-mode list, the layer effects pages) pushed over it. Every time it is
// shown it starts at the panel.
//
// A page over the panel has a bar with "Back" above it (the effects page has
// its own "Close" and "Cancel" instead), and Escape goes back a page as Back
// does; on the effects page it is "Close", which keeps the changes.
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
    // Back a page: what Back and Escape do.
    void goBack();
    QToolButton* backButton() const { return backButton_; }
    // Whether the shown page has the bar with Back.
    bool showsBackBar() const;
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The effects stack on top, or null.
    MVNavigationController* effectsStack() const;
    void updateBackBar();

    MVLayersController* root_ = nullptr;
    QWidget* backBar_ = nullptr;
    QToolButton* backButton_ = nullptr;
    QLabel* backTitle_ = nullptr;
    QShortcut* escape_ = nullptr;
};
