#pragma once

#include "engine/tools/KivImageHelper.h"

// The pivot of a rotation: a ringed dot, hit within touchRadius of its centre.
class KivPivotHelper : public KivImageHelper {
public:
    KivPivotHelper();
    bool isTouchedAtScreenLocation(CGPoint location) const override;
};
