/*
 * Turns colours into a weighted and optionally tinted grey, driven by values held as properties.
 * buildProperties creates them, updateOperationsParameters passes them to the GPU operation, and
 * adjustRow reads them again to compute the same formula on bytes. The formula therefore exists
 * twice: a change to the method numbers, weight scale or constants here must also be made in the
 * shader of KivBlackAndWhiteOperation, or the two results will differ.
 */
#include "engine/adjustments/KivBlackAndWhiteAdjustment.h"

#include "engine/adjustments/KivBlackAndWhiteOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "platform/Color.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

const QString kTint = QStringLiteral("tint");
const QString kMethod = QStringLiteral("method");
// The weights in the order the panel lists them.
const QStringList kWeights{QStringLiteral("red"),  QStringLiteral("green"),   QStringLiteral("blue"),
                           QStringLiteral("cyan"), QStringLiteral("magenta"), QStringLiteral("yellow")};

// Strong weights can take the grey below 0 or above 1, so it is clamped before the conversion.
uint8_t byteOf(float value) { return uint8_t(std::lround(std::clamp(double(value), 0.0, 1.0) * 255.0)); }

float tintLuminance(const float* c) { return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2]; }

}  // namespace

void KivBlackAndWhiteAdjustment::buildProperties() {
    KivAdjustment2::buildProperties();
    addSwitchProperty(kTint, QStringLiteral("Tint"));
    properties()->addProperty(makeProperty(QStringLiteral("Method"), 1, 5, 1), kMethod);
    for (const QString& key : kWeights) addCentredProperty(key, key.left(1).toUpper() + key.mid(1), 100);
}

std::shared_ptr<KivOperation2> KivBlackAndWhiteAdjustment::createAdjustmentOperation() const {
    return KivBlackAndWhiteOperation::createOperation();
}

void KivBlackAndWhiteAdjustment::updateOperationsParameters() {
    // The values can be updated while there is no node or operation yet; then only the base
    // class's part runs.
    if (const auto operation = adjustmentNode() ? adjustmentNode()->operation() : nullptr) {
        if (color()) operation->setParameter(KivParameterValue(color()->color()), KivParameterKey::inputColor);
        operation->setParameter(KivParameterValue(properties()->integerForKey(kMethod)), kMethod);
        operation->setParameter(KivParameterValue(properties()->boolForKey(kTint)), kTint);
        // The panel's -100 to 100 becomes the -1 to 1 the shader works with; adjustRow divides in
        // the same way.
        for (const QString& key : kWeights)
            operation->setParameter(KivParameterValue(double(properties()->floatForKey(key)) / 100.0), key);
    }
    KivAdjustment2::updateOperationsParameters();
}

void KivBlackAndWhiteAdjustment::resetAdjustments() {
    properties()->resetValueToDefaultForKey(kMethod, false);
    properties()->resetValueToDefaultForKey(kTint, false);
    for (const QString& key : kWeights) properties()->resetValueToDefaultForKey(key, false);
    giveColorToActiveTool(color());
}

void KivBlackAndWhiteAdjustment::adjustRow(uint8_t* rgba, std::size_t count) const {
    // As the operation computes it, in single precision.
    const int method = properties()->integerForKey(kMethod);
    const bool tint = properties()->boolForKey(kTint);
    // Red, yellow, green, cyan, blue, magenta: round the hue circle.
    std::array<float, 6> weights{};
    // The order matters: index f below stands for the hue f / 6. Using kWeights, which follows the
    // panel, would apply weights to the wrong hues.
    const QStringList& families = KivBlackAndWhiteOperation::familyNames();
    for (std::size_t i = 0; i < 6; ++i) weights[i] = float(double(properties()->floatForKey(families[qsizetype(i)])) / 100.0);
    float tintColor[3] = {1, 1, 1};
    if (color()) {
        const Color c = color()->color();
        tintColor[0] = float(c.red()), tintColor[1] = float(c.green()), tintColor[2] = float(c.blue());
    }
    for (std::size_t i = 0; i < count * 4; i += 4) {
        const float r = rgba[i] / 255.0f, g = rgba[i + 1] / 255.0f, b = rgba[i + 2] / 255.0f;
        const float mn = std::min({r, g, b}), mx = std::max({r, g, b});
        // Method 1 and any number outside 2 to 5 take the last branch, the luminosity.
        float grey = method == 2   ? (mx + mn) / 2
                     : method == 3 ? (r + g + b) / 3
                     : method == 4 ? mn
                     : method == 5 ? mx
                                   : 0.2125f * r + 0.7154f * g + 0.0721f * b;
        const float delta = mx - mn;
        const float h = hueOf(r, g, b);
        for (std::size_t f = 0; f < 6; ++f) {
            // Red sits at both ends of the hue circle, so its distance is measured both ways. Each
            // family is strongest at its own hue and fades to nothing a sixth of the circle away.
            // Pure red with a red weight of 0.4 gives 0.2125 × (1 + 1/6 × 24 × 0.4) = 0.5525, byte
            // 141. Greys have a delta of 0 and stay as they are.
            const float distance = f == 0 ? std::min(h, 1 - h) : std::abs(float(f) / 6.0f - h);
            grey *= 1 + std::max(0.0f, 1.0f / 6.0f - distance) * 24 * weights[f] * delta;
        }
        float c[3] = {grey, grey, grey};
        if (tint) {
            // The luminance factors add up to 1, so shifting all channels equally gives the tint
            // exactly the grey's luminance. Tint (1, 0.5, 0) has 0.595; for a grey of 0.5 it
            // becomes (0.905, 0.405, -0.095).
            for (std::size_t k = 0; k < 3; ++k) c[k] = tintColor[k] + (grey - tintLuminance(tintColor));
            const float l = tintLuminance(c), n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
            // Pulls the channels towards the luminance until the lowest reaches 0, which keeps the
            // luminance: the example above becomes about (0.84, 0.42, 0). The tolerance avoids
            // dividing by almost nothing.
            if (n < 0 && std::abs(l - n) > 0.0001f)
                for (float& v : c) v = l + (v - l) * l / (l - n);
            if (x > 1 && std::abs(x - l) > 0.0001f)
                for (float& v : c) v = l + (v - l) * (1 - l) / (x - l);
        }
        for (std::size_t k = 0; k < 3; ++k) rgba[i + k] = byteOf(c[k]);
    }
}
