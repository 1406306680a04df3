#include "foundation/UIColorUIKit.h"

namespace {

Color accent(int red, int green, int blue) {
    auto component = [](int value) { return static_cast<double>(static_cast<float>(value) / 255.0f); };
    return Color::colorWithRed(component(red), component(green), component(blue), 1.0);
}

}  // namespace

Color iOSRed() { return accent(255, 59, 48); }
Color iOSOrange() { return accent(255, 149, 0); }
Color iOSYellow() { return accent(255, 204, 0); }
Color iOSGreen() { return accent(76, 217, 100); }
Color iOSTealBlue() { return accent(90, 200, 250); }
Color iOSBlue() { return accent(0, 122, 255); }
Color iOSPurple() { return accent(88, 86, 214); }
Color iOSPink() { return accent(255, 45, 85); }
Color navigationBarEditModeBlue() { return accent(42, 139, 254); }
