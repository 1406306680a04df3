#pragma once

// What the program asks of the device it runs on. A desktop window has no
// notch and no safe-area insets, and every build is 64-bit.
class MVDevice {
public:
    // Insets of the window's safe area: top, left, bottom, right.
    struct EdgeInsets {
        double top = 0;
        double left = 0;
        double bottom = 0;
        double right = 0;
    };

    static bool isIphoneX() { return false; }
    static EdgeInsets safeAreaEdgeInsets() { return {}; }
    static bool is32bitDevice() { return false; }
};
