#pragma once

#include "engine/document/KivContentMerger.h"

// A vector layer. It defines no content node, and nothing makes one.
class KivVectorLayer : public KivContentMerger {
public:
    bool hasEffects() const override { return true; }

protected:
    MergerPtr instantiate() const override { return std::make_shared<KivVectorLayer>(); }
};
