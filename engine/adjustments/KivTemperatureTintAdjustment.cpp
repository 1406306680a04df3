/*
 * Shifts colours between warm and cool and between green and magenta, optionally holding the
 * luminance. Three properties drive both the GPU operation, through updateOperationsParameters,
 * and adjustRow, which works on RGBA bytes. The two must keep the same constants and order of
 * steps to give matching results.
 */
#include "engine/adjustments/KivTemperatureTintAdjustment.h"

#include "engine/adjustments/KivTemperatureTintOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

#include <algorithm>
#include <cmath>

namespace {
const QString kTemperature = QStringLiteral("temperature");
const QString kTint = QStringLiteral("tint");
const QString kPreserveLuminosity = QStringLiteral("preserveLuminosity");
uint8_t byteOf(float value) { return uint8_t(std::lround(std::clamp(double(value), 0.0, 1.0) * 255.0)); }
}  // namespace

void KivTemperatureTintAdjustment::buildProperties() {
    KivAdjustment2::buildProperties();
    // The titles of the last two are stored as their keys.
    addCentredProperty(kTemperature, QStringLiteral("Temperature"), 100);
    addCentredProperty(kTint, kTint, 100);
    addSwitchProperty(kPreserveLuminosity, kPreserveLuminosity);
}

std::shared_ptr<KivOperation2> KivTemperatureTintAdjustment::createAdjustmentOperation() const { return KivTemperatureTintOperation::createOperation(); }

void KivTemperatureTintAdjustment::updateOperationsParameters() {
    if (const auto operation = adjustmentNode() ? adjustmentNode()->operation() : nullptr) {
        operation->setParameter(KivParameterValue(double(properties()->floatForKey(kTemperature)) / 100.0), kTemperature);
        operation->setParameter(KivParameterValue(double(properties()->floatForKey(kTint)) / 100.0), kTint);
        operation->setParameter(KivParameterValue(properties()->boolForKey(kPreserveLuminosity)), kPreserveLuminosity);
    }
    KivAdjustment2::updateOperationsParameters();
}

void KivTemperatureTintAdjustment::resetAdjustments() {
    // A property added in buildProperties must be listed here as well, or a reset leaves it alone.
    for (const QString& key : {kTemperature, kTint, kPreserveLuminosity}) properties()->resetValueToDefaultForKey(key, false);
}

void KivTemperatureTintAdjustment::adjustRow(uint8_t* rgba, std::size_t count) const {
    // As the operation computes it, in single precision.
    const float k = 0.3f;
    const float temperature = float(double(properties()->floatForKey(kTemperature)) / 100.0);
    const float tint = float(double(properties()->floatForKey(kTint)) / 100.0);
    const bool preserve = properties()->boolForKey(kPreserveLuminosity);
    // The weights add up to 1, so the luminance of a grey equals its channel value.
    const auto luminance = [](const float* c) { return 0.2125f * c[0] + 0.7154f * c[1] + 0.0721f * c[2]; };
    for (std::size_t i = 0; i < count * 4; i += 4) {
        const float p[3] = {rgba[i] / 255.0f, rgba[i + 1] / 255.0f, rgba[i + 2] / 255.0f};
        // At temperature 100, grey 100 becomes 130, 100, 70 if tint is 0 and luminosity is not
        // preserved. Preserving it scales by about 0.96, to 125, 96, 67.
        float c[3] = {std::min(1.0f, p[0] * (1 + k * temperature)), p[1], std::min(1.0f, p[2] * (1 - k * temperature))};
        // The cap above comes before tint: full red at temperature and tint 100 goes to 1 and then
        // 0.7, not 1.3 × 0.7 = 0.91.
        c[0] = std::min(1.0f, c[0] * (1 - k * tint));
        c[1] = std::min(1.0f, c[1] * (1 + k * tint));
        c[2] = std::min(1.0f, c[2] * (1 - k * tint));
        if (preserve) {
            // Guards the division for black and nearly black pixels, which stay unscaled.
            if (const float l1 = luminance(c); l1 > 0.0001f) {
                const float scale = luminance(p) / l1;
                for (float& v : c) v *= scale;
                // Dividing all channels by the largest keeps their ratios, where clipping one
                // would shift the hue; the luminance then ends lower than the pixel's own.
                if (const float m = std::max({c[0], c[1], c[2]}); m > 1)
                    for (float& v : c) v /= m;
            }
        }
        for (std::size_t n = 0; n < 3; ++n) rgba[i + n] = byteOf(c[n]);
    }
}
