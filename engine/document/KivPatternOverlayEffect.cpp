/*
 * Fills the layer's shape from a pattern item through the inner finalize operation. The item comes
 * from a stored dictionary, from setPatternItem or, on demand, from madePatternItem, which the
 * property getter, saving, switching on and drawing all go through. The dictionary last read is
 * kept beside the item, so a pattern that could not be turned into an item still survives saving
 * and copying. At each parameter update the item supplies a tile for the current scale, and
 * without a usable tile the blend is given zero alpha.
 */
#include "engine/document/KivPatternOverlayEffect.h"

#include "engine/document/KivPatternPresetItemInterface.h"
#include "engine/graph/KivEffectInnerFinalizeOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivParameterValue.h"
#include "engine/properties/KivClassRegistry.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"

namespace {
const QString kScale = QStringLiteral("scale");
const QString kPattern = QStringLiteral("pattern");
constexpr int kLinearFiltering = 0x2601;
}  // namespace

const KivPresetItemClass& KivPatternOverlayEffect::itemClass() {
    static const KivPresetItemClass c(QStringLiteral("KivPatternOverlayEffect"),
                                      [] { return make<KivPatternOverlayEffect>(); }, &KivEffect::itemClass());
    return c;
}

void KivPatternOverlayEffect::buildProperties() {
    KivEffect::buildProperties();
    addPercentProperty(kScale, QStringLiteral("Scale"), 0.01f, 10, 1);
    properties()->addObjectNamed(QStringLiteral("patternItem"), true);
    // Reading this property can create the default pattern, since the getter goes through
    // madePatternItem(). The setter ignores null and objects that are not pattern items, leaving
    // the current pattern in place.
    accessors().addObject(
        QStringLiteral("patternItem"), [this] { return std::dynamic_pointer_cast<Copying>(madePatternItem()); },
        [this](const std::shared_ptr<Copying>& object) {
            if (const auto item = std::dynamic_pointer_cast<KivPatternPresetItemInterface>(object))
                setPatternItem(item);
        });
}

QVariantMap KivPatternOverlayEffect::dictionaryValue() {
    QVariantMap dictionary = KivEffect::dictionaryValue();
    QVariantMap pattern = storedPattern_;
    // A live item describes itself and wins over the stored entry; the entry is written back
    // unchanged when there is no item that is a KivPresetItem.
    if (const auto item = std::dynamic_pointer_cast<KivPresetItem>(madePatternItem())) pattern = item->dictionaryValue();
    dictionary.insert(kPattern, pattern);
    return dictionary;
}

void KivPatternOverlayEffect::readDictionary(const QVariantMap& dictionary) {
    KivEffect::readDictionary(dictionary);
    // Kept even if no item comes of it below: a non-empty entry stops madePatternItem() from
    // putting the default pattern in its place.
    storedPattern_ = dictionary.value(kPattern).toMap();
    if (storedPattern_.isEmpty()) return;
    if (const auto* kind = KivClassRegistry::shared().classNamed(QStringLiteral("KivPatternPresetItem")))
        patternItem_ = std::dynamic_pointer_cast<KivPatternPresetItemInterface>(kind->instantiateWithDictionary(storedPattern_));
}

std::shared_ptr<Copying> KivPatternOverlayEffect::copy() const {
    const auto copied = std::dynamic_pointer_cast<KivPatternOverlayEffect>(KivEffect::copy());
    if (copied) {
        copied->storedPattern_ = storedPattern_;
        // The copy gets its own item, so cleaning up one effect does not clean up the pattern of
        // the other.
        if (patternItem_) copied->patternItem_ = patternItem_->copyItem();
    }
    return copied;
}

void KivPatternOverlayEffect::cleanup() {
    if (patternItem_) patternItem_->cleanup();
    patternItem_.reset();
    KivEffect::cleanup();
}

// While the library yields no pattern the item stays null, and the next call asks again.
const std::shared_ptr<KivPatternPresetItemInterface>& KivPatternOverlayEffect::madePatternItem() {
    // A pattern kept as read (no pattern library to read it) is not replaced.
    if (!patternItem_ && storedPattern_.isEmpty()) patternItem_ = KivPatternPresetItemInterface::defaultPattern();
    return patternItem_;
}

bool KivPatternOverlayEffect::drawsWithItem(const KivPresetItem& item) const {
    // The interface does not derive from KivPresetItem, so the item is cross-cast first and then
    // compared by address: an equal copy does not count.
    return KivEffect::drawsWithItem(item) || (patternItem_ && dynamic_cast<const KivPresetItem*>(patternItem_.get()) == &item);
}

void KivPatternOverlayEffect::propertyChanged(const std::optional<QString>& key) {
    // The pattern is made before the base class handles the change, so it is already there for
    // whatever that sets off.
    if (key == QStringLiteral("enabled") && properties()->boolForKey(QStringLiteral("enabled"))) madePatternItem();
    KivEffect::propertyChanged(key);
}

void KivPatternOverlayEffect::setPatternItem(std::shared_ptr<KivPatternPresetItemInterface> item) {
    // Setting the same item again announces nothing. After a null, the next madePatternItem() puts
    // the default back unless a stored entry exists.
    if (item == patternItem_) return;
    patternItem_ = std::move(item);
    colorChanged(QStringLiteral("patternItem"));
}

void KivPatternOverlayEffect::updateOperations() {
    finalizeNode()->setOperation(KivEffectInnerFinalizeOperation::createOperation());
}

void KivPatternOverlayEffect::updateOperationsParameters() {
    KivEffect::updateOperationsParameters();
    const auto operation = finalizeNode()->operation();
    if (!operation) return;
    const float scale = properties()->floatForKey(kScale);
    const auto& item = madePatternItem();
    const auto pattern = item ? item->storageForScale(scale, false, false, true) : nullptr;
    // Both sides need at least 3 pixels: a tile of 2 by 50 counts as no pattern.
    if (!pattern || pattern->width() < 3 || pattern->height() < 3) {
        // Nothing to draw with: the overlay leaves the layer as it is.
        blendOperationForSingleInput()->setParameter(KivParameterValue(0.0f), QStringLiteral("inputAlpha"));
        blendOperationForDoubleInput()->setParameter(KivParameterValue(0.0f), QStringLiteral("inputAlpha"));
        operation->setAuxStorage(nullptr);
        operation->setParameter(KivParameterValue(0), QStringLiteral("patternWidth"));
        return;
    }
    operation->setAuxStorage(pattern);
    operation->setAuxFiltering(kLinearFiltering);
    operation->setParameter(KivParameterValue(int(pattern->width())), QStringLiteral("patternWidth"));
    operation->setParameter(KivParameterValue(int(pattern->height())), QStringLiteral("patternHeight"));
    // At scale 0.3 a tile made at 0.25 gives a patternScale of 0.3 / 0.25 = 1.2; a tile without a
    // positive mipmap scale counts as made at 1, which also avoids dividing by zero.
    const float mipmapScale = pattern->mipmapScale() > 0 ? pattern->mipmapScale() : 1.0f;
    operation->setParameter(KivParameterValue(scale / mipmapScale), QStringLiteral("patternScale"));
    operation->setParameter(KivParameterValue(pattern->format() == KivPixelFormat::OneComponent8), QStringLiteral("patternMono"));
    operation->setParameter(KivParameterValue(Color::clearColor()), QStringLiteral("inputColor"));
    operation->setParameter(KivParameterValue(2), QStringLiteral("reversed"));
}

// One scale serves both axes, so a resize by 2 and 0.5 uses the smaller factor, 0.5.
void KivPatternOverlayEffect::resizeWithScale(double sx, double sy) { scaleProperty(kScale, std::min(sx, sy)); }
