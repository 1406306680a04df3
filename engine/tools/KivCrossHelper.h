#pragma once

#include "engine/tools/KivImageHelper.h"

#include <memory>

// A crosshair marking one point of the document (a clone source). A touch never
// hits it; it takes a gesture only when it receives all events and is movable.
class KivCrossHelper : public KivImageHelper {
public:
    KivCrossHelper();
    static std::shared_ptr<KivCrossHelper> init() { return std::make_shared<KivCrossHelper>(); }

    bool isTouchedAtScreenLocation(CGPoint location) const override {
        (void)location;
        return false;
    }
};
