#pragma once

#include "engine/brush/KivDrawable3.h"
#include "engine/brush/KivLayerSizedDrawable.h"

#include <cstdint>

class KivPatternItem;

// The pattern fill's drawable: the pattern repeated over the whole layer (inside
// the selection when there is one), anchored to the document and drawn by the
// graph tile by tile, so the drawable holds no pixels of its own. Previewed
// while the fill's panel is open and committed with a blit.
class KivPatternFillDrawable : public KivLayerSizedDrawable<KivDrawable3> {
public:
    // The init step: the pattern node and the default pattern, then the drawable's own.
    void initWithImage(const std::shared_ptr<KivMergerImage>& image,
                       const std::shared_ptr<KivLoadContentMerger>& merger, int64_t format);
    ~KivPatternFillDrawable() override;
    void cleanup() override;

    const std::shared_ptr<KivPatternItem>& fillPattern() const { return fillPattern_; }
    // Keeps a copy of the item unless it equals the current one.
    void setFillPattern(const std::shared_ptr<KivPatternItem>& pattern);
    // One pattern pixel covers this many document pixels.
    float fillScale() const { return fillScale_; }
    void setFillScale(float scale) { fillScale_ = scale; }
    float fillOpacity() const { return fillOpacity_; }
    void setFillOpacity(float opacity) { fillOpacity_ = opacity; }
    int64_t fillBlendMode() const { return fillBlendMode_; }
    void setFillBlendMode(int64_t mode) { fillBlendMode_ = mode; }
    bool lockTransparency() const { return lockTransparency_; }
    void setLockTransparency(bool lock) { lockTransparency_ = lock; }

    // Takes the changed options into the graph and asks the canvas to redraw.
    void refresh();

    KivOperationClassRef mergeNodeOperation() override;
    NodePtr contentNode() override { return patternNode_; }
    bool cleanAfterBlit() const override { return false; }
    bool selectionCutsCurrentContent() const override { return false; }
    float mergeNodeOpacity() const override { return fillOpacity_; }
    void updateOperationsParameters() override;

    // Sets the pattern node's pattern, scale and sizes from the pattern at the scale.
    static void setPatternParameters(KivNode3& patternNode, KivPatternItem* pattern, float scale);
    // A node with a pattern operation.
    static NodePtr createPatternNode();
    // Cleans a generator node up with the buffer it may hold.
    static void cleanupGeneratorNode(KivNode3& node);

private:
    NodePtr patternNode_;
    std::shared_ptr<KivPatternItem> fillPattern_;
    float fillScale_ = 1.0f;
    float fillOpacity_ = 1.0f;
    int64_t fillBlendMode_ = 1;
    bool cleanedUp_ = false;
    bool lockTransparency_ = false;
};
