#pragma once

#include "platform/MainScreen.h"

// Sets the main screen's scale for the life of the object.
class ScreenScale {
public:
    explicit ScreenScale(double scale) { MainScreen::setScaleOverride(scale); }
    ~ScreenScale() { MainScreen::setScaleOverride(std::nullopt); }
    ScreenScale(const ScreenScale&) = delete;
    ScreenScale& operator=(const ScreenScale&) = delete;
};
