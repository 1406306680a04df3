#pragma once

#include "engine/document/KivMerger.h"

// The base of nodes that process what lies below them instead of holding
// content of their own: adjustment layers, quick adjustments and the display.
class KivProcessorMerger : public KivMerger {
public:
    // Each kind supplies its processing node.
    NodePtr realContentNode() override { unimplemented("realContentNode"); }
    bool usePropertiesUndo() const override { return true; }
    // Records the effect values; adjustments add their own.
    void addFullUndo() override { addEffectsValuesFullUndo(); }
};
