#pragma once

#include <cstdint>

// The outline points of one group of the marching ants: x, y float pairs in
// screen space, owned by the selection's renderer until its next change.
struct KivAntsPointList {
    const float* points = nullptr;
    int32_t count = 0;
    bool flag = false;
};
