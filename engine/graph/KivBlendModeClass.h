#pragma once

#include "engine/graph/KivBlendShaders.h"
#include "engine/graph/KivOperation2.h"

// What every per-mode blend class shares: after its base's init it builds the
// base's program with the colour formula of its blend number. Base is
// KivBlendOperation (strokes and fills) or KivFullBlendOperation (layers).
template <class Derived, class Base, int blending>
class KivBlendModeClass : public KivOperationClass<Derived, Base> {
protected:
    void init() override {
        Base::init();
        this->setGPUProgramWithBlendingFormula(KivBlendShaders::blendingFormula(blending));
    }
};
