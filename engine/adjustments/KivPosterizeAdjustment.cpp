/*
 * Reduces each colour channel to a chosen number of even steps, on the GPU through an operation or
 * on the CPU row by row. Both paths read the same "levels" property and round by the same formula,
 * so a change to one must be made in the other.
 */
#include "engine/adjustments/KivPosterizeAdjustment.h"

#include "engine/adjustments/KivPosterizeOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {
const QString kLevels = QStringLiteral("levels");
}  // namespace

void KivPosterizeAdjustment::buildProperties() {
    KivAdjustment2::buildProperties();
    {
        // The minimum of 2 matters beyond the panel: both paths divide by levels − 1, which would
        // be zero at 1.
        const auto property = makeProperty(QStringLiteral("Levels"), 2, 255, 2);
        property->setIncrementStep(1);
        properties()->addProperty(property, kLevels);
    }
}

std::shared_ptr<KivOperation2> KivPosterizeAdjustment::createAdjustmentOperation() const { return KivPosterizeOperation::createOperation(); }

void KivPosterizeAdjustment::updateOperationsParameters() {
    if (const auto operation = adjustmentNode() ? adjustmentNode()->operation() : nullptr) {
        operation->setParameter(KivParameterValue(properties()->integerForKey(kLevels)), kLevels);
        // Zero switches off the operation's rounding of alpha.
        operation->setParameter(KivParameterValue(0), QStringLiteral("alphaLevels"));
    }
    KivAdjustment2::updateOperationsParameters();
}

void KivPosterizeAdjustment::resetAdjustments() {
    for (const QString& key : {kLevels}) properties()->resetValueToDefaultForKey(key, false);
}

void KivPosterizeAdjustment::adjustRow(uint8_t* rgba, std::size_t count) const {
    const float steps = float(properties()->integerForKey(kLevels) - 1);
    const auto mapped = [&](float c) { return std::floor(c * steps + 0.5f) / steps; };
    // A table of all 256 byte values spares the rounding per pixel. With 3 levels, steps is 2, so
    // byte 100 gives floor(0.784 + 0.5) / 2 = 0.5, stored as 128.
    std::array<uint8_t, 256> bytes{};
    for (int level = 0; level < 256; ++level)
        bytes[std::size_t(level)] = uint8_t(std::lround(std::clamp(double(mapped(float(level) / 255.0f)), 0.0, 1.0) * 255.0));
    for (std::size_t i = 0; i < count * 4; i += 4)
        for (std::size_t c = 0; c < 3; ++c) rgba[i + c] = bytes[rgba[i + c]];
}
