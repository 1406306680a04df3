/*
 * Moves dark and light tones by two properties that feed two paths. updateOperationsParameters
 * hands them to the GPU operation as fractions, and adjustRow computes the same tones on RGBA
 * bytes. The formula stands both in adjustRow and in the operation's shader, so a change to one
 * needs the same change in the other.
 */
#include "engine/adjustments/KivShadowsHighlightsAdjustment.h"

#include "engine/adjustments/KivShadowsHighlightsOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {
const QString kShadows = QStringLiteral("shadows");
const QString kHighlights = QStringLiteral("highlights");
}  // namespace

void KivShadowsHighlightsAdjustment::buildProperties() {
    KivAdjustment2::buildProperties();
    addCentredProperty(kShadows, QStringLiteral("Shadows"), 100);
    addCentredProperty(kHighlights, QStringLiteral("Highlights"), 100);
}

std::shared_ptr<KivOperation2> KivShadowsHighlightsAdjustment::createAdjustmentOperation() const {
    return KivShadowsHighlightsOperation::createOperation();
}

void KivShadowsHighlightsAdjustment::updateOperationsParameters() {
    // Without a node or an operation there is nothing to set, but the base update below still
    // runs.
    if (const auto operation = adjustmentNode() ? adjustmentNode()->operation() : nullptr) {
        operation->setParameter(KivParameterValue(double(properties()->floatForKey(kShadows)) / 100.0), kShadows);
        operation->setParameter(KivParameterValue(double(properties()->floatForKey(kHighlights)) / 100.0), kHighlights);
    }
    KivAdjustment2::updateOperationsParameters();
}

void KivShadowsHighlightsAdjustment::resetAdjustments() {
    for (const QString& key : {kShadows, kHighlights}) properties()->resetValueToDefaultForKey(key, false);
}

void KivShadowsHighlightsAdjustment::adjustRow(uint8_t* rgba, std::size_t count) const {
    // As the operation computes it, in single precision.
    const float shadows = float(double(properties()->floatForKey(kShadows)) / 100.0);
    const float highlights = float(double(properties()->floatForKey(kHighlights)) / 100.0);
    // An output byte depends on its own input byte alone, so one table of 256 entries serves all
    // three channels and a row of any length.
    std::array<uint8_t, 256> bytes{};
    for (int level = 0; level < 256; ++level) {
        const float c = float(level) / 255.0f;
        // With shadows at 1, level 51 gives c = 0.2 and a weight of about 0.996, so c1 is about
        // 0.349; with highlights at 0 the byte becomes 89.
        const float c1 = std::clamp(c + 0.15f * shadows * KivShadowsHighlightsOperation::shadowWeight(c), 0.0f, 1.0f);
        // The highlight weight is taken from c1, not c, so the two steps cannot be swapped.
        const float c2 = std::clamp(c1 + 0.15f * highlights * KivShadowsHighlightsOperation::highlightWeight(c1), 0.0f, 1.0f);
        bytes[std::size_t(level)] = uint8_t(std::lround(double(c2) * 255.0));
    }
    // The step of 4 with three channels written leaves alpha untouched.
    for (std::size_t i = 0; i < count * 4; i += 4)
        for (std::size_t c = 0; c < 3; ++c) rgba[i + c] = bytes[rgba[i + c]];
}
