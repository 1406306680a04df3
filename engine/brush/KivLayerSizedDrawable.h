#pragma once

#include "engine/document/KivLoadContentMerger.h"

#include "platform/CGRect.h"

// A drawable whose content the graph generates over its whole layer (a
// gradient, a pattern): it takes the layer's place and is never moved or
// resized on its own, so it always covers exactly the layer.
template <class Base>
class KivLayerSizedDrawable : public Base {
public:
    CGRect rectInDocumentSpace() const override {
        const auto owner = this->layer();
        return owner ? owner->rectInDocumentSpace() : Base::rectInDocumentSpace();
    }
    void setRectInDocumentSpace(CGRect rect) override {
        if (!placed_) Base::setRectInDocumentSpace(rect);
    }
    void setOffsetToDocumentTopLeftCornerInDocumentSpace(CGPoint offset) override {
        if (!placed_) Base::setOffsetToDocumentTopLeftCornerInDocumentSpace(offset);
    }

protected:
    // From now on the place follows the layer alone.
    void placeOverLayer() { placed_ = true; }

private:
    bool placed_ = false;
};
