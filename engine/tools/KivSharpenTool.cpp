/*
 * A freehand tool that borrows its strength setting and its drawable set-up from the blur tool,
 * and differs from it by asking for the Sharpen mode.
 */
#include "engine/tools/KivSharpenTool.h"

#include "engine/tools/KivBlurTool.h"

#include "engine/brush/KivBlurSharpenDrawable.h"

const KivToolClass& KivSharpenTool::itemClass() {
    static const KivToolClass c(
        QStringLiteral("KivSharpenTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivSharpenTool>()); },
        &KivFreehandTool::itemClass(), static_cast<qint64>(KivToolType::Sharpen), QStringLiteral("sharpen"));
    return c;
}

void KivSharpenTool::buildProperties() {
    KivFreehandTool::buildProperties();
    KivBlurTool::buildStrengthProperty(*properties());
}

void KivSharpenTool::updateParametersOfDrawable(KivToolDrawable& drawable) {
    // The mode is set on the drawable first, then the freehand tool adds its own parameters.
    KivBlurTool::setBlurOrSharpenOfDrawable(drawable, KivBlurSharpenDrawable::Sharpen);
    KivFreehandTool::updateParametersOfDrawable(drawable);
}
