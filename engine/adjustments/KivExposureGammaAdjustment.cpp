/*
 * Offers four sliders and applies them in two ways: as parameters of a GPU operation, and in
 * adjustRow() directly on rows of bytes. Both read the same properties and use the same formula,
 * so a change to the formula belongs in both places.
 */
#include "engine/adjustments/KivExposureGammaAdjustment.h"

#include "engine/adjustments/KivExposureGammaOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {
// Each name is the property's key here and the parameter's name in the operation, so the spelling
// has to agree with the operation's.
const QString kExposure = QStringLiteral("exposure");
const QString kGamma = QStringLiteral("gamma");
const QString kMultiply = QStringLiteral("multiply");
const QString kDivide = QStringLiteral("divide");
}  // namespace

void KivExposureGammaAdjustment::buildProperties() {
    KivAdjustment2::buildProperties();
    {
        // The value is an exponent of two: −2 quarters the brightness, 0 leaves it alone and 2
        // makes it four times as bright.
        const auto property = makeProperty(QStringLiteral("Exposure"), -2, 2, 0);
        property->setIncrementStep(0.1f);
        property->setPxUnitDecimalPlaces(1);
        property->setBiDirectional(true);
        properties()->addProperty(property, kExposure);
    }
    {
        // The lower limit keeps 1 / gamma finite; at 0.1 the exponent is 10.
        const auto property = makeProperty(QStringLiteral("Gamma"), 0.1f, 5, 1);
        property->setIncrementStep(0.1f);
        property->setPxUnitDecimalPlaces(1);
        properties()->addProperty(property, kGamma);
    }
    {
        const auto property = makeProperty(QStringLiteral("Multiply"), 1, 5, 1);
        property->setIncrementStep(0.1f);
        property->setPxUnitDecimalPlaces(1);
        properties()->addProperty(property, kMultiply);
    }
    {
        // Starting at 1 keeps the division away from zero.
        const auto property = makeProperty(QStringLiteral("Divide"), 1, 5, 1);
        property->setIncrementStep(0.1f);
        property->setPxUnitDecimalPlaces(1);
        properties()->addProperty(property, kDivide);
    }
}

std::shared_ptr<KivOperation2> KivExposureGammaAdjustment::createAdjustmentOperation() const { return KivExposureGammaOperation::createOperation(); }

void KivExposureGammaAdjustment::updateOperationsParameters() {
    // Without a node or an operation there is nothing to set, but the base's update below still
    // runs.
    if (const auto operation = adjustmentNode() ? adjustmentNode()->operation() : nullptr) {
        operation->setParameter(KivParameterValue(properties()->floatForKey(kExposure)), kExposure);
        operation->setParameter(KivParameterValue(properties()->floatForKey(kGamma)), kGamma);
        operation->setParameter(KivParameterValue(properties()->floatForKey(kMultiply)), kMultiply);
        operation->setParameter(KivParameterValue(properties()->floatForKey(kDivide)), kDivide);
    }
    KivAdjustment2::updateOperationsParameters();
}

void KivExposureGammaAdjustment::resetAdjustments() {
    for (const QString& key : {kExposure, kGamma, kMultiply, kDivide}) properties()->resetValueToDefaultForKey(key, false);
}

void KivExposureGammaAdjustment::adjustRow(uint8_t* rgba, std::size_t count) const {
    // As the operation computes it, in single precision.
    const float exposure = properties()->floatForKey(kExposure), gamma = properties()->floatForKey(kGamma);
    const float multiply = properties()->floatForKey(kMultiply), divide = properties()->floatForKey(kDivide);
    // At the defaults 0, 1, 1 and 1 this returns its input, so the row stays as it was.
    const auto mapped = [&](float c) { return std::pow(c, 1.0f / gamma) * std::exp2(exposure) * multiply / divide; };
    // A channel byte has just 256 possible values, so the powers are worked out once per call and
    // each pixel needs lookups alone. With exposure 1 and the rest at default, level 100 maps to
    // 200, and level 200 would be 400 but is clamped to 255.
    std::array<uint8_t, 256> bytes{};
    for (int level = 0; level < 256; ++level)
        bytes[std::size_t(level)] = uint8_t(std::lround(std::clamp(double(mapped(float(level) / 255.0f)), 0.0, 1.0) * 255.0));
    // The count is in pixels, four bytes each; the row is changed in place and the alpha byte is
    // skipped.
    for (std::size_t i = 0; i < count * 4; i += 4)
        for (std::size_t c = 0; c < 3; ++c) rgba[i + c] = bytes[rgba[i + c]];
}
