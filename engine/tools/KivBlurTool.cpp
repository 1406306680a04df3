/*
 * Registers the blur tool and prepares the drawable its strokes paint with. It adds a strength
 * option to the freehand ones and selects the blur kernel each time the parameters are copied to
 * the drawable. The kernel setter takes the kernel as an argument, so a sharpening tool can use it
 * as well.
 */
#include "engine/tools/KivBlurTool.h"

#include "engine/tools/KivStrokeToolDrawable.h"
#include "engine/tools/KivToolOptions.h"

#include "engine/brush/KivBlurSharpenDrawable.h"

const KivToolClass& KivBlurTool::itemClass() {
    static const KivToolClass c(
        QStringLiteral("KivBlurTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivBlurTool>()); },
        &KivFreehandTool::itemClass(), static_cast<qint64>(KivToolType::Blur), QStringLiteral("blur"));
    return c;
}

void KivBlurTool::buildStrengthProperty(KivProperties& properties) {
    // The path takes the strength as its flow.
    KivAddToolOptions(properties, {{"strength", "Strength", KivToolOption::Percent, 0, 1, 0.5f, 0.01f}});
}

void KivBlurTool::setBlurOrSharpenOfDrawable(KivToolDrawable& drawable, int blurOrSharpen) {
    // When the tool's drawable wraps another kind of stroke drawable the cast gives null, and the
    // call changes nothing.
    if (auto* kernel = dynamic_cast<KivBlurSharpenDrawable*>(KivStrokeToolDrawable::strokeDrawableOf(drawable)))
        kernel->setBlurOrSharpen(blurOrSharpen);
}

void KivBlurTool::buildProperties() {
    KivFreehandTool::buildProperties();
    buildStrengthProperty(*properties());
}

void KivBlurTool::updateParametersOfDrawable(KivToolDrawable& drawable) {
    // The kernel is a setting of the drawable, not of the tool, so it is written at every update
    // and not just once.
    setBlurOrSharpenOfDrawable(drawable, KivBlurSharpenDrawable::Blur);
    KivFreehandTool::updateParametersOfDrawable(drawable);
}
