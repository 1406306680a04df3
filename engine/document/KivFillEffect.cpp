#include "engine/document/KivFillEffect.h"

#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

namespace {
const QString kBlending = QStringLiteral("blending");
const QString kOpacity = QStringLiteral("opacity");
}  // namespace

std::shared_ptr<KivFillEffect> KivFillEffect::fillEffect() {
    auto effect = std::make_shared<KivFillEffect>();
    effect->properties_ = KivProperties::properties();

    const auto blending = KivProperty::property();
    blending->setTitle(QStringLiteral("Blending"));
    blending->setMinimumValue(1);
    blending->setMaximumValueQuiet(28);
    blending->setConversionFactor(1);
    blending->setIncrementStep(1);
    blending->setDefaultValue(1);
    effect->properties_->addProperty(blending, kBlending);

    const auto opacity = KivProperty::property();
    opacity->setTitle(QStringLiteral("Fill Opacity"));
    opacity->setMinimumValue(0);
    opacity->setMaximumValueQuiet(1);
    opacity->setConversionFactor(100);
    opacity->setDefaultUnit(KivUnitPercent);
    opacity->setDisplayUnit(KivUnitPercent);
    opacity->setDefaultValue(1);
    effect->properties_->addProperty(opacity, kOpacity);

    effect->properties_->setDelegate(effect);
    return effect;
}

QVariantMap KivFillEffect::dictionaryValue() const {
    return {{kBlending, properties_->integerForKey(kBlending)},
            {kOpacity, static_cast<double>(properties_->floatForKey(kOpacity))}};
}

void KivFillEffect::updateFromDictionary(const QVariantMap& dictionary) {
    properties_->updateValuesFromDictionary(dictionary, false, QString(), true);
}

void KivFillEffect::propertyChanged(const std::optional<QString>& key) {
    if (changeHandler_) changeHandler_(key.value_or(QString()));
}
