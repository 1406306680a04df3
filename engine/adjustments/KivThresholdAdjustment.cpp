/*
 * Turns a layer black and white by comparing luminance with one level property. The GPU operation
 * receives the level through updateOperationsParameters, and adjustRow makes the same comparison
 * on bytes.
 */
#include "engine/adjustments/KivThresholdAdjustment.h"

#include "engine/adjustments/KivThresholdOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

#include <algorithm>
#include <cmath>

namespace {
const QString kLevel = QStringLiteral("level");
}  // namespace

void KivThresholdAdjustment::buildProperties() {
    KivAdjustment2::buildProperties();
    {
        // The minimum of 1 matters, because a level of 0 switches the test off in both paths.
        const auto property = makeProperty(QStringLiteral("Level"), 1, 255, 127);
        property->setIncrementStep(1);
        properties()->addProperty(property, kLevel);
    }
}

std::shared_ptr<KivOperation2> KivThresholdAdjustment::createAdjustmentOperation() const { return KivThresholdOperation::createOperation(); }

void KivThresholdAdjustment::updateOperationsParameters() {
    if (const auto operation = adjustmentNode() ? adjustmentNode()->operation() : nullptr) {
        operation->setParameter(KivParameterValue(properties()->integerForKey(kLevel)), kLevel);
        // At 0 the shader skips its alpha test, so alpha passes through as it does in adjustRow.
        operation->setParameter(KivParameterValue(0), QStringLiteral("alphaLevel"));
    }
    KivAdjustment2::updateOperationsParameters();
}

void KivThresholdAdjustment::resetAdjustments() {
    for (const QString& key : {kLevel}) properties()->resetValueToDefaultForKey(key, false);
}

void KivThresholdAdjustment::adjustRow(uint8_t* rgba, std::size_t count) const {
    const int level = properties()->integerForKey(kLevel);
    if (level <= 0) return;
    const float limit = float(level) / 255.0f;
    for (std::size_t i = 0; i < count * 4; i += 4) {
        const float y = 0.2125f * (rgba[i] / 255.0f) + 0.7154f * (rgba[i + 1] / 255.0f) + 0.0721f * (rgba[i + 2] / 255.0f);
        // At level 127 the limit is about 0.498: pure green, at 0.7154, turns white and pure red,
        // at 0.2125, black. Three bytes are filled, so alpha stays.
        std::fill_n(rgba + i, 3, uint8_t(y >= limit ? 255 : 0));
    }
}
