#pragma once

#include <QSizeF>

// The bottom dock that holds the option panel of a tool that uses it (the
// filter tool's panel). For now it gives the height rule: the panel's rows
// plus its bar, at most half of the screen area unless the panel may take
// more, and never above the dock's ceiling (304 under the small-screen
// setting, 488 otherwise).
class MVBigDockRootController {
public:
    static constexpr double kNavigationBarHeight = 44.0;
    static constexpr double kCeiling = 488.0;
    static constexpr double kSmallScreenCeiling = 304.0;

    // The dock height for a panel whose rows need `expectedContentHeight`,
    // shown in a screen area of the given size.
    static double dockHeight(double expectedContentHeight, QSizeF screenArea, bool overScreenHalfHeightAllowed,
                             bool smallScreen);
};
