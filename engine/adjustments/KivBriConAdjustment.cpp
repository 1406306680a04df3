/*
 * Holds the brightness, contrast and linear settings and applies them along two routes. For the
 * GPU, updateOperationsParameters passes them to the node's operation; for the CPU, levelTable
 * evaluates the same formula for the 256 byte levels and adjustRow looks pixels up in the result.
 * The formula and its constants are repeated in the operation's shader, so both have to change
 * together or the two routes drift apart.
 */
#include "engine/adjustments/KivBriConAdjustment.h"

#include "engine/adjustments/KivBriConOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

#include <algorithm>
#include <cmath>

namespace {
const QString kBrightness = QStringLiteral("brightness");
const QString kContrast = QStringLiteral("contrast");
const QString kLinear = QStringLiteral("linear");
}  // namespace

void KivBriConAdjustment::buildProperties() {
    KivAdjustment2::buildProperties();
    addCentredProperty(kBrightness, QStringLiteral("Brightness"), 100);
    addCentredProperty(kContrast, QStringLiteral("Contrast"), 100);
    addSwitchProperty(kLinear, QStringLiteral("Linear"));
}

std::shared_ptr<KivOperation2> KivBriConAdjustment::createAdjustmentOperation() const {
    return KivBriConOperation::createOperation();
}

void KivBriConAdjustment::updateOperationsParameters() {
    // Without a node or an operation the values stay in the properties, and the base update below
    // still runs.
    if (const auto operation = adjustmentNode() ? adjustmentNode()->operation() : nullptr) {
        // The properties run from −100 to 100 and the operation expects −1 to 1, so 50 is passed
        // as 0.5.
        operation->setParameter(KivParameterValue(double(properties()->floatForKey(kBrightness)) / 100.0), kBrightness);
        operation->setParameter(KivParameterValue(double(properties()->floatForKey(kContrast)) / 100.0), kContrast);
        operation->setParameter(KivParameterValue(properties()->boolForKey(kLinear)), kLinear);
    }
    KivAdjustment2::updateOperationsParameters();
}

void KivBriConAdjustment::resetAdjustments() {
    for (const QString& key : {kBrightness, kContrast, kLinear}) properties()->resetValueToDefaultForKey(key, false);
}

std::array<double, 256> KivBriConAdjustment::levelTable() const {
    // As the operation computes it, in single precision.
    const float brightness = float(double(properties()->floatForKey(kBrightness)) / 100.0);
    const float contrast = float(double(properties()->floatForKey(kContrast)) / 100.0);
    const bool linear = properties()->boolForKey(kLinear);
    std::array<double, 256> table{};
    for (int level = 0; level < 256; ++level) {
        const float c = float(level) / 255.0f;
        float v;
        if (linear) {
            // The contrast line is clamped before brightness is added, and the order matters. With
            // contrast 1 and brightness 0.4, level 51 (0.2) gives −0.1, is clamped to 0 and ends
            // at 0.4; without the inner clamp it would end at 0.3.
            v = std::clamp((c - 0.5f) * (contrast + 1.0f) + 0.5f, 0.0f, 1.0f) + brightness;
        } else {
            float c1;
            if (brightness < 0) {
                const float dark = std::asin(c) / (3.1415926f * 0.5f);
                // The factor reaches 1 at brightness −0.5, where the dark curve applies in full,
                // and goes beyond it down to −1. For c = 0.5 the curve gives about 0.333, so −0.5
                // yields 0.333 and −1 about 0.167.
                c1 = c + (dark - c) * (-2.0f * brightness);
            } else {
                const float light = 1.0f - std::pow(1.0f - std::sin(c * 3.1415926f * 0.5f), 1.7f);
                c1 = c + (light - c) * brightness;
            }
            c1 = std::clamp(c1, 0.0f, 1.0f);
            // Positive contrast counts twice as much as negative. The sine is about 0 at 0, 0.5
            // and 1, so those tones stay put while the ones between move: 0.25 becomes 0.15 at
            // contrast 1 and 0.3 at −1.
            const float k = contrast >= 0 ? contrast / 2.0f : contrast / 4.0f;
            v = std::clamp(c1 - k * std::sin(c1 * 2.0f * 3.14159f) * 0.2f, 0.0f, 1.0f);
        }
        // Linear mode can leave 0 to 1 once brightness is added, so this clamp keeps the byte
        // conversion in adjustRow in range.
        table[std::size_t(level)] = std::clamp(double(v), 0.0, 1.0);
    }
    return table;
}

// count is in pixels of four bytes. The table is built once per call, so longer rows spread its
// cost; the fourth byte, alpha, is left as it is.
void KivBriConAdjustment::adjustRow(uint8_t* rgba, std::size_t count) const {
    std::array<uint8_t, 256> bytes{};
    const auto table = levelTable();
    for (std::size_t level = 0; level < 256; ++level) bytes[level] = uint8_t(std::lround(table[level] * 255.0));
    for (std::size_t i = 0; i < count * 4; i += 4)
        for (std::size_t c = 0; c < 3; ++c) rgba[i + c] = bytes[rgba[i + c]];
}
