#include "engine/tools/KivLineHelper.h"

#include <cmath>

void KivLineHelper::moveLastPointTo(CGPoint point) {
    if (!points_.empty()) points_.back() = point;
}

void KivLineHelper::movePointAtIndex(std::size_t index, CGPoint point) {
    if (index < points_.size()) points_[index] = point;
}

float KivLineHelper::lineLength() const {
    float length = 0.0f;
    for (std::size_t i = 1; i < points_.size(); ++i)
        length += static_cast<float>(std::hypot(points_[i].x - points_[i - 1].x, points_[i].y - points_[i - 1].y));
    return length;
}
