#pragma once

#include "engine/brush/KivStamp.h"

#include <cstdint>
#include <functional>
#include <memory>

class KivProperties;
class KivProperty;

// What the two computed tips (circle and square) share: the "diameter",
// "hardness", "squeeze" and "angle" properties, their size rules, and rendering
// on the processor, pixel by pixel, into a one-component half-float storage with
// a hard core and a soft falloff from the brush falloff table.
class KivShapeStamp : public KivStamp {
public:
    QString sizePropertyName() const override { return QStringLiteral("diameter"); }
    QString description() const override;
    int infoSize() override;
    float spacingSize() override;
    CGPoint scatterSize() override;
    quint64 sizeInBytes() const override;

    // The diameter rounded to the nearest integer, limited by maxSize when that is 1 or more.
    float clampedDiameter() const;
    // The rendering size that leaves room for the soft falloff of a tip of D pixels,
    // at most 4000.
    virtual int fixedStorageSizeForSize(int D) const = 0;
    bool use16bit() const { return use16bit_; }

    void renderWithPreview(bool preview) override;

    // The coverage of a pixel at distance d (from the centre or the core) for the
    // outer radius R, inner radius Q and hardness h: a solid core of h·R, the
    // falloff curve beyond it, and a one-pixel ramp between Q and R.
    static float coverage(float d, float R, float Q, float h);

protected:
    // Coverage of the pixel in column x and row y of a storage rendered at size S.
    using PixelCoverage = std::function<float(int x, int y)>;
    struct Layout {
        int width = 0;
        int height = 0;
        QString name;
        PixelCoverage coverage;
    };
    // The storage size, name and per-pixel coverage of a rendering at size S.
    virtual Layout layoutForStorageSize(int S) const = 0;

    void buildProperties() override;
    // The rendering size from the tip size and the length of its falloff band.
    static int storageSizeWithFalloff(int D, int falloff);
    float hardness() const;
    float squeeze() const;

private:
    // Where the diameter and squeeze were last found: the set, its membership
    // count then and each property (null when missing). Spacing and scatter ask
    // for both every piece of a path: while the set keeps its members they are
    // not looked up by name again; their values are always read afresh. Asked
    // on the main thread, where the set is written.
    struct Found {
        std::weak_ptr<const KivProperties> from;
        uint64_t membership = 0;
        const KivProperty* diameter = nullptr;
        const KivProperty* squeeze = nullptr;
    };
    const Found& found() const;

    bool use16bit_ = false;
    mutable Found found_;
};
