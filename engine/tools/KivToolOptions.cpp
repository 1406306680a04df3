/*
 * Turns table rows into properties of a tool's set, each row filled in as one property and added
 * under its key in table order. The aspect-ratio options are such a table, worked out when called
 * from the active document's size and the largest image size, so a later change of document does
 * not alter what was added.
 */
#include "engine/tools/KivToolOptions.h"

#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivUnitProcessor.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/tools/KivToolDocument.h"

#include <algorithm>

void KivAddToolOptions(KivProperties& properties, std::initializer_list<KivToolOption> options) {
    for (const KivToolOption& option : options) {
        auto p = KivProperty::property();
        p->setTitle(QLatin1String(option.title));
        if (option.toolTip) p->setToolTipName(QLatin1String(option.title));
        p->setUnitProcessor(KivUnitProcessor::initWithType(KivUnitTypeNoConversion));
        p->setMinimumValue(option.minimum);
        p->setMaximumValue(option.maximum);
        p->setDefaultValue(option.defaultValue);
        // A step of 0 is the row's default and leaves the increment the property came with.
        if (option.step > 0) p->setIncrementStep(option.step);
        if (option.kind == KivToolOption::Percent) {
            p->setDefaultUnit(KivUnitPercent);
            p->setDisplayUnit(KivUnitPercent);
        } else {
            p->setConversionFactor(1);
        }
        if (option.optionList)
            p->setDataObj(KivPresetManager::sharedInstance()->containerWithName(QLatin1String(option.optionList)));
        properties.addProperty(p, QLatin1String(option.key));
    }
}

void KivAddAspectRatioOptions(KivProperties& properties) {
    const auto document = KivToolDocument::active();
    // Without a document the size is zero, and the lower bound of 1 below turns both ratio
    // defaults into 1.
    const CGSize size = document ? document->documentSize() : CGSizeZero;
    // At least 1, so that the maximum cannot fall below the minimum of 1 in the rows below.
    const float maxSide = std::max(1.0f, static_cast<float>(KivStorageManager::sharedInstance().maxImageSize()));
    // A 1920 by 1080 document starts with Ratio X at 1920 and Ratio Y at 1080, both changed in
    // steps of 1.
    KivAddToolOptions(properties,
                      {{"aspectRatio", "Aspect Ratio", KivToolOption::Choice, 1, 8, 1, 0, "aspectRatiosPresetContainer"},
                       {"aspectX", "Ratio X", KivToolOption::Choice, 1, maxSide,
                        static_cast<float>(std::max(1.0, size.width)), 1},
                       {"aspectY", "Ratio Y", KivToolOption::Choice, 1, maxSide,
                        static_cast<float>(std::max(1.0, size.height)), 1}});
}
