/*
 * Chooses how the reworked copy joins the layer from the selection mask and the layer's lock. Both
 * decisions read the same two facts and must stay in step.
 */
#include "engine/brush/KivProcessingDrawable.h"

#include "engine/graph/KivBlendNormalOperation.h"
#include "engine/graph/KivCopyInput2Operation.h"
#include "engine/graph/KivSumMergeOperation.h"
#include "engine/properties/KivProperties.h"

bool KivProcessingDrawable::layerLocksTransparency() const {
    static const QString key = QStringLiteral("lockTransparency");
    const auto owner = layer();
    const auto properties = owner ? owner->properties() : nullptr;
    // A missing layer, property set or key counts as unlocked.
    return properties && properties->hasPropertyForKey(key) && properties->boolForKey(key);
}

bool KivProcessingDrawable::selectionCutsCurrentContent() const {
    return selectionMaskNode() != nullptr && !layerLocksTransparency();
}

KivOperationClassRef KivProcessingDrawable::mergeNodeOperation() {
    if (!selectionMaskNode()) return KivOperationClassRef::of<KivCopyInput2Operation>();
    if (layerLocksTransparency()) return KivOperationClassRef::of<KivBlendNormalOperation>();
    // The sum relies on selectionCutsCurrentContent being true here: at a mask of 0.3, 0.7 of the
    // layer and 0.3 of the copy add up to full weight.
    return KivOperationClassRef::of<KivSumMergeOperation>();
}
