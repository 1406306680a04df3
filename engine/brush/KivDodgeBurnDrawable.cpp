/*
 * Fits the shared paint drawable to tonal work: the adjust mode goes to the merge node's
 * operation, the reduced flow to the draw operation.
 */
#include "engine/brush/KivDodgeBurnDrawable.h"

#include "engine/brush/KivPaintStroke.h"
#include "engine/graph/KivDodgeBurnMergeOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivOperation2.h"
#include "engine/graph/KivParameterKey.h"

KivOperationClassRef KivDodgeBurnDrawable::mergeNodeOperation() {
    return KivOperationClassRef::of<KivDodgeBurnMergeOperation>();
}

void KivDodgeBurnDrawable::updateFromToolPropertiesWithSecondBrush(bool secondBrush) {
    if (const auto merge = mergeNode(); merge && merge->operation())
        merge->operation()->setParameter(KivParameterValue(static_cast<int>(adjustMode_)), KivParameterKey::adjustMode);
    KivPaintDrawable::updateFromToolPropertiesWithSecondBrush(secondBrush);
}

void KivDodgeBurnDrawable::updateFromStrokeProperties(const KivPaintStroke& stroke, const NodePtr& finalizeNode) {
    KivPaintDrawable::updateFromStrokeProperties(stroke, finalizeNode);
    // Set after the base call, so that this alpha stands: a flow of 0.5 gives 0.15.
    drawOperation()->setInputAlpha(static_cast<float>(adjustmentFlow(stroke.flow())));
}
