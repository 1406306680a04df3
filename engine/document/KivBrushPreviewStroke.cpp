/*
 * Computes the whole preview stroke once in the constructor; afterwards the object is only read.
 * The layout values come first because the curve, its length and its starting direction are
 * derived from them.
 */
#include "engine/document/KivBrushPreviewStroke.h"

#include <cmath>
#include <numbers>

KivBrushPreviewStroke::KivBrushPreviewStroke(CGSize size) {
    const int width = static_cast<int>(size.width);
    const int height = static_cast<int>(size.height);
    // Integer division throughout: a height of 75 gives a tip of 50 and a margin of 25 + 3 = 28.
    tipSize_ = 2 * height / 3;
    margin_ = static_cast<int>(tipSize_ * 0.5 + height / 25);
    right_ = width - margin_;
    bottom_ = height - margin_;
    middle_ = static_cast<float>((bottom_ - margin_) * 0.5 + margin_);
    const double upper = middle_ - margin_;
    const double lower = middle_ - bottom_;
    const double across = right_ - margin_;
    constexpr double pi = std::numbers::pi;

    // t steps by the float nearest 1/150 and stops once the sum passes 1.
    const float step = 1.0f / 150.0f;
    for (float t = 0; t <= 1.0f; t += step) {
        const double time = t;
        const float pressure = static_cast<float>(time < 0.25 ? 4 * time : time > 0.75 ? 4 * (1 - time) : 1.0);
        const float rise = static_cast<float>((std::sin(pi * time - pi / 2) + 1) / 2);
        // Runs from -0.5 to 1.5. At 1, reached at t = 2/3, both envelopes meet in the middle, and
        // past it they cross.
        const float spread = static_cast<float>(2.0 * rise - 0.5);
        const float top = static_cast<float>(upper * spread + margin_);
        const float base = static_cast<float>(lower * spread + bottom_);
        // Half way along, this is already 0.75, so three of the four swings fall in the first
        // half.
        const float eased = static_cast<float>(1 - (1 - time) * (1 - time));
        const float swing = static_cast<float>((std::sin(8 * pi * eased) + 1) / 2);
        const float x = static_cast<float>(across * time + margin_);
        const float y = static_cast<float>((double(base) - top) * swing + top);
        points_.push_back(KivPrPointMake(x, y, pressure, 1, pi / 2, 0));
    }
    fullLength_ = static_cast<float>((right_ - margin_) * 0.987654321);
    if (points_.size() >= 2)
        initialDirection_ =
            static_cast<float>(std::atan2(points_[1].y - points_[0].y, points_[1].x - points_[0].x));
}
