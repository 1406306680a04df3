#include "engine/document/KivEffectSet.h"

#include "engine/document/KivBasicEffects.h"
#include "engine/document/KivFillEffect.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivMerger.h"
#include "engine/properties/KivClassRegistry.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "platform/UndoManager.h"

namespace {
const QString kFill = QStringLiteral("fill");
const QString kUsed = QStringLiteral("used");
const QString kProperties = QStringLiteral("properties");
const QString kEnabled = QStringLiteral("enabled");
const QString kOpacity = QStringLiteral("opacity");

// Brackets work that must leave no undo step of its own.
class UndoRegistrationOff {
public:
    explicit UndoRegistrationOff(const std::shared_ptr<KivMerger>& layer) {
        const auto image = layer ? layer->image() : nullptr;
        undoManager_ = image ? image->undoManager() : nullptr;
        if (undoManager_) undoManager_->disableUndoRegistration();
    }
    ~UndoRegistrationOff() {
        if (undoManager_) undoManager_->enableUndoRegistration();
    }
    UndoRegistrationOff(const UndoRegistrationOff&) = delete;
    UndoRegistrationOff& operator=(const UndoRegistrationOff&) = delete;

private:
    std::shared_ptr<UndoManager> undoManager_;
};

bool storedEntryEnabled(const QVariantMap& entry) {
    return entry.value(kProperties).toMap().value(kEnabled).toDouble() != 0;
}
}  // namespace

const KivPresetItemClass& KivEffectSet::itemClass() {
    static const KivPresetItemClass c(QStringLiteral("KivEffects"), [] { return make<KivEffectSet>(); },
                                      &KivPresetItem::itemClass());
    return c;
}

void KivEffectSet::registerClass() {
    KivClassRegistry::shared().registerClass(itemClass());
}

const QStringList& KivEffectSet::effectKeys() {
    static const QStringList keys{kFill,
                                  QStringLiteral("dropShadow"),
                                  QStringLiteral("outerGlow"),
                                  QStringLiteral("colorOverlay"),
                                  QStringLiteral("gradientOverlay"),
                                  QStringLiteral("patternOverlay"),
                                  QStringLiteral("innerShadow"),
                                  QStringLiteral("innerGlow"),
                                  QStringLiteral("stroke"),
                                  QStringLiteral("bevelEmboss")};
    return keys;
}

std::shared_ptr<KivEffectSet> KivEffectSet::initWithMerger(const std::shared_ptr<KivMerger>& merger) {
    // The library finds its item class by name once the first set exists.
    static const bool registered = (registerClass(), true);
    (void)registered;
    auto set = make<KivEffectSet>();
    set->setNameQuiet(QString());
    set->merger_ = merger;
    set->attachFill(KivFillEffect::fillEffect());
    return set;
}

std::shared_ptr<KivEffectSet> KivEffectSet::initWithDictionary(const QVariantMap& dictionary,
                                                               const std::shared_ptr<KivMerger>& merger) {
    auto set = initWithMerger(merger);
    set->readDictionary(dictionary);
    return set;
}

KivEffectSet::~KivEffectSet() {
    if (composite_) composite_->cleanup();
}

void KivEffectSet::attachFill(std::shared_ptr<KivFillEffect> fill) {
    if (composite_) composite_->cleanup();
    composite_ = KivBasicEffects::initWithFill(std::move(fill), merger());
    composite_->fillEffect()->setEffects(std::static_pointer_cast<KivEffectSet>(shared_from_this()));
}

void KivEffectSet::readDictionary(const QVariantMap& dictionary) {
    (void)properties()->updateValuesFromDictionary(dictionary.value(kProperties).toMap(), false, QString(), true);
    setNameQuiet(QString());
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
        if (!effectKeys().contains(it.key()) || it.value().typeId() != QMetaType::QVariantMap) continue;
        if (it.key() == kFill) {
            const QVariantMap entry = it.value().toMap();
            fillEffect()->updateFromDictionary(entry);
            fillEffect()->setWasEnabled(entry.value(kUsed).toBool());
        } else {
            storedEffects_.insert(it.key(), it.value());
        }
    }
}

std::shared_ptr<KivEffects> KivEffectSet::copyEffects() const {
    return std::dynamic_pointer_cast<KivEffectSet>(copy());
}

std::shared_ptr<Copying> KivEffectSet::copy() const {
    auto copied = make<KivEffectSet>();
    copied->setNameQuiet(name());
    copied->setEnabled(enabled());
    copied->properties()->updateValuesFromProperties(*properties(), true);
    copied->attachFill(std::static_pointer_cast<KivFillEffect>(fillEffect()->copyItem()));
    copied->storedEffects_ = storedEffects_;
    return copied;
}

void KivEffectSet::setMerger(const std::weak_ptr<KivMerger>& merger) {
    merger_ = merger;
    composite_->setMerger(merger);
    const auto layer = merger_.lock();
    const auto image = layer ? layer->image() : nullptr;
    properties()->setImage(image ? std::weak_ptr<KivPropertiesImage>(image) : std::weak_ptr<KivPropertiesImage>());
    fillEffect()->setEffects(std::static_pointer_cast<KivEffectSet>(shared_from_this()));
}

void KivEffectSet::detachFromMerger() {
    disconnectNodes();
    merger_.reset();
    composite_->setMerger({});
    properties()->setImage({});
    fillEffect()->properties()->setImage({});
}

QVariantMap KivEffectSet::dictionaryValue() const {
    QVariantMap dictionary{{kProperties, properties()->dictionaryValue()}, {QStringLiteral("name"), name()}};
    // The fill is always on, so always written; the other effects when on or
    // ever used.
    dictionary.insert(kFill, fillEffect()->dictionaryValue());
    const auto layer = merger();
    const bool effectsOn = layer && layer->areEffectsEnabled();
    for (auto it = storedEffects_.begin(); it != storedEffects_.end(); ++it) {
        const QVariantMap entry = it.value().toMap();
        if (entry.value(kUsed).toBool() || (effectsOn && storedEntryEnabled(entry))) dictionary.insert(it.key(), entry);
    }
    return dictionary;
}

void KivEffectSet::cleanup() {
    disconnectNodes();
    merger_.reset();
    if (composite_) {
        composite_->fillEffect()->cleanup();
        composite_->cleanup();
    }
    properties()->setImage({});
    KivPresetItem::cleanup();
}

std::shared_ptr<KivFillEffect> KivEffectSet::fillEffect() const { return composite_->fillEffect(); }

bool KivEffectSet::isAnyEffectEnabled() const {
    if (fillEffect()->properties()->floatForKey(kOpacity) != 1.0f) return true;
    const auto layer = merger();
    if (!layer || !layer->areEffectsEnabled()) return false;
    for (const auto& entry : storedEffects_)
        if (storedEntryEnabled(entry.toMap())) return true;
    return false;
}

bool KivEffectSet::isEffectUsed(const QString& key) const {
    if (key == kFill) return fillEffect()->wasEnabled();
    return storedEffect(key).value(kUsed).toBool();
}

void KivEffectSet::connectNodes() { composite_->connectNodes(); }
void KivEffectSet::disconnectNodes() {
    if (composite_) composite_->disconnectNodes();
}
std::shared_ptr<KivNode3> KivEffectSet::outputNode() const { return composite_->outputNode(); }
std::shared_ptr<KivNode3> KivEffectSet::groupOutputNode() const { return composite_->groupOutputNode(); }
void KivEffectSet::updateParametersIfNecessary() { composite_->updateParametersIfNecessary(); }

QVariantMap KivEffectSet::propertiesValuesDictionary() const {
    QVariantMap values{{fillEffect()->className(), fillEffect()->properties()->dictionaryValue()}};
    for (auto it = storedEffects_.begin(); it != storedEffects_.end(); ++it) values.insert(it.key(), it.value());
    return values;
}

void KivEffectSet::updatePropertiesValuesWithDict(const QVariantMap& values) {
    {
        UndoRegistrationOff quiet(merger());
        fillEffect()->updateFromDictionary({{kProperties, values.value(fillEffect()->className())}});
        for (const QString& key : effectKeys())
            if (values.contains(key)) storedEffects_.insert(key, values.value(key));
    }
    composite_->fillChanged(QStringLiteral("blending"));
}

void KivEffectSet::resizeWithScale(double sx, double sy) {
    UndoRegistrationOff quiet(merger());
    fillEffect()->resizeWithScale(sx, sy);
}

void KivEffectSet::transformWithLinearPart(double m00, double m10, double m01, double m11) {
    UndoRegistrationOff quiet(merger());
    fillEffect()->transformWithLinearPart(m00, m10, m01, m11);
}

bool KivEffectSet::canUpdateDefaults() const {
    const auto layer = merger();
    const bool effectsOn = layer && layer->areEffectsEnabled();
    for (const auto& entry : storedEffects_) {
        const QVariantMap effect = entry.toMap();
        if (effect.value(kUsed).toBool() || (effectsOn && storedEntryEnabled(effect))) return false;
    }
    return true;
}

void KivEffectSet::updateDefaults() {
    const auto layer = merger();
    const auto image = layer ? std::dynamic_pointer_cast<KivImage3>(layer->image()) : nullptr;
    const auto manager = KivPresetManager::sharedInstance();
    const auto library = manager ? manager->layerEffectsPresetContainer() : nullptr;
    const auto fallback = library ? std::dynamic_pointer_cast<KivEffectSet>(library->itemDefault()) : nullptr;
    if (!image || !fallback) return;
    if (const auto undoManager = image->undoManager(); !undoManager || undoManager->isUndoRegistrationEnabled()) return;
    if (!canUpdateDefaults()) return;
    const auto set = std::static_pointer_cast<KivEffectSet>(fallback->copy());
    set->attachFill(std::static_pointer_cast<KivFillEffect>(fillEffect()->copyItem()));
    // The other effects keep their values and their use, switched off.
    for (auto it = set->storedEffects_.begin(); it != set->storedEffects_.end(); ++it) {
        QVariantMap entry = it.value().toMap();
        QVariantMap values = entry.value(kProperties).toMap();
        values.insert(kEnabled, 0);
        entry.insert(kProperties, values);
        it.value() = entry;
    }
    set->setEnabled(false);
    image->setLayerEffects(layer, set, std::nullopt);
}
