#pragma once

#include "engine/brush/KivStrokeDrawable.h"
#include "engine/graph/KivBlendNormalOperation.h"
#include "engine/graph/KivDrawBlurSharpenOperation.h"
#include "engine/graph/KivDrawGLOneComponentOperation.h"
#include "engine/graph/KivDrawMonoFetchOperation.h"
#include "engine/graph/KivDrawMonoOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivParameterKey.h"
#include "platform/GLES.h"

#include <typeinfo>

// A plain painting drawable: dabs of one colour drawn with the dab operation
// (straight into the tile where the framebuffer is read, else through a copy),
// merged over the layer as normal paint, cleared after each commit. With a
// finalize node the dabs lay coverage only and the finalize pass colours the
// stroke; a second tip's coverage multiplies the main tip's.
class TestStrokeDrawable : public KivStrokeDrawable {
public:
    bool sortedDrawing = true;
    bool cutsContent = false;
    // Dabs blur what lies under them instead of painting.
    bool blurs = false;
    bool finalizes = false;

    bool selectionCutsCurrentContent() const override { return cutsContent; }
    bool cleanAfterBlit() const override { return true; }
    bool allowSortedDrawing() const override { return sortedDrawing; }
    bool hasFinalizeNode() const override { return finalizes || paintDualBrush(); }
    KivOperationClassRef mergeNodeOperation() override { return KivOperationClassRef::of<KivBlendNormalOperation>(); }

    void updateDrawOperationWithSecondBrush(bool secondBrush) override {
        if (secondBrush)
            use<KivDrawGLOneComponentOperation>();
        else if (blurs)
            use<KivDrawBlurSharpenOperation>();
        else if (framebufferReads())
            use<KivDrawMonoFetchOperation>();
        else
            use<KivDrawMonoOperation>();
    }
    void updateFromToolPropertiesWithSecondBrush(bool secondBrush) override {
        drawOperation()->setParameterIfChanged(KivParameterValue(hasFinalizeNode() ? 0 : 1), KivParameterKey::applyInputColor);
        if (hasFinalizeNode()) {
            const auto finalize = finalizeNode()->operation();
            finalize->setParameterIfChanged(KivParameterValue(1), KivParameterKey::applyInputColor);
            finalize->setParameterIfChanged(KivParameterValue(4), KivParameterKey::blending);
        }
        KivStrokeDrawable::updateFromToolPropertiesWithSecondBrush(secondBrush);
    }

private:
    template <class Operation>
    void use() {
        const auto& current = drawOperation();
        if (current && typeid(*current) == typeid(Operation)) return;
        auto op = Operation::createOperation();
        op->setFiltering(GL_LINEAR);
        setDrawOperation(op);
    }
};
