#pragma once

#include "engine/brush/KivShapeStamp.h"

// The rectangular computed tip with rounded corners, type 2 "square". Its
// "border" sets how much of the half size is solid core and how much rounded
// falloff margin: 0 gives square corners, 1 fully rounded ones.
class KivSquareStamp : public KivShapeStamp {
public:
    static const KivStampClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }
    static std::shared_ptr<KivSquareStamp> stamp() { return make<KivSquareStamp>(); }

    qint64 type() const override { return KivStampTypeSquare; }
    // k = trunc((1 − hardness) × D × border); S = D − k + trunc(1.66 k), at most 4000.
    int fixedStorageSizeForSize(int D) const override;

    // The core half sizes (Bx, By) and falloff margins (Ix, Iy) of a rendering at size S.
    struct Geometry {
        float Bx = 0, Ix = 0, By = 0, Iy = 0;
    };
    Geometry geometryForStorageSize(int S) const;

protected:
    KivSquareStamp() = default;
    void buildProperties() override;
    Layout layoutForStorageSize(int S) const override;
    friend class KivPresetItem;
};
