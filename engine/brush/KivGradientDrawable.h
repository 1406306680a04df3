#pragma once

#include "engine/brush/KivDrawable3.h"
#include "engine/brush/KivLayerSizedDrawable.h"

#include <cstdint>

class KivGradientItem;

// The gradient fill's drawable: a gradient between two document points, drawn
// by the graph tile by tile as the drawable's content, so the preview follows
// every change of the handles at once; a blit commits it into the layer as
// one undo step. It covers exactly its layer, blends with its own blend mode
// and opacity, and renders nothing until it is told to show the gradient.
class KivGradientDrawable : public KivLayerSizedDrawable<KivDrawable3> {
public:
    // The dither seeds a new drawable picks one of.
    static const float DitherSeeds[16];

    // The init step: the generator node, the default gradient, opacity 1,
    // normal blending and a dither seed, then the drawable's own.
    void initWithImage(const std::shared_ptr<KivMergerImage>& image,
                       const std::shared_ptr<KivLoadContentMerger>& merger, int64_t format);
    ~KivGradientDrawable() override;
    void cleanup() override;

    const std::shared_ptr<KivGradientItem>& gradientItem() const { return gradientItem_; }
    // Keeps a copy of the item unless it equals the current one.
    void setGradientItem(const std::shared_ptr<KivGradientItem>& item);
    int64_t blendMode() const { return blendMode_; }
    void setBlendMode(int64_t mode) { blendMode_ = mode; }
    float opacity() const { return opacity_; }
    void setOpacity(float opacity) { opacity_ = opacity; }
    float ditherSeed() const { return ditherSeed_; }
    void setDitherSeed(float seed) { ditherSeed_ = seed; }
    CGPoint point1() const { return point1_; }
    void setPoint1(CGPoint point) { point1_ = point; }
    CGPoint point2() const { return point2_; }
    void setPoint2(CGPoint point) { point2_ = point; }
    bool showGradient() const { return showGradient_; }
    void setShowGradient(bool show) { showGradient_ = show; }
    int64_t shape() const { return shape_; }
    void setShape(int64_t shape) { shape_ = shape; }
    int64_t repeat() const { return repeat_; }
    void setRepeat(int64_t repeat) { repeat_ = repeat; }
    bool invert() const { return invert_; }
    void setInvert(bool invert) { invert_ = invert; }
    bool dither() const { return dither_; }
    void setDither(bool dither) { dither_ = dither; }
    bool lockTransparency() const { return lockTransparency_; }
    void setLockTransparency(bool lock) { lockTransparency_ = lock; }

    // Takes the changed options into the graph and redraws the canvas at once.
    void refresh();

    bool cleanAfterBlit() const override { return false; }
    bool selectionCutsCurrentContent() const override { return false; }
    float mergeNodeOpacity() const override { return opacity_; }
    KivOperationClassRef mergeNodeOperation() override;
    NodePtr contentNode() override { return gradientNode_; }
    void updateOperationsParameters() override;

private:
    NodePtr gradientNode_;
    std::shared_ptr<KivGradientItem> gradientItem_;
    bool cleanedUp_ = false;
    int64_t blendMode_ = 1;
    float opacity_ = 1.0f;
    float ditherSeed_ = 0.0f;
    CGPoint point1_ = CGPointMake(0, 0);
    CGPoint point2_ = CGPointMake(0, 0);
    bool showGradient_ = false;
    int64_t shape_ = 0;
    int64_t repeat_ = 0;
    bool invert_ = false;
    bool dither_ = false;
    bool lockTransparency_ = false;
};
