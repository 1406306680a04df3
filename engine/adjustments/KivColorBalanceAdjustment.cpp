/*
 * Shifts the colour of shadows, midtones and highlights through nine sliders, by a GPU operation
 * and by an equivalent CPU path. buildProperties() creates the settings,
 * updateOperationsParameters() copies them to the node's operation, and adjustRow() reads the same
 * settings directly to change pixel rows in place. Both paths take their names and their order
 * from KivColorBalanceOperation::valueNames(), and the CPU path also takes its tone weights from
 * there, so the two agree only while the steps keep the same order and constants.
 */
#include "engine/adjustments/KivColorBalanceAdjustment.h"

#include "engine/adjustments/KivColorBalanceOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

const QString kRange = QStringLiteral("range");
const QString kPreserveLuminosity = QStringLiteral("preserveLuminosity");

// Matched by index with KivColorBalanceOperation::valueNames(), so both lists must keep the same
// length and order.
const QStringList& sliderTitles() {
    static const QStringList titles{
        QStringLiteral("Shadows Cyan Red"),     QStringLiteral("Shadows Magenta Green"),
        QStringLiteral("Shadows Yellow Blue"),  QStringLiteral("Midtones Cyan Red"),
        QStringLiteral("Midtones Magenta Green"), QStringLiteral("Midtones Yellow Blue"),
        QStringLiteral("Highlights Cyan Red"),  QStringLiteral("Highlights Magenta Green"),
        QStringLiteral("Highlights Yellow Blue")};
    return titles;
}

// Rounds to the nearest level instead of cutting off, so an unchanged level n, held as n / 255,
// comes back as n.
uint8_t byteOf(float value) { return uint8_t(std::lround(std::clamp(double(value), 0.0, 1.0) * 255.0)); }

}  // namespace

void KivColorBalanceAdjustment::buildProperties() {
    KivAdjustment2::buildProperties();
    const auto range = makeProperty(QStringLiteral("Range"), 1, 3, 2);
    range->setToolTipName(QStringLiteral("Range"));
    if (const auto manager = KivPresetManager::sharedInstance()) range->setDataObj(manager->toneRangesContainer());
    properties()->addProperty(range, kRange);
    const QStringList& names = KivColorBalanceOperation::valueNames();
    for (qsizetype i = 0; i < names.size(); ++i) addCentredProperty(names[i], sliderTitles()[i], 100);
    addSwitchProperty(kPreserveLuminosity, QStringLiteral("preserveLuminosity"));
}

std::shared_ptr<KivOperation2> KivColorBalanceAdjustment::createAdjustmentOperation() const {
    return KivColorBalanceOperation::createOperation();
}

void KivColorBalanceAdjustment::updateOperationsParameters() {
    // An adjustment without a node, or whose node has no operation yet, skips the hand-over but
    // still runs the base update.
    if (const auto operation = adjustmentNode() ? adjustmentNode()->operation() : nullptr) {
        // Sliders run from −100 to 100 and the shader expects −1 to 1, so a slider at 40 is sent
        // as 0.4.
        for (const QString& name : KivColorBalanceOperation::valueNames())
            operation->setParameter(KivParameterValue(double(properties()->floatForKey(name)) / 100.0), name);
        operation->setParameter(KivParameterValue(properties()->boolForKey(kPreserveLuminosity)), kPreserveLuminosity);
    }
    KivAdjustment2::updateOperationsParameters();
}

void KivColorBalanceAdjustment::resetAdjustments() {
    properties()->resetValueToDefaultForKey(kRange, false);
    for (const QString& name : KivColorBalanceOperation::valueNames()) properties()->resetValueToDefaultForKey(name, false);
    properties()->resetValueToDefaultForKey(kPreserveLuminosity, false);
}

void KivColorBalanceAdjustment::adjustRow(uint8_t* rgba, std::size_t count) const {
    // As the operation computes it, in single precision: the three tone steps
    // act on each channel alone, so they make one table a channel.
    const QStringList& names = KivColorBalanceOperation::valueNames();
    // The index is 3 × tone + channel: value(3 + c) below is the midtones slider of channel c, so
    // 4 is midtones magenta–green.
    const auto value = [&](qsizetype i) { return float(double(properties()->floatForKey(names[i])) / 100.0); };
    // The sliders are fixed for the whole row, so the costly sin and pow run 256 times a channel
    // instead of once a pixel.
    std::array<std::array<float, 256>, 3> tables{};
    for (std::size_t channel = 0; channel < 3; ++channel) {
        const auto c = qsizetype(channel);
        const float shadows = value(c), midtones = value(3 + c), highlights = value(6 + c);
        for (int level = 0; level < 256; ++level) {
            float v = float(level) / 255.0f;
            v = std::clamp(v + 0.25f * shadows * KivColorBalanceOperation::shadowsWeight(v), 0.0f, 1.0f);
            // Each step weighs the result of the step before, so the order matters. With midtones
            // at 100, v = 0.5 has weight 1 and moves to 0.75, and the highlights step then starts
            // from 0.75. The clamp keeps v within 0–1, which the weights need.
            v = std::clamp(v + 0.25f * midtones * KivColorBalanceOperation::midtonesWeight(v), 0.0f, 1.0f);
            v = std::clamp(v + 0.25f * highlights * KivColorBalanceOperation::highlightsWeight(v), 0.0f, 1.0f);
            tables[channel][std::size_t(level)] = v;
        }
    }
    const bool preserve = properties()->boolForKey(kPreserveLuminosity);
    for (std::size_t i = 0; i < count * 4; i += 4) {
        float c[3] = {tables[0][rgba[i]], tables[1][rgba[i + 1]], tables[2][rgba[i + 2]]};
        // This part mixes the channels, so it cannot go into the tables and runs for each pixel.
        // l0 is taken from the untouched bytes, which is why they are overwritten only afterwards.
        if (preserve) {
            const float l0 = 0.2125f * (rgba[i] / 255.0f) + 0.7154f * (rgba[i + 1] / 255.0f) +
                             0.0721f * (rgba[i + 2] / 255.0f);
            const float l1 = 0.2125f * c[0] + 0.7154f * c[1] + 0.0721f * c[2];
            // A result that is almost black has no usable ratio, so it is left as it is instead of
            // dividing by nearly zero.
            if (l1 > 0.0001f) {
                for (float& v : c) v *= l0 / l1;
                const float m = std::max({c[0], c[1], c[2]});
                // Dividing all three by the largest keeps their proportions, where clamping one
                // alone would shift the hue: 1.25, 0.5, 0.25 becomes 1, 0.4, 0.2. The luminance
                // then ends below l0.
                if (m > 1.0f)
                    for (float& v : c) v /= m;
            }
        }
        for (std::size_t k = 0; k < 3; ++k) rgba[i + k] = byteOf(c[k]);
    }
}
