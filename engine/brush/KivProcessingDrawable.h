#pragma once

#include "engine/brush/KivStrokeDrawable.h"

// A stroke drawable whose dabs rework the pixels already in the layer (blur,
// sharpen, smudge) instead of laying paint. It always holds a copy of its
// layer: the layer fills it when the drawable is attached and again after every
// commit, each dab reads and rewrites that copy, and the merge node shows the
// copy in place of the layer (only inside the selection when there is one).
class KivProcessingDrawable : public KivStrokeDrawable {
public:
    // The layer copies itself back in after a commit; nothing is cleared.
    bool cleanAfterBlit() const override { return false; }
    // Inside a selection the copy replaces the layer, unless the layer's
    // transparency is locked: then it is blended over the whole layer.
    bool selectionCutsCurrentContent() const override;
    // No selection: the copy as it stands. A selection: the selected part of
    // the copy added to the unselected part of the layer, or on a
    // transparency-locked layer blended normally over it with the lock.
    KivOperationClassRef mergeNodeOperation() override;

protected:
    bool layerLocksTransparency() const;
};
