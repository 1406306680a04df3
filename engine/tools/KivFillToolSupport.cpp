/*
 * Gives the fill tools one route from the active document to what they paint on. Each lookup
 * builds on the one before, document to image to layer to drawable, and a null at one step is
 * passed on as null by the next, so callers need to test only the final result. It also registers
 * the makers of the fill drawables.
 */
#include "engine/tools/KivFillToolSupport.h"

#include "engine/brush/KivBucketDrawable.h"
#include "engine/brush/KivFillDrawable.h"
#include "engine/brush/KivGradientDrawable.h"
#include "engine/brush/KivPatternBucketDrawable.h"
#include "engine/brush/KivPatternFillDrawable.h"
#include "engine/document/KivDrawableClass.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/tools/KivImageDocument.h"
#include "engine/tools/KivToolDocument.h"

void KivFillToolSupport::registerDrawables() {
    // Paired with drawableClassNames() by index, so both lists must keep the same order and
    // length; swapping two entries in one of them would register a maker under the wrong name.
    const KivDrawableClass::Maker makers[] = {
        KivDrawable3::drawableClass<KivBucketDrawable>(), KivDrawable3::drawableClass<KivPatternBucketDrawable>(),
        KivDrawable3::drawableClass<KivFillDrawable>(), KivDrawable3::drawableClass<KivPatternFillDrawable>(),
        KivDrawable3::drawableClass<KivGradientDrawable>()};
    const auto& names = drawableClassNames();
    for (std::size_t i = 0; i < names.size(); ++i) KivDrawableClass::registerMaker(names[i], makers[i]);
}

const std::vector<QString>& KivFillToolSupport::drawableClassNames() {
    static const std::vector<QString> names{"KivBucketDrawable", "KivPatternBucketDrawable", "KivFillDrawable",
                                            "KivPatternFillDrawable", "KivGradientDrawable"};
    return names;
}

std::shared_ptr<KivImage3> KivFillToolSupport::activeImage() {
    // The cast gives null for an active document of another type, which is then treated like
    // having no document.
    const auto document = std::dynamic_pointer_cast<KivImageDocument>(KivToolDocument::active());
    return document ? document->image() : nullptr;
}

std::shared_ptr<KivLayer3> KivFillToolSupport::activeLayer() {
    const auto image = activeImage();
    return image ? image->layerTypeActiveLayer() : nullptr;
}

std::shared_ptr<KivDrawableMerger> KivFillToolSupport::activeLayerDrawable() {
    const auto layer = activeLayer();
    return layer ? layer->drawable() : nullptr;
}

std::optional<Color> KivFillToolSupport::colorOf(const std::shared_ptr<KivPresetItem>& item) {
    if (const auto colour = std::dynamic_pointer_cast<KivColorPresetItem>(item)) return colour->color();
    return std::nullopt;
}

void KivFillToolSupport::setActiveToolToPrevious() {
    // Does nothing when there is no tools container yet.
    if (const auto container = KivPresetManager::sharedInstance()->existingToolsContainer())
        container->setActiveToolToPrevious();
}
