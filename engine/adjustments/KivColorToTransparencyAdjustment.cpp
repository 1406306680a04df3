/*
 * Makes a chosen colour transparent and lets the user pick that colour from the canvas. The colour
 * comes from a touch through endWithEvent() or from resetAdjustments(), and is shared with the
 * active tool. updateOperationsParameters() passes it to the GPU operation, while adjustRow()
 * reads it directly and applies the same formula to bytes on the CPU.
 */
#include "engine/adjustments/KivColorToTransparencyAdjustment.h"

#include "engine/adjustments/KivColTranspOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "platform/Color.h"

#include <algorithm>
#include <array>
#include <cmath>

std::shared_ptr<KivOperation2> KivColorToTransparencyAdjustment::createAdjustmentOperation() const {
    return KivColTranspOperation::createOperation();
}

void KivColorToTransparencyAdjustment::updateOperationsParameters() {
    // Without a node, an operation or a colour nothing is sent, and the operation keeps the
    // parameter it had.
    if (adjustmentNode() && adjustmentNode()->operation() && color())
        adjustmentNode()->operation()->setParameter(KivParameterValue(color()->color()), KivParameterKey::inputColor);
    KivAdjustment2::updateOperationsParameters();
}

void KivColorToTransparencyAdjustment::resetAdjustments() {
    properties()->resetAllToDefaultWithQuiet(false);
    // A copy is installed, so that the default object is not shared with the colour in use. It is
    // set before the next line, which reads color() to pass the new one on.
    setColor(defaultColor()->copyColor());
    giveColorToActiveTool(color());
}

void KivColorToTransparencyAdjustment::endWithEvent(CGPoint location) {
    // A touch where no colour can be sampled, or an image that is not a KivImage3, leaves the
    // current colour alone.
    const auto document = std::dynamic_pointer_cast<KivImage3>(image());
    const auto sampled = document ? document->sampleColorInActiveLayerAtPoint(location) : std::nullopt;
    if (!sampled) return;
    const auto picked = KivColorPresetItem::initWithColor(*sampled);
    giveColorToActiveTool(picked);
    // Without a tool to pass it on, the colour is taken directly.
    const auto container = KivPresetManager::sharedInstance()->existingToolsContainer();
    if (!container || !container->activeTool()) setColor(picked);
}

void KivColorToTransparencyAdjustment::adjustRow(uint8_t* rgba, std::size_t count) const {
    // With no colour set, white is used.
    const Color chosen = color() ? color()->color() : Color::whiteColor();
    const std::array<double, 3> s{chosen.red(), chosen.green(), chosen.blue()};
    for (std::size_t i = 0; i < count; ++i) {
        uint8_t* p = rgba + i * 4;
        std::array<double, 3> c{p[0] / 255.0, p[1] / 255.0, p[2] / 255.0};
        double a = 0.0;
        // The largest channel distance is the smallest alpha that still keeps every spread channel
        // within 0–1.
        for (int k = 0; k < 3; ++k) a = std::max(a, std::abs(c[std::size_t(k)] - s[std::size_t(k)]));
        // Within half an 8-bit level of the colour the pixel is the colour: it vanishes, colour kept.
        if (a < 0.5 / 255.0) {
            p[3] = 0;
            continue;
        }
        // Only the channels are rewritten here, from the copy in c. With white chosen, a grey byte
        // of 128 gives a = 127/255 and v = 0, so the pixel turns black and an alpha of 255 becomes
        // 127.
        for (int k = 0; k < 3; ++k) {
            const double v = (c[std::size_t(k)] - s[std::size_t(k)]) / a + s[std::size_t(k)];
            p[k] = uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
        }
        // Scales the alpha already there, so a pixel that was partly transparent never gains
        // opacity.
        p[3] = uint8_t(std::lround(a * p[3]));
    }
}
