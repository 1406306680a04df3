#pragma once

#include "engine/tools/KivHelper.h"

#include <memory>

class KivHelperView;

// A helper that is a small view of its own placed over the canvas (a handle).
// The view's frame is in the canvas view's points; subclasses fill and place it.
class KivViewHelper : public KivHelper {
public:
    KivViewHelper();
    ~KivViewHelper() override;

    const std::shared_ptr<KivHelperView>& view() const { return view_; }

    // Puts the view on top of the canvas's helpers.
    void show() override;
    // Takes the view off the canvas; nothing when it is not on one.
    void hide() override;
    void cleanup() override;
    // The view's opacity 1 or 0 at once; the view stays on the canvas and the
    // helper can still be touched.
    void alphaShow();
    void alphaHide();
    // Runs draw in a later turn of the main queue, keeping the helper alive until then.
    void drawDelayed();
    void updateLocations() override;

private:
    std::shared_ptr<KivHelperView> view_;
};
