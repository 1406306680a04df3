#pragma once

#include "engine/brush/KivBucketDrawable.h"
#include "engine/brush/KivLayerSizedDrawable.h"

class KivPatternItem;

// The pattern bucket's drawable: the bucket's fill, with the pattern (anchored
// to the document) in place of the colour. The fill mask the bucket paints
// masks the pattern node, and the result is merged over the layer.
class KivPatternBucketDrawable : public KivLayerSizedDrawable<KivBucketDrawable> {
public:
    // The init step: opacity 1, normal blending, the pattern and mask nodes and
    // the default pattern, then the bucket's own.
    void initWithImage(const std::shared_ptr<KivMergerImage>& image,
                       const std::shared_ptr<KivLoadContentMerger>& merger, int64_t format);
    ~KivPatternBucketDrawable() override;
    void cleanup() override;

    const std::shared_ptr<KivPatternItem>& fillPattern() const { return fillPattern_; }
    // Keeps a copy of the item unless it equals the current one.
    void setFillPattern(const std::shared_ptr<KivPatternItem>& pattern);
    float fillScale() const { return fillScale_; }
    void setFillScale(float scale) { fillScale_ = scale; }

    void connectNodes() override;
    void disconnectNodes() override;
    // The pattern masked by the fill.
    NodePtr processedMipmapNode() override { return patternMaskedNode_; }
    void updateOperationsParameters() override;

private:
    NodePtr patternNode_;
    NodePtr patternMaskedNode_;
    std::shared_ptr<KivPatternItem> fillPattern_;
    float fillScale_ = 1.0f;
    bool cleanedUp_ = false;
};
