/*
 * Describes a rounded rectangle as a solid core with a falloff margin on its sides. The storage
 * size is split into core and margin per axis, and the coverage function measures a pixel's
 * distance from the core and passes it to the shared profile. Squeeze shortens the y axis, which
 * turns the round corners into elliptical ones.
 */
#include "engine/brush/KivSquareStamp.h"

#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kBorder = QStringLiteral("border");

float sign(float v) {
    return v < 0.0f ? -1.0f : (v > 0.0f ? 1.0f : 0.0f);
}

}  // namespace

const KivStampClass& KivSquareStamp::itemClass() {
    static const KivStampClass c(QStringLiteral("KivSquareStamp"), [] { return make<KivSquareStamp>(); },
                                 &KivStamp::itemClass());
    return c;
}

void KivSquareStamp::buildProperties() {
    KivShapeStamp::buildProperties();
    addPercentProperty(kBorder, QStringLiteral("Border"), 0.5f);
}

int KivSquareStamp::fixedStorageSizeForSize(int D) const {
    // With D = 100 and hardness and border both 0.5 the band is 25, giving a storage size of 116.
    const int k = int((1.0f - hardness()) * float(D) * properties()->floatForKey(kBorder));
    return storageSizeWithFalloff(D, k);
}

KivSquareStamp::Geometry KivSquareStamp::geometryForStorageSize(int S) const {
    const float b = properties()->floatForKey(kBorder);
    const float q = squeeze();
    const float s = float(S);
    Geometry g;
    // For S = 116, border 0.5 and squeeze 0.5: Bx = 29, Ix = 29, By = 14.5 and Iy = 15, so the
    // storage is 116 by 59. The minimums keep the width and height above zero.
    g.Bx = std::max(std::round((1.0f - b) * s) / 2.0f, 1.0f);
    g.Ix = std::max(std::round(s / 2.0f - g.Bx), 0.0f);
    g.By = std::max(std::round((1.0f - b) * q * s) / 2.0f, 0.0f);
    g.Iy = std::max(std::round(q * s / 2.0f - g.By), 1.0f);
    return g;
}

KivShapeStamp::Layout KivSquareStamp::layoutForStorageSize(int S) const {
    const Geometry g = geometryForStorageSize(S);
    const float Wx = g.Bx + g.Ix;
    const float Wy = g.By + g.Iy;
    const bool unsqueezed = squeeze() == 1.0f;
    const float h = hardness();
    Layout layout;
    layout.width = int(2.0f * Wx);
    layout.height = int(2.0f * Wy);
    layout.name = QStringLiteral("KivSquareStamp Storage");
    layout.coverage = [=](int x, int y) {
        // Measured from the pixel's centre: with Wx = 58, column 0 lies at -57.5.
        const float dx = float(x) + 0.5f - Wx;
        const float dy = float(y) + 0.5f - Wy;
        const bool outX = std::abs(dx) > g.Bx;
        const bool outY = std::abs(dy) > g.By;
        float d = 0.0f;
        float R = g.Iy + 1.0f;
        float Q = g.Iy;
        if (outX && outY) {
            const float ex = dx - sign(dx) * g.Bx;
            const float ey = dy - sign(dy) * g.By;
            d = std::sqrt(ex * ex + ey * ey);
            if (!unsqueezed) {
                // The angle is taken from the y axis, so the sine goes with x. Straight to the
                // right it is 90 degrees and R comes out as X1, the horizontal radius.
                const float theta = std::atan2(ex, ey);
                const float sn = std::sin(theta);
                const float co = std::cos(theta);
                const float X1 = g.Ix + 1.0f;
                const float Y1 = g.Iy + 1.0f;
                R = X1 * Y1 / std::sqrt(sn * sn * Y1 * Y1 + co * co * X1 * X1);
                // A zero margin would make the ellipse formula collapse to 0 or 0/0, so the larger
                // margin is used.
                Q = g.Ix == 0.0f || g.Iy == 0.0f
                        ? std::max(g.Ix, g.Iy)
                        : g.Ix * g.Iy / std::sqrt(sn * sn * g.Iy * g.Iy + co * co * g.Ix * g.Ix);
            }
        } else if (outY) {
            d = std::abs(dy) - g.By;
        } else if (outX) {
            d = std::abs(dx) - g.Bx;
            // Without squeeze the sides keep the y margins set above, the same ones the corners
            // use.
            if (!unsqueezed) {
                R = g.Ix + 1.0f;
                Q = g.Ix;
            }
        }
        return coverage(d, R, Q, h);
    };
    return layout;
}
