#pragma once

#include "engine/tools/KivLineHelper.h"

// A polyline drawn closed back to its first point (a lasso, a transformed layer's outline).
class KivClosedLineHelper : public KivLineHelper {
public:
    bool closeLine() const override { return true; }
};
