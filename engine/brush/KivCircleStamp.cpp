/*
 * Sizes a round tip and computes its coverage pixel by pixel. The diameter and hardness give a
 * storage size, and that size gives a layout whose coverage function passes each pixel's distance
 * from the centre to coverage() with an outer and an inner radius. A squeezed tip makes both radii
 * depend on direction, so that they trace ellipses.
 */
#include "engine/brush/KivCircleStamp.h"

#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

#include <algorithm>
#include <cmath>

const KivStampClass& KivCircleStamp::itemClass() {
    static const KivStampClass c(QStringLiteral("KivCircleStamp"), [] { return make<KivCircleStamp>(); },
                                 &KivStamp::itemClass());
    return c;
}

void KivCircleStamp::buildProperties() {
    KivShapeStamp::buildProperties();
    properties()->propertyForKey(QStringLiteral("diameter"))->setToolTipName(QStringLiteral("Diameter"));
}

int KivCircleStamp::fixedStorageSizeForSize(int D) const {
    const int k = int((1.0f - hardness()) * float(D));
    return storageSizeWithFalloff(D, k);
}

KivShapeStamp::Layout KivCircleStamp::layoutForStorageSize(int S) const {
    // The radii come from S, not N: S 4 gives N 5, c 2.5, E 1.5 and F 2.5, and pixel 2 lies
    // exactly on the centre.
    const int N = S % 2 == 1 ? S : S + 1;
    const float c = float(N) / 2.0f;
    const float E = float(S) / 2.0f - 0.5f;
    const float F = E + 1.0f;
    const float squeeze = this->squeeze();
    const float G = squeeze * E;
    const float h = hardness();
    Layout layout;
    layout.width = N;
    layout.height = N;
    layout.name = QStringLiteral("KivCircleStamp Storage");
    if (squeeze == 1.0f) {
        layout.coverage = [=](int x, int y) {
            const float dx = float(x) + 0.5f - c;
            const float dy = float(y) + 0.5f - c;
            return coverage(std::sqrt(dx * dx + dy * dy), F, E, h);
        };
    } else {
        // Stands in for Q when an axis is zero, where the formula could divide zero by zero.
        const float Qfallback = std::max(G, E);
        layout.coverage = [=](int x, int y) {
            const float dx = float(x) + 0.5f - c;
            const float dy = float(y) + 0.5f - c;
            const float d = std::sqrt(dx * dx + dy * dy);
            // The angle is taken from the y axis, so s goes with x: for E 2 and squeeze 0.5, R is
            // 3 sideways and 2 upwards.
            const float theta = std::atan2(dx, dy);
            const float s = std::sin(theta);
            const float co = std::cos(theta);
            const float R = F * (G + 1.0f) / std::sqrt(s * s * (G + 1.0f) * (G + 1.0f) + co * co * F * F);
            const float Q = G == 0.0f || E == 0.0f ? Qfallback : G * E / std::sqrt(s * s * G * G + co * co * E * E);
            return coverage(d, R, Q, h);
        };
    }
    return layout;
}
