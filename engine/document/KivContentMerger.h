#pragma once

#include "engine/document/KivMerger.h"

// The base of layers with pixel content of their own (raster layers, the
// selection mask, drawables, text layers): the position lock, and the node
// that holds the content, which each kind supplies.
class KivContentMerger : public KivMerger {
public:
    bool isContentType() const override { return true; }
    bool usePropertiesUndo() const override { return true; }
    bool movable() const override { return !isPositionLocked(); }
    // The node whose buffer holds the pixels; each kind supplies it.
    virtual NodePtr contentNode() { unimplemented("contentNode"); }
    // The area the content covers in document pixels; null without content.
    virtual CGRect rectInDocumentSpace() const { return CGRectNull; }

protected:
    // The layer properties, then "lockPosition".
    void buildProperties() override;
};
