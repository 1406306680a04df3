/*
 * Offers vibrance as one property from −100 to 100 and applies it in two ways. For the node's
 * operation the value is divided by 100 and set as a parameter; adjustRow() does the same
 * arithmetic itself on RGBA bytes. The two must be changed together, or the same setting gives
 * different colours.
 */
#include "engine/adjustments/KivVibranceAdjustment.h"

#include "engine/adjustments/KivVibranceOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

#include <algorithm>
#include <cmath>

namespace {
const QString kVibrance = QStringLiteral("vibrance");
uint8_t byteOf(float value) { return uint8_t(std::lround(std::clamp(double(value), 0.0, 1.0) * 255.0)); }
}  // namespace

void KivVibranceAdjustment::buildProperties() {
    KivAdjustment2::buildProperties();
    addCentredProperty(kVibrance, QStringLiteral("Vibrance"), 100);
}

std::shared_ptr<KivOperation2> KivVibranceAdjustment::createAdjustmentOperation() const { return KivVibranceOperation::createOperation(); }

void KivVibranceAdjustment::updateOperationsParameters() {
    // Without a node or an operation the value is skipped, and the base class's update still runs.
    if (const auto operation = adjustmentNode() ? adjustmentNode()->operation() : nullptr) {
        operation->setParameter(KivParameterValue(double(properties()->floatForKey(kVibrance)) / 100.0), kVibrance);
    }
    KivAdjustment2::updateOperationsParameters();
}

void KivVibranceAdjustment::resetAdjustments() {
    for (const QString& key : {kVibrance}) properties()->resetValueToDefaultForKey(key, false);
}

void KivVibranceAdjustment::adjustRow(uint8_t* rgba, std::size_t count) const {
    // As the operation computes it, in single precision.
    const float vibrance = float(double(properties()->floatForKey(kVibrance)) / 100.0);
    for (std::size_t i = 0; i < count * 4; i += 4) {
        const float r = rgba[i] / 255.0f, g = rgba[i + 1] / 255.0f, b = rgba[i + 2] / 255.0f;
        const float l0 = 0.2125f * r + 0.7154f * g + 0.0721f * b;
        const float v0 = std::max({r, g, b});
        float m;
        if (vibrance <= 0) {
            const float s = v0 > 0 ? (v0 - std::min({r, g, b})) / v0 : 0.0f;
            // At vibrance 0 this is 1 − 0.09·sin(2πs): 0.91 at saturation 0.25 and 1.09 at 0.75.
            // At −1 the first two terms leave 0.2, so some colour remains.
            m = 0.2f + 0.8f * (vibrance + 1) - 0.09f * std::sin(2 * 3.14159f * s);
        } else {
            // A divisor near zero gives the ratio 10, which drives d to its limit of 1 and so
            // takes the strongest push.
            const float rg = g > 0.001f ? r / g : 10.0f, gb = b > 0.001f ? g / b : 10.0f;
            const float d = std::clamp(std::max(std::abs(rg - 1.25f), std::abs(gb - 200.0f / 150.0f)), 0.0f, 1.0f);
            m = 1 + 0.6f * vibrance * (0.25f + 0.75f * d);
        }
        float c[3] = {l0 + (r - l0) * m, l0 + (g - l0) * m, l0 + (b - l0) * m};
        const float v1 = std::max({c[0], c[1], c[2]});
        // Scaling by v0 / v1 brings the largest channel back to its old value; the test avoids
        // dividing by zero on black. At vibrance 1, (0.8, 0.4, 0.4) has m 1.4875 and ends near
        // (0.8, 0.3, 0.3). Channels pushed below 0 are clamped by byteOf(), and alpha is not
        // touched.
        for (std::size_t k = 0; k < 3; ++k) rgba[i + k] = byteOf(v1 > 0.0001f ? std::min(c[k] * (v0 / v1), 1.0f) : c[k]);
    }
}
