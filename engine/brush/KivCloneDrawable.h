#pragma once

#include "engine/brush/KivStrokeDrawable.h"

#include <cstdint>

// Paints with pixels taken from elsewhere in the image. The aux drawable holds
// the source picture, moved so that the source point lies under the brush; the
// dabs lay only coverage in the drawable's own tiles, the finalize pass cuts
// the displaced source out with that coverage, and the merge node blends the
// result over the layer in the tool's blend mode and opacity. The source stays
// in the aux drawable across commits; only the coverage is cleared.
class KivCloneDrawable : public KivStrokeDrawable {
public:
    // Registers the clone and heal drawables under their class names
    // ("KivCloneDrawable", "KivHealDrawable") with the document's drawable kinds.
    static void registerClasses();

    // The blend mode number the copied pixels are merged with (normal for a number outside 2 to 27).
    int64_t cloneBlendMode() const { return cloneBlendMode_; }
    void setCloneBlendMode(int64_t mode) { cloneBlendMode_ = mode; }

    // Puts the source (a picture of the document, from its origin) into the
    // aux drawable, moved by `origin`. Where the dabs are laid on the CPU the
    // aux tiles hold it in RAM, where the mask pass reads it: a reload writes
    // over them there, with no trip through textures and back.
    void loadSource(KivStorage2& source, CGPoint origin);
    // Moves the source by `origin`. The stroke shows the source only where it
    // has laid coverage, so only the tiles holding some are composited anew:
    // none while the stroke is clear.
    void moveSource(CGPoint origin);

    // --- Kind hooks ---------------------------------------------------------------------------------
    bool cleanAfterBlit() const override { return true; }
    bool cleanAuxAfterBlit() const override { return false; }
    bool selectionCutsCurrentContent() const override { return false; }
    KivOperationClassRef mergeNodeOperation() override;
    KivOperationClassRef finalizeNodeOperation() const override;
    bool allowSortedDrawing() const override { return true; }
    bool ditheringAllowed() const override { return false; }
    // The finalize node takes the source first, then the coverage.
    int useDoubleInputFinalizeNode() const override { return 2; }
    bool hasFinalizeNode() const override { return true; }
    // The framebuffer-reading dab where the device reads framebuffers, else the
    // one that reads a copy; both filter linearly. There is no second tip.
    void updateDrawOperationWithSecondBrush(bool secondBrush) override;
    // Each dab sets its own flow as the dab's alpha.
    void updateFromToolPropertiesWithSecondBrush(bool secondBrush) override;

private:
    // The document rectangle of the coverage tiles not known to be clear; null when all are.
    CGRect coveredTilesRect();

    int64_t cloneBlendMode_ = 1;
};
