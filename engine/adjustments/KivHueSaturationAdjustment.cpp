/*
 * Turns the three slider values into fractions and applies them to pixels in two ways.
 * updateOperationsParameters() hands the fractions to the node's operation, while adjustRow() does
 * the same arithmetic on RGBA bytes on the CPU. Both read the properties under the keys that
 * buildProperties() registers, and the same keys name the operation's parameters. A change to the
 * formula here therefore needs the same change in the operation's shader, or the two results drift
 * apart.
 */
#include "engine/adjustments/KivHueSaturationAdjustment.h"

#include "engine/adjustments/KivHueSaturationOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kHue = QStringLiteral("hue");
const QString kSaturation = QStringLiteral("saturation");
const QString kLightness = QStringLiteral("lightness");

// One channel of the way back from HSL, its hue offset wrapped once.
float channel(float f1, float f2, float x) {
    // One wrap is enough for a hue of 0 to 1 turned by at most half a turn and shifted by a third.
    // For example 1.233 becomes 0.233, which is past 1/6 but below 1/2 and so gives f2.
    if (x < 0)
        x += 1;
    else if (x > 1)
        x -= 1;
    if (6 * x < 1) return f1 + (f2 - f1) * 6 * x;
    if (2 * x < 1) return f2;
    if (3 * x < 2) return f1 + (f2 - f1) * (2.0f / 3.0f - x) * 6;
    return f1;
}

uint8_t byteOf(float value) { return uint8_t(std::lround(std::clamp(double(value), 0.0, 1.0) * 255.0)); }

}  // namespace

void KivHueSaturationAdjustment::buildProperties() {
    KivAdjustment2::buildProperties();
    addCentredProperty(kHue, QStringLiteral("Hue"), 180);
    addCentredProperty(kSaturation, QStringLiteral("Saturation"), 100);
    addCentredProperty(kLightness, QStringLiteral("Lightness"), 100);
}

std::shared_ptr<KivOperation2> KivHueSaturationAdjustment::createAdjustmentOperation() const {
    return KivHueSaturationOperation::createOperation();
}

void KivHueSaturationAdjustment::updateOperationsParameters() {
    // Without a node or operation the parameters are skipped, but the base class still does its
    // own update.
    if (const auto operation = adjustmentNode() ? adjustmentNode()->operation() : nullptr) {
        operation->setParameter(KivParameterValue(double(properties()->floatForKey(kHue)) / 360.0), kHue);
        operation->setParameter(KivParameterValue(double(properties()->floatForKey(kSaturation)) / 100.0), kSaturation);
        operation->setParameter(KivParameterValue(double(properties()->floatForKey(kLightness)) / 100.0), kLightness);
    }
    KivAdjustment2::updateOperationsParameters();
}

void KivHueSaturationAdjustment::resetAdjustments() {
    for (const QString& key : {kHue, kSaturation, kLightness}) properties()->resetValueToDefaultForKey(key, false);
}

void KivHueSaturationAdjustment::adjustRow(uint8_t* rgba, std::size_t count) const {
    // As the operation computes it, in single precision.
    const float hue = float(double(properties()->floatForKey(kHue)) / 360.0);
    const float saturation = float(double(properties()->floatForKey(kSaturation)) / 100.0);
    const float lightness = float(double(properties()->floatForKey(kLightness)) / 100.0);
    for (std::size_t i = 0; i < count * 4; i += 4) {
        const float r = rgba[i] / 255.0f, g = rgba[i + 1] / 255.0f, b = rgba[i + 2] / 255.0f;
        const float mn = std::min({r, g, b}), mx = std::max({r, g, b});
        const float delta = mx - mn, l = (mx + mn) / 2;
        const float h = hueOf(r, g, b) + hue;
        float s = delta <= 0 ? 0.0f : l < 0.5f ? delta / (mx + mn) : delta / (2 - mx - mn);
        // Negative values scale s down, positive ones close part of the gap to 1: with s = 0.4, a
        // saturation of −0.5 gives 0.2 and 0.5 gives 0.7.
        s = saturation < 0 ? s * (saturation + 1) : s + (1 - s) * saturation;
        float out[3] = {l, l, l};
        // With s at 0 all three channels stay at l, which is the grey of that lightness.
        if (s != 0) {
            const float f2 = l < 0.5f ? l * (1 + s) : (l + s) - s * l;
            const float f1 = 2 * l - f2;
            out[0] = channel(f1, f2, h + 1.0f / 3.0f);
            out[1] = channel(f1, f2, h);
            out[2] = channel(f1, f2, h - 1.0f / 3.0f);
        }
        for (std::size_t c = 0; c < 3; ++c) {
            const float v = lightness < 0 ? out[c] * (lightness + 1) : out[c] + (1 - out[c]) * lightness;
            rgba[i + c] = byteOf(v);
        }
    }
}
