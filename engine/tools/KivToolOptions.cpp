#include "engine/tools/KivToolOptions.h"

#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivUnitProcessor.h"

void KivAddToolOptions(KivProperties& properties, std::initializer_list<KivToolOption> options) {
    for (const KivToolOption& option : options) {
        auto p = KivProperty::property();
        p->setTitle(QLatin1String(option.title));
        if (option.toolTip) p->setToolTipName(QLatin1String(option.title));
        p->setUnitProcessor(KivUnitProcessor::initWithType(KivUnitTypeNoConversion));
        p->setMinimumValue(option.minimum);
        p->setMaximumValue(option.maximum);
        p->setDefaultValue(option.defaultValue);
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
