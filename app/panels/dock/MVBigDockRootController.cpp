#include "app/panels/dock/MVBigDockRootController.h"

#include <algorithm>

double MVBigDockRootController::dockHeight(double expectedContentHeight, QSizeF screenArea,
                                           bool overScreenHalfHeightAllowed, bool smallScreen) {
    double height = expectedContentHeight + kNavigationBarHeight;
    const double screen = std::max(screenArea.width(), screenArea.height());
    // A screen area too small to judge (not laid out yet) sets no half-screen limit.
    if (screen > 200 && !overScreenHalfHeightAllowed) height = std::min(height, screen * 0.5);
    return std::min(height, smallScreen ? kSmallScreenCeiling : kCeiling);
}
