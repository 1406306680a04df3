#pragma once

#include "engine/document/KivEffect.h"
#include "platform/CGRect.h"

#include <functional>

class KivGradientPresetItemInterface;

// The layer's shape painted with a gradient laid across the layer's content
// bounds: along "angle" from where the line through the centre enters the
// bounds to where it leaves them (Linear), or from the centre (the other
// "shape"s), both ends drawn toward the centre by "scale" (0.01–5). "repeat",
// "invert" and "dither" pass on to the gradient operation.
//
// The gradient's colours come from a gradient item (its 2048 × 2 strip),
// black to white for a new overlay once the gradient library is there; a
// stored "gradient" entry is read through the gradient item class when the
// presets have registered it, and kept as read otherwise. The
// dither seed is drawn once per effect, so every render and every tile agree.
class KivGradientOverlayEffect : public KivEffect {
public:
    using SeedSource = std::function<long()>;

    static const KivPresetItemClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }
    bool contentNodeNeeded() const override { return false; }

    QVariantMap dictionaryValue() override;
    void readDictionary(const QVariantMap& dictionary) override;
    std::shared_ptr<Copying> copy() const override;
    void cleanup() override;

    const std::shared_ptr<KivGradientPresetItemInterface>& gradientItem() const { return gradientItem_; }
    void setGradientItem(std::shared_ptr<KivGradientPresetItemInterface> item);

    void resizeWithScale(double sx, double sy) override;
    void transformWithLinearPart(double m00, double m10, double m01, double m11) override;

    // Where the segment p1 → p2 crosses the rectangle's edges (top, right,
    // bottom, left in that order); (0, 0) when it crosses none.
    static CGPoint intersection(CGPoint p1, CGPoint p2, CGRect rect);
    // The gradient's two points for the bounds and values; both (0, 0) for null bounds.
    static std::pair<CGPoint, CGPoint> gradientPoints(CGRect bounds, double angle, double scale, int shape);

    // Where the dither seeds come from (the C library's generator unless set).
    static void setSeedSource(SeedSource source);
    // The 16 dither seeds the gradient operation is given.
    static float ditherSeed(int index);

protected:
    friend class KivPresetItem;
    KivGradientOverlayEffect() = default;
    QString effectName() const override { return QStringLiteral("Gradient Overlay"); }
    void buildProperties() override;
    void updateOperations() override;
    void updateOperationsParameters() override;
    bool drawsWithItem(const KivPresetItem& item) const override;

private:
    CGRect bounds() const;
    static SeedSource& seedSource();

    std::shared_ptr<KivGradientPresetItemInterface> gradientItem_;
    QVariantMap storedGradient_;
    int seedIndex_ = -1;
};
