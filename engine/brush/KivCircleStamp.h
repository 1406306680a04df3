#pragma once

#include "engine/brush/KivShapeStamp.h"

// The round (or, squeezed, elliptic) computed tip, type 1 "circle". Its side is
// always odd, so the tip has a centre pixel; the squeeze shrinks its height.
class KivCircleStamp : public KivShapeStamp {
public:
    static const KivStampClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }
    static std::shared_ptr<KivCircleStamp> stamp() { return make<KivCircleStamp>(); }

    qint64 type() const override { return KivStampTypeCircle; }
    // k = trunc((1 − hardness) × D); S = D − k + trunc(1.66 k), at most 4000.
    int fixedStorageSizeForSize(int D) const override;

protected:
    KivCircleStamp() = default;
    void buildProperties() override;
    Layout layoutForStorageSize(int S) const override;
    friend class KivPresetItem;
};
