/*
 * Merges the stroke through the sponge operation, handing it the mode when the tool's properties
 * are read and a reduced flow when the stroke's are.
 */
#include "engine/brush/KivSpongeDrawable.h"

#include "engine/brush/KivDodgeBurnDrawable.h"
#include "engine/brush/KivPaintStroke.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivOperation2.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivSpongeMergeOperation.h"

KivOperationClassRef KivSpongeDrawable::mergeNodeOperation() {
    return KivOperationClassRef::of<KivSpongeMergeOperation>();
}

void KivSpongeDrawable::updateFromToolPropertiesWithSecondBrush(bool secondBrush) {
    // The merge node may not exist yet; the mode then stays in spongeMode_ until a later update.
    if (const auto merge = mergeNode(); merge && merge->operation())
        merge->operation()->setParameter(KivParameterValue(static_cast<int>(spongeMode_)), KivParameterKey::spongeMode);
    KivPaintDrawable::updateFromToolPropertiesWithSecondBrush(secondBrush);
}

void KivSpongeDrawable::updateFromStrokeProperties(const KivPaintStroke& stroke, const NodePtr& finalizeNode) {
    KivPaintDrawable::updateFromStrokeProperties(stroke, finalizeNode);
    // Follows the base call so that the adjusted flow replaces any input alpha set there.
    drawOperation()->setInputAlpha(static_cast<float>(KivDodgeBurnDrawable::adjustmentFlow(stroke.flow())));
}
