#pragma once

#include "engine/tools/KivToolDrawable.h"

#include <memory>

class KivLoadContentMerger;
class KivStrokeDrawable;

// A raster layer's stroke drawable as the painting tools drive it: dab arrays
// go to the drawable, a commit is titled through the layer's blit reason, and
// throwing a stroke away clears the drawable through its layer.
class KivStrokeToolDrawable : public KivToolDrawable {
public:
    // Null without a layer or a drawable.
    static std::shared_ptr<KivStrokeToolDrawable> initWithLayer(const std::shared_ptr<KivLoadContentMerger>& layer,
                                                                const std::shared_ptr<KivStrokeDrawable>& drawable);

    void drawStrokeArray(const KivPaintPath::Dabs& dabs, bool secondBrush, bool display, bool predicted) override;
    void blitWithReason(const QString& reason) override;
    void clearStroke() override;
    void updateDrawOperationWithSecondBrush(bool secondBrush) override;

    const std::shared_ptr<KivStrokeDrawable>& drawable() const { return drawable_; }
    // The stroke drawable behind a tool drawable; null for any other kind.
    static KivStrokeDrawable* strokeDrawableOf(KivToolDrawable& drawable);

private:
    KivStrokeToolDrawable(std::shared_ptr<KivLoadContentMerger> layer, std::shared_ptr<KivStrokeDrawable> drawable)
        : layer_(std::move(layer)), drawable_(std::move(drawable)) {}

    std::shared_ptr<KivLoadContentMerger> layer_;
    std::shared_ptr<KivStrokeDrawable> drawable_;
};
