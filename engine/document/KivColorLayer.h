#pragma once

#include "engine/document/KivGeneratorMerger.h"

// A colour fill layer. Nothing makes its content node yet, so it composites
// nothing of its own.
class KivColorLayer : public KivGeneratorMerger {
public:
    bool hasEffects() const override { return true; }

protected:
    MergerPtr instantiate() const override { return std::make_shared<KivColorLayer>(); }
};
