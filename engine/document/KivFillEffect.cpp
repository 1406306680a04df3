/*
 * Fits a layer's blend mode and fill opacity to the kind of layer that owns them, and turns edits
 * into graph invalidation. Stored values enter through updateFromDictionary,
 * updateBlendingProperty limits the mode to what the owner can take, and propertyChanged marks the
 * graph stale before it tells the owner.
 */
#include "engine/document/KivFillEffect.h"

#include "engine/document/KivMerger.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivOperation2.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

namespace {
const QString kBlending = QStringLiteral("blending");
const QString kOpacity = QStringLiteral("opacity");
const QString kProperties = QStringLiteral("properties");
}  // namespace

const KivPresetItemClass& KivFillEffect::itemClass() {
    static const KivPresetItemClass c(QStringLiteral("KivFillEffect"), [] { return make<KivFillEffect>(); },
                                      &KivEffect::itemClass());
    return c;
}

std::shared_ptr<KivFillEffect> KivFillEffect::fillEffect() { return make<KivFillEffect>(); }

void KivFillEffect::updateFromDictionary(const QVariantMap& dictionary) {
    const QVariant stored = dictionary.value(kProperties);
    // The flat form has no map under "properties", so the whole dictionary serves as the value
    // map.
    const QVariantMap values = stored.typeId() == QMetaType::QVariantMap ? stored.toMap() : dictionary;
    (void)properties()->updateValuesFromDictionary(values, false, QString(), true);
}

void KivFillEffect::updateBlendingProperty() {
    const auto layer = merger();
    if (!layer) return;
    const auto blending = properties()->propertyForKey(kBlending);
    if (!blending) return;
    const bool group = layer->isGroupMergerType();
    // Both switches are remembered separately, so one that the caller had already turned off stays
    // off afterwards.
    const bool delegate = properties()->isDelegateEnabled();
    const bool notifications = properties()->areNotificationsEnabled();
    properties()->disableDelegateAndNotifications();
    if (const auto manager = KivPresetManager::sharedInstance()) {
        if (group)
            blending->setDataObj(manager->groupBlendingsContainer());
        else
            blending->setDataObj(manager->layerBlendingsContainer());
    }
    // The value is read before the maximum moves and set again after it, which applies the new
    // range: 28 on a plain layer becomes 27.
    const float value = blending->value();
    blending->setMaximumValueQuiet(group ? KivBlendingPassThrough : KivBlendingPassThrough - 1);
    blending->setValueQuiet(value);
    if (delegate) properties()->enableDelegate();
    if (notifications) properties()->enableNotifications();
}

float KivFillEffect::fill() const {
    const auto layer = merger();
    if (layer && !layer->areEffectsEnabled()) return 1.0f;
    return properties()->floatForKey(kOpacity);
}

void KivFillEffect::updateOperationsParameters() {
    KivEffect::updateOperationsParameters();
    // The fill opacity reaches the graph through the set, not these operations.
    blendOperationForSingleInput()->setParameter(KivParameterValue(1.0f), QStringLiteral("inputAlpha"));
    blendOperationForDoubleInput()->setParameter(KivParameterValue(1.0f), QStringLiteral("inputAlpha"));
}

void KivFillEffect::propertyChanged(const std::optional<QString>& key) {
    invalidateParameters();
    // An absent key never equals "blending", so such a change refreshes the parameters only, and
    // the handler then receives an empty string.
    if (key == kBlending) invalidateOperations();
    if (changeHandler_) changeHandler_(key.value_or(QString()));
}
