#pragma once

#include "engine/brush/KivStrokeDrawable.h"
#include "engine/graph/KivBlendNormalOperation.h"
#include "engine/graph/KivDrawBlurSharpenOperation.h"
#include "engine/graph/KivDrawMonoFetchOperation.h"
#include "engine/graph/KivDrawMonoOperation.h"
#include "engine/graph/KivParameterKey.h"
#include "platform/GLES.h"

// A plain painting drawable: dabs of one colour drawn with the dab operation
// (straight into the tile where the framebuffer is read, else through a copy),
// merged over the layer as normal paint, cleared after each commit.
class TestStrokeDrawable : public KivStrokeDrawable {
public:
    bool sortedDrawing = true;
    bool cutsContent = false;
    // Dabs blur what lies under them instead of painting.
    bool blurs = false;

    bool selectionCutsCurrentContent() const override { return cutsContent; }
    bool cleanAfterBlit() const override { return true; }
    bool allowSortedDrawing() const override { return sortedDrawing; }
    KivOperationClassRef mergeNodeOperation() override { return KivOperationClassRef::of<KivBlendNormalOperation>(); }
    void updateDrawOperationWithSecondBrush(bool) override {
        if (blurs) {
            if (!KivOperationClassRef::of<KivDrawBlurSharpenOperation>().isClassOf(drawOperation()))
                setDrawOperation(KivDrawBlurSharpenOperation::createOperation());
            return;
        }
        const bool fetch = framebufferReads();
        const auto& current = drawOperation();
        const bool right = current && (fetch ? KivOperationClassRef::of<KivDrawMonoFetchOperation>().isClassOf(current)
                                             : KivOperationClassRef::of<KivDrawMonoOperation>().isClassOf(current));
        if (right) return;
        std::shared_ptr<KivOperation2> op;
        if (fetch)
            op = KivDrawMonoFetchOperation::createOperation();
        else
            op = KivDrawMonoOperation::createOperation();
        op->setFiltering(GL_LINEAR);
        op->setParameter(KivParameterValue(1), KivParameterKey::applyInputColor);
        setDrawOperation(op);
    }
};
