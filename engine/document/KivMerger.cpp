/*
 * Gives the nodes of the layer tree their common behaviour: creation, properties with undo, tree
 * queries and the wiring of their compositing nodes. The init functions build the properties and
 * effects; later edits arrive in propertyChanged(), which dirties nodes, marks parameters invalid
 * and registers undo. connectNodes() joins what lies below and the effects' output to the merge
 * node, and a second, group chain does the same inside pass-through groups. The inputs found are
 * cached until disconnectNodes(), so a change of the tree needs a disconnect before the next
 * connect. updateParametersIfNecessary() then carries the opacity to the operations.
 */
#include "engine/document/KivMerger.h"

#include "engine/document/KivEffects.h"
#include "engine/document/KivFillEffect.h"
#include "engine/document/KivGroupMerger.h"
#include "engine/document/KivMergerClass.h"
#include "engine/document/KivMergerError.h"
#include "engine/document/KivMergerImage.h"
#include "engine/graph/KivAverageMergeOperation.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivClearOperation.h"
#include "engine/graph/KivDissolveMergeOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivOperationClassRef.h"
#include "engine/graph/KivPassthroughDissolveOperation.h"
#include "engine/graph/KivPassthroughOperation.h"
#include "engine/graph/KivSumAndClipMergeOperation.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivUnitProcessor.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivUnimplementedMethodError.h"
#include "foundation/KivPointList.h"
#include "platform/Color.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace {
// These strings are property keys, and opacity, blending and the two lock keys are also looked up
// in the PSD dictionary, so changing one changes what an import finds.
const QString kOpacity = QStringLiteral("opacity");
const QString kEnabled = QStringLiteral("enabled");
const QString kSelected = QStringLiteral("selected");
const QString kMasking = QStringLiteral("masking");
const QString kEffectsEnabled = QStringLiteral("effectsEnabled");
const QString kLockTransparency = QStringLiteral("lockTransparency");
const QString kLockPosition = QStringLiteral("lockPosition");
const QString kExpanded = QStringLiteral("expanded");
const QString kBlending = QStringLiteral("blending");
const QString kLayerTreeDidChange = QStringLiteral("KivLayerTreeDidChange");

// Values of the masking property, which runs from 1 to 3; the default 1 is neither kind of mask.
constexpr int kMaskingMask = 2;
constexpr int kMaskingClippingMask = 3;

void postLayerTreeDidChange() { NotificationCenter::defaultCenter()->postNotificationName(kLayerTreeDidChange); }

// Halves away from zero.
double nearest(double value) { return std::round(value); }
}  // namespace

// cleanup() sets cleanupping_, so after it has run nothing here is released a second time.
KivMerger::~KivMerger() {
    // A node dropped without cleanup still lets go of its graph resources.
    if (!cleanupping_) {
        if (effects_) effects_->cleanup();
        if (mergeNode_) {
            if (const auto buffer = mergeNode_->mipmapBuffer()) buffer->cleanup();
            mergeNode_->cleanup();
        }
    }
}

// --- Creation
// ------------------------------------------------------------------------

void KivMerger::initNew(const std::shared_ptr<KivMergerImage>& image) {
    // The object must already be owned by a shared_ptr, because shared_from_this() is used below;
    // this cannot be called from a constructor.
    image_ = image;
    // Gives 36 characters of digits, capital letters and hyphens, a form isFileSafeIdentifier()
    // accepts.
    identifier_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    setChangedSinceLastWrite(true);
    thumbnailIsInvalid_ = true;
    if (hasEffects()) effects_ = KivEffects::initWithMerger(shared_from_this());
    commonInit();
}

void KivMerger::commonInit() {
    // Shared by the three init functions. It has to run before any property value is set, as it
    // creates the properties those values go into.
    properties_ = KivProperties::properties();
    properties_->setDelegate(weak_from_this());
    properties_->setImage(image_);
    // The delegate is already set, so without this the properties being added could report to
    // propertyChanged() on a half-built object.
    properties_->disableDelegateAndNotifications();
    buildProperties();
    properties_->enableDelegateAndNotifications();
    // Makes the first updateParametersIfNecessary() push the opacity to the nodes.
    parametersAreInvalid_ = true;
}

void KivMerger::initFromDictionary(const QVariantMap& dictionary, const std::shared_ptr<KivMergerImage>& image) {
    // Restores a written layer. The order matters: commonInit() creates the properties with their
    // defaults, and the stored values are laid over them afterwards.
    image_ = image;
    identifier_ = dictionary.value(QStringLiteral("identifier")).toString();
    // An identifier names the layer's file: one that could reach outside the
    // package's folder is replaced.
    if (!isFileSafeIdentifier(identifier_)) renewIdentifier();
    const QVariant name = dictionary.value(QStringLiteral("name"));
    if (name.isValid()) name_ = name.toString();
    changedSinceLastWrite_ = false;
    thumbnailIsInvalid_ = true;
    commonInit();
    properties_->updateValuesFromDictionary(dictionary.value(QStringLiteral("properties")).toMap(), false, QString(),
                                            true);
    if (hasEffects()) {
        // A layer written without effects keeps a fresh set, so its blend mode
        // reads normal.
        const QVariant effects = dictionary.value(QStringLiteral("effects"));
        effects_ = effects.typeId() == QMetaType::QVariantMap
                       ? KivEffects::initWithDictionary(effects.toMap(), shared_from_this())
                       : KivEffects::initWithMerger(shared_from_this());
    }
}

void KivMerger::initFromPSDDictionary(const QVariantMap& dictionary, int64_t srcFormat,
                                      const std::shared_ptr<KivMergerImage>& image) {
    (void)srcFormat;
    // Builds a new layer, with its own identifier, from an imported description. Keys missing from
    // the dictionary leave the defaults of buildProperties() in place.
    image_ = image;
    identifier_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QVariant name = dictionary.value(QStringLiteral("name"));
    if (name.isValid()) name_ = name.toString();
    setChangedSinceLastWrite(true);
    thumbnailIsInvalid_ = true;
    commonInit();
    if (!hasEffects()) return;
    effects_ = KivEffects::initWithMerger(shared_from_this());
    // The import stores opacity as 0 to 255 and the property as 0 to 1, so 255 becomes 1.0 and 51
    // becomes 0.2.
    if (dictionary.contains(kOpacity))
        properties_->setFloat(static_cast<float>(dictionary.value(kOpacity).toDouble() / 255.0), kOpacity);
    if (dictionary.contains(QStringLiteral("visible")))
        properties_->setBool(dictionary.value(QStringLiteral("visible")).toInt() == 1, kEnabled);
    // lockAll turns on both locks, but a lock is touched only if the dictionary has its key and
    // this kind of layer has the property.
    const bool lockAll = dictionary.value(QStringLiteral("lockAll")).toBool();
    for (const QString& lock : {kLockTransparency, kLockPosition})
        if (dictionary.contains(lock) && properties_->hasPropertyForKey(lock))
            properties_->setBool(dictionary.value(lock).toBool() || lockAll, lock);
    if (dictionary.value(QStringLiteral("clippingMask")).toBool())
        properties_->setInteger(kMaskingClippingMask, kMasking);
    if (dictionary.contains(QStringLiteral("active")))
        properties_->setBool(dictionary.value(QStringLiteral("active")).toBool(), kSelected);
    // The blend mode lives in the fill effect's properties, not in the layer's own.
    if (dictionary.contains(kBlending) && effects_->fillEffect())
        effects_->fillEffect()->properties()->setInteger(dictionary.value(kBlending).toInt(), kBlending);
}

// Subclasses supply an empty object of their own kind here; copyWithImage() depends on it.
KivMerger::MergerPtr KivMerger::instantiate() const { unimplemented("instantiate"); }

// The copy gets an identifier of its own from initNew(), then takes over the property values, the
// name and the effects. Graph nodes are not copied; the copy makes its own when they are first
// asked for.
KivMerger::MergerPtr KivMerger::copyWithImage(const std::shared_ptr<KivMergerImage>& image) const {
    MergerPtr copy = instantiate();
    copy->initNew(image);
    copy->properties_->updateValuesFromProperties(*properties_, true);
    copy->name_ = name_;
    if (effects_) {
        // initNew() has already given the copy a set of effects, which is released before being
        // replaced.
        if (copy->effects_) copy->effects_->cleanup();
        copy->effects_ = effects_->copyEffects();
        // The copied effects are pointed at the new layer, so that they do not work for the
        // original.
        copy->effects_->setMerger(copy);
    }
    return copy;
}

// Releases the effects, the merge node and the node's buffer. The fields are reset as it goes, so
// a second call finds nothing left to do, and the flag tells the destructor to skip its own
// release.
void KivMerger::cleanup() {
    cleanupping_ = true;
    // What the node holds, not what its kind says: cleanup also runs from destructors.
    if (effects_) {
        effects_->cleanup();
        effects_.reset();
    }
    if (mergeNode_) {
        // The buffer is fetched through the node, so it has to be released before the node is.
        if (const auto buffer = mergeNode_->mipmapBuffer()) {
            buffer->cleanup();
            mergeNode_->setMipmapBuffer(nullptr);
        }
        mergeNode_->cleanup();
        mergeNode_.reset();
    }
}

// Null is allowed and leaves the layer without effects. The back link is weak, since the layer
// owns the effects and a strong one would keep both alive.
void KivMerger::setEffects(std::shared_ptr<KivEffects> effects) {
    effects_ = std::move(effects);
    if (effects_) effects_->setMerger(weak_from_this());
}

// --- Identity
// ------------------------------------------------------------------------

void KivMerger::setName(const QString& name) {
    name_ = name;
    // Nodes without effects change their name without a notification.
    if (hasEffects()) postLayerTreeDidChange();
}

// Renames with undo. The registered step calls this method with the old name, and that call
// registers the reverse in turn, which gives redo. An unchanged name returns early, so no empty
// step appears.
void KivMerger::renameTo(const QString& name) {
    if (name_ == name) return;
    const auto document = image();
    // An open effects edit becomes its own step first.
    if (document) document->applyAndFinishEditingLayerEffects();
    const auto undoManager = document ? document->undoManager() : nullptr;
    if (undoManager) {
        prepareToUndo(*undoManager);
        const QString oldName = name_;
        undoManager->registerUndoWithTarget<KivMerger>(shared_from_this(),
                                                       [oldName](KivMerger& merger) { merger.renameTo(oldName); });
        finalizeUndoWithTitle(*undoManager, QStringLiteral("Rename Layer"), document, std::nullopt);
    }
    setName(name);
}

void KivMerger::renewIdentifier() { identifier_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// Accepts 1 to 128 ASCII letters, digits and hyphens. Dots and slashes fail, so a value like
// "../a" is refused at its first character.
bool KivMerger::isFileSafeIdentifier(const QString& identifier) {
    if (identifier.isEmpty() || identifier.size() > 128) return false;
    return std::all_of(identifier.begin(), identifier.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-';
    });
}

// typeid on a polymorphic object gives its runtime class, so subclasses get their own type name
// from this one method. The result can be empty, in which case dictionaryValue() leaves the type
// out.
std::optional<QString> KivMerger::type() const { return KivMergerClass::typeNameOfClass(typeid(*this)); }

// Collects the keys initFromDictionary() reads, plus the type. It is not const for a reason: a
// nameless layer is first given its type name as its name, which can also post the tree
// notification.
QVariantMap KivMerger::dictionaryValue() {
    const std::optional<QString> typeName = type();
    if (!hasName() && typeName) setName(*typeName);
    QVariantMap dictionary;
    if (!identifier_.isNull()) dictionary.insert(QStringLiteral("identifier"), identifier_);
    if (hasName()) dictionary.insert(QStringLiteral("name"), name_);
    if (typeName) dictionary.insert(QStringLiteral("type"), *typeName);
    if (properties_) dictionary.insert(QStringLiteral("properties"), properties_->dictionaryValue());
    if (hasEffects() && effects_) dictionary.insert(QStringLiteral("effects"), effects_->dictionaryValue());
    return dictionary;
}

QString KivMerger::description() const { return name_ + QStringLiteral(" Merger"); }

QString KivMerger::classNameOf(const std::type_info& type) {
    // A top-level class's mangled name is its length followed by the name.
    QString name = QString::fromLatin1(type.name());
    int digits = 0;
    while (digits < name.size() && name.at(digits).isDigit()) ++digits;
    return name.mid(digits);
}

// Throws with the method's name and the runtime class, which is why the callers need no return
// value after it.
void KivMerger::unimplemented(const char* selector) const {
    throw KivUnimplementedMethodError(QStringLiteral("%1: in %2").arg(QString::fromLatin1(selector), className()));
}

// Each concrete class must override this. initNew(), buildProperties() and many queries call it,
// so a class that does not would throw as soon as it is initialised.
bool KivMerger::hasEffects() const { unimplemented("hasEffects"); }

// --- Properties
// ----------------------------------------------------------------------

std::shared_ptr<KivProperty> KivMerger::makeProperty(const QString& title, float minimum, float maximum,
                                                     float defaultValue, float conversionFactor) {
    auto property = KivProperty::property();
    property->setTitle(title);
    property->setMinimumValue(minimum);
    property->setMaximumValueQuiet(maximum);
    property->setConversionFactor(conversionFactor);
    property->setDefaultValue(defaultValue);
    return property;
}

void KivMerger::buildProperties() {
    // Nodes without effects get none of these properties, which is why the accessors below test
    // hasEffects() before reading a key. The lock properties are not added here either; hence the
    // canLock checks.
    if (!hasEffects()) return;
    const auto opacity = makeProperty(QStringLiteral("Opacity"), 0, 1, 1, 100);
    opacity->setIncrementStep(0.05f);
    opacity->setUnitProcessor(KivUnitProcessor::initWithType(KivUnitTypeNoConversion));
    opacity->setDefaultUnit(KivUnitPercent);
    opacity->setDisplayUnit(KivUnitPercent);
    opacity->setToolTipName(QStringLiteral("Opacity"));
    opacity->setDefaultValue(1);
    properties_->addProperty(opacity, kOpacity);

    properties_->addProperty(makeProperty(QStringLiteral("Enabled"), 0, 1, 1), kEnabled);
    properties_->addProperty(makeProperty(QStringLiteral("Selected"), 0, 1, 0), kSelected);

    const auto masking = makeProperty(QStringLiteral("Masking"), 1, 3, 1);
    masking->setDataObj(KivPresetManager::sharedInstance()->layerMaskingsPresetContainer());
    properties_->addProperty(masking, kMasking);

    properties_->addProperty(makeProperty(QStringLiteral("Effects Enabled"), 0, 1, 1), kEffectsEnabled);
}

// Reads the layer's own switch and ignores the groups around it; isReallyVisible() takes those
// into account.
bool KivMerger::isEnabled() const {
    if (!hasEffects()) throw KivMergerError(QStringLiteral("This object cannob be enabled/disabled"), description());
    return properties_->boolForKey(kEnabled);
}

// True when the layer and each group above it are enabled. The root group is not asked, because
// allAscendants() stops short of it.
bool KivMerger::isReallyVisible() const {
    if (!hasEffects()) throw KivMergerError(QStringLiteral("This object cannot be enabled/disabled"), description());
    if (!properties_->boolForKey(kEnabled)) return false;
    for (const auto& group : allAscendants())
        if (!group->isEnabled()) return false;
    return true;
}

// The hasEffects() test comes first because nodes without effects have no such property; they
// simply count as not selected.
bool KivMerger::isSelected() const { return hasEffects() && properties_->boolForKey(kSelected); }
void KivMerger::select() {
    if (hasEffects()) properties_->setBool(true, kSelected);
}
void KivMerger::deselect() {
    if (hasEffects()) properties_->setBool(false, kSelected);
}
bool KivMerger::isMask() const { return hasEffects() && properties_->integerForKey(kMasking) == kMaskingMask; }
bool KivMerger::isClippingMask() const {
    return hasEffects() && properties_->integerForKey(kMasking) == kMaskingClippingMask;
}
bool KivMerger::isMaskOrClippingMask() const {
    if (!hasEffects()) return false;
    const int masking = properties_->integerForKey(kMasking);
    return masking == kMaskingMask || masking == kMaskingClippingMask;
}
bool KivMerger::areEffectsEnabled() const { return hasEffects() && properties_->boolForKey(kEffectsEnabled); }
bool KivMerger::hasAnyEffectEnabled() const { return hasEffects() && effects_ && effects_->isAnyEffectEnabled(); }
// The lock property exists only for some kinds of layer, so its presence is the test; the lock and
// unlock methods do nothing where it is missing.
bool KivMerger::canLockTransparency() const { return properties_ && properties_->hasPropertyForKey(kLockTransparency); }
bool KivMerger::canLockPosition() const { return properties_ && properties_->hasPropertyForKey(kLockPosition); }
bool KivMerger::isTransparencyLocked() const {
    return canLockTransparency() && properties_->boolForKey(kLockTransparency);
}
bool KivMerger::isPositionLocked() const { return canLockPosition() && properties_->boolForKey(kLockPosition); }
// A layer without effects reports 0.
int KivMerger::blending() const { return effects_ ? effects_->blending() : 0; }

// --- Tree navigation
// -----------------------------------------------------------------

bool KivMerger::isConnected() const {
    const auto group = groupMerger();
    return group && group->isMergerConnected(*this);
}

int KivMerger::indexInGroup() const {
    const auto group = groupMerger();
    // A node outside a group reports -1.
    return group ? group->indexOfMerger(*this) : -1;
}

// Lists the enclosing groups from the nearest outwards, without the root. For a layer in B, with B
// in A and A in the root, the list is B, A; topGroupMerger() then gives A and childLevel() gives
// 2.
std::vector<std::shared_ptr<KivGroupMerger>> KivMerger::allAscendants() const {
    std::vector<std::shared_ptr<KivGroupMerger>> list;
    doAllAscendants(list);
    return list;
}

// Recurses through the parents and ends at the root group or at a node without a parent, whichever
// comes first.
void KivMerger::doAllAscendants(std::vector<std::shared_ptr<KivGroupMerger>>& list) const {
    const auto group = groupMerger();
    if (!group || group->isRootLayersType()) return;
    list.push_back(group);
    group->doAllAscendants(list);
}

std::shared_ptr<KivGroupMerger> KivMerger::topGroupMerger() const {
    const auto ascendants = allAscendants();
    return ascendants.empty() ? nullptr : ascendants.back();
}

// A layer directly under the root has level 0.
int KivMerger::childLevel() const { return static_cast<int>(allAscendants().size()); }

void KivMerger::expandAllParentGroups() {
    // The group type and the property are both checked, since not every ascendant need have an
    // expanded state. Setting it leads to propertyChanged(), which posts the tree notification.
    for (const auto& group : allAscendants())
        if (group->isLayersGroupType() && group->properties()->hasPropertyForKey(kExpanded))
            group->properties()->setBool(true, kExpanded);
}

// Counts masks over this layer whether connected or not; hasConnectedMask() below looks at
// connected ones. Masks and clipping masks themselves report none.
bool KivMerger::hasMask() const {
    const auto group = groupMerger();
    return group && !isMaskOrClippingMask() && !group->maskMergersOverMerger(*this).empty();
}

bool KivMerger::hasConnectedMask() const {
    // isConnected() is true only with a group, so groupMerger() can be used below without a null
    // check.
    if (!isConnected() || isMaskOrClippingMask()) return false;
    return !groupMerger()->connectedMaskMergersOverMerger(*this).empty();
}

bool KivMerger::hasConnectedClippingMask() const {
    if (!isConnected() || isMaskOrClippingMask()) return false;
    return !groupMerger()->connectedClippingMaskMergersOverMerger(*this).empty();
}

// --- Property changes
// ----------------------------------------------------------------

QStringList KivMerger::propertiesIgnoredUndoKeys() const { return {kSelected, kExpanded}; }

QStringList KivMerger::propertiesForMultiLayerChange() const {
    // A change of one of these on one layer is applied to the other selected layers too; see
    // propertyChanged().
    return {kOpacity, kMasking, kLockTransparency, kLockPosition, kEffectsEnabled};
}

// Reacts to an edit in three stages: it may hand the change to the document for several layers,
// then refreshes the nodes and the canvas, then registers undo. No key means several values may
// have changed, so the parameters are just marked invalid and no undo is added.
void KivMerger::propertyChanged(const std::optional<QString>& key) {
    if (!key) {
        invalidateParameters();
        return;
    }
    const auto document = image();
    if (*key == kSelected) {
        if (document) document->updateActiveLayer();
    } else if (*key == kExpanded) {
        postLayerTreeDidChange();
    } else {
        const auto undoManager = document ? document->undoManager() : nullptr;
        // Undo and redo replay values already recorded for each layer, so they must not be spread
        // over the current selection again.
        const bool recording = !undoManager || (!undoManager->isUndoing() && !undoManager->isRedoing());
        if (document && recording && !document->multiLayerChangeProperty() &&
            propertiesForMultiLayerChange().contains(*key)) {
            const auto others = document->selectedLayersExcludingLayer(this);
            if (!others.empty()) {
                // The new value is read before the old one is restored. This layer goes back to
                // its old state so that the document can set the value on the whole group of
                // layers as one change.
                const float value = properties_->floatForKey(*key);
                properties_->quietlyRestoreOldValueForKey(*key);
                MergerList layers = others;
                if (isSelected()) layers.push_back(shared_from_this());
                document->multiSetLayerProperty(*key, value, layers);
                // This layer was rolled back, so neither the refresh nor the undo below applies to
                // this call.
                return;
            }
        }
        dirtyMergeNodes();
        if (hasMergeNode() && nodesConnected_)
            if (const auto node = effectsContentNode()) node->dirtyAll();
        if (document)
            if (const auto display = document->displayNode()) display->dirtyAll();
        // These keys can change which nodes are joined to which, so the graph has to be rebuilt.
        // Opacity, for one, needs just the dirtying above and new parameters.
        if (*key == kEnabled || *key == kMasking || *key == kLockTransparency || *key == kLockPosition ||
            *key == kEffectsEnabled) {
            if (document) document->invalidateGraph();
            postLayerTreeDidChange();
        }
        invalidateParameters();
        if (document) document->refreshCanvas();
    }
    // While the document sets a value on several layers, each of them comes through here; leaving
    // now keeps them from adding undo steps of their own.
    if (document && document->multiLayerChangeProperty()) return;
    if (propertiesIgnoredUndoKeys().contains(*key)) return;
    if (usePropertiesUndo()) properties_->addUndoWithKey(*key);
}

// To be called when pixels or geometry have changed: the thumbnail, the written file and
// bounds-based effects are all out of date then.
void KivMerger::changed() {
    thumbnailIsInvalid_ = true;
    setChangedSinceLastWrite(true);
    invalidateBoundsDependantEffects();
}

void KivMerger::invalidateBoundsDependantEffects() {
    if (hasEffects() && effects_) effects_->invalidateBoundsDependantEffects();
    if (!groupMerger()) return;
    // A group's bounds depend on the layers in it, so the effects of the groups above are
    // invalidated as well.
    for (const auto& group : allAscendants())
        if (group->hasEffects() && group->effects()) group->effects()->invalidateBoundsDependantEffects();
}

void KivMerger::lockTransparency() {
    if (canLockTransparency()) properties_->setBool(true, kLockTransparency);
}
void KivMerger::unlockTransparency() {
    if (canLockTransparency()) properties_->setBool(false, kLockTransparency);
}
void KivMerger::lockPosition() {
    if (canLockPosition()) properties_->setBool(true, kLockPosition);
}
void KivMerger::unlockPosition() {
    if (canLockPosition()) properties_->setBool(false, kLockPosition);
}
void KivMerger::enableEffects() { properties_->setBool(true, kEffectsEnabled); }
void KivMerger::disableEffects() { properties_->setBool(false, kEffectsEnabled); }

// Sets a value without propertyChanged() running, hence without undo or dirtying. The result is
// always true.
bool KivMerger::quietSetFloat(const QString& key, float value) {
    // Notifications that are already off belong to some outer caller; going through the pair below
    // would switch them on too early.
    if (!properties_->areNotificationsEnabled()) {
        properties_->setFloat(value, key);
        return true;
    }
    properties_->disableDelegateAndNotifications();
    properties_->setFloat(value, key);
    properties_->enableDelegateAndNotifications();
    return true;
}

void KivMerger::enableEffectsQuiet() { (void)quietSetFloat(kEffectsEnabled, 1); }
void KivMerger::disableEffectsQuiet() { (void)quietSetFloat(kEffectsEnabled, 0); }
void KivMerger::setOpacityQuiet(float opacity) { (void)quietSetFloat(kOpacity, opacity); }

// Does what quietSetFloat() does, but on the fill effect's properties, where the blend mode is
// kept. Without a fill effect nothing happens.
void KivMerger::setBlendingQuiet(int blending) {
    const auto fill = effects_ ? effects_->fillEffect() : nullptr;
    if (!fill) return;
    const auto& fillProperties = fill->properties();
    if (!fillProperties->areNotificationsEnabled()) {
        fillProperties->setInteger(blending, kBlending);
        return;
    }
    fillProperties->disableDelegateAndNotifications();
    fillProperties->setInteger(blending, kBlending);
    fillProperties->enableDelegateAndNotifications();
}

void KivMerger::addEffectsValuesFullUndo() {
    if (!hasEffects() || !effects_) return;
    const auto document = image();
    const auto undoManager = document ? document->undoManager() : nullptr;
    if (!undoManager) return;
    // The values are taken now, so this must be called before they change. No title is set here;
    // that is left to the caller's step.
    const QVariantMap values = effects_->propertiesValuesDictionary();
    undoManager->registerUndoWithTarget<KivMerger>(
        shared_from_this(), [values](KivMerger& merger) { merger.updateEffectsPropertiesWith(values); });
}

void KivMerger::updateEffectsPropertiesWith(const QVariantMap& values) {
    if (!effects_) return;
    // The present values are taken before the update, and the step registered below restores them,
    // so undo and redo alternate between the two sets.
    const QVariantMap present = effects_->propertiesValuesDictionary();
    effects_->updatePropertiesValuesWithDict(values);
    const auto document = image();
    if (const auto undoManager = document ? document->undoManager() : nullptr)
        undoManager->registerUndoWithTarget<KivMerger>(
            shared_from_this(), [present](KivMerger& merger) { merger.updateEffectsPropertiesWith(present); });
}

// --- Geometry
// ------------------------------------------------------------------------

void KivMerger::resizeTo(CGSize size, int interpolation, float resolution) {
    (void)size;
    (void)interpolation;
    (void)resolution;
    // The base has no pixels to resize; it just marks the layer as changed. The three methods that
    // follow work the same way.
    changed();
}

void KivMerger::transform(const KivPerspectiveTransform& transform, int interpolation) {
    (void)transform;
    (void)interpolation;
    changed();
}

void KivMerger::offsetBy(CGPoint offset) {
    (void)offset;
    changed();
}

void KivMerger::cropToRect(CGRect rect) {
    (void)rect;
    changed();
}

CGRect KivMerger::resizedRectForRect(CGRect rect, CGSize newSize) {
    // Scales the origin by new over old size, while the new size is used as given: (10, 20, 100,
    // 50) resized to 200 x 100 becomes (20, 40, 200, 100). An empty side would divide by zero, so
    // its origin becomes 0.
    const double x = rect.size.width != 0 ? nearest(rect.origin.x * newSize.width / rect.size.width) : 0;
    const double y = rect.size.height != 0 ? nearest(rect.origin.y * newSize.height / rect.size.height) : 0;
    return CGRectMake(x, y, newSize.width, newSize.height);
}

CGRect KivMerger::transformedRect(CGRect rect, const KivPerspectiveTransform& transform) {
    // The corners are transformed and boxed again, since a rotated or skewed rect is no longer
    // upright. Origin and size are rounded separately.
    const CGRect bounds = KivPointsBoundingRect(KivPointsApplyPerspectiveTransform(KivPointsFromRect(rect), transform));
    return CGRectMake(nearest(bounds.origin.x), nearest(bounds.origin.y), nearest(bounds.size.width),
                      nearest(bounds.size.height));
}

namespace {
// The shift that moves a window [wMin, wMax) to cover r [rMin, rMax) where it
// sticks out on one side.
double windowShift(double rMin, double rMax, double wMin, double wMax) {
    // Stays 0 when r lies inside the window or sticks out on both sides, as no shift in one
    // direction would help then.
    double s = 0;
    if (rMin < wMin && rMax < wMax) {
        // For a window 0 to 100 and r from -30 to 50, s starts at -50, which would reach 20 too
        // far left. Half of that is given back, so s is -40 and the window -40 to 60 leaves 10 on
        // either side of r.
        s = rMax - wMax;
        if (wMin + s < rMin) s += (rMin - wMin - s) / 2;
    } else if (rMin > wMin && rMax > wMax) {
        // The mirror case: r from 50 to 130 gives s = 50, then 40, and the window 40 to 140.
        s = rMin - wMin;
        if (wMax + s > rMax) s -= (wMax + s - rMax) / 2;
    }
    return s;
}
}  // namespace

// Limits a rect to a window at least as large as the document and the largest image side. The
// window starts centred on the document and slides towards the rect before the two are
// intersected.
CGRect KivMerger::clampedRectForRect(CGRect rect) const {
    const auto document = image();
    const CGSize size = document ? document->size() : CGSizeMake(0, 0);
    const double maxSide = static_cast<double>(KivStorageManager::sharedInstance().maxImageSize());
    const double windowWidth = std::trunc(std::max(size.width, maxSide));
    const double windowHeight = std::trunc(std::max(size.height, maxSide));
    // Half of the excess on each side: a 1000 wide document and a largest side of 4000 give ox =
    // 1500, so the window runs from -1500 to 2500.
    const double ox = nearest((windowWidth - size.width) / 2);
    const double oy = nearest((windowHeight - size.height) / 2);
    // A negative width or height is turned round first, so that the minimum and maximum edges are
    // in order.
    const CGRect r = CGRectStandardize(rect);
    const double sx = windowShift(CGRectGetMinX(r), CGRectGetMaxX(r), -ox, -ox + windowWidth);
    const double sy = windowShift(CGRectGetMinY(r), CGRectGetMaxY(r), -oy, -oy + windowHeight);
    const CGRect window = CGRectMake(-ox + nearest(sx), -oy + nearest(sy), windowWidth, windowHeight);
    return CGRectIntersection(rect, window);
}

std::shared_ptr<KivMipmapBuffer> KivMerger::createContentMipmapBufferWithRect(CGRect rect, CGPoint offset,
                                                                              int64_t format) const {
    // The buffer is returned to the caller and not attached to this layer.
    auto buffer = KivMipmapBuffer::createMipmapBuffer();
    buffer->setRectInDocumentSpace(rect);
    buffer->setOffsetToDocumentTopLeftCornerInDocumentSpace(offset);
    buffer->setFormat(format);
    // Tiles created later on demand start out transparent.
    buffer->setColorForCreatedStorages(Color::clearColor());
    buffer->prepareMipmapsFromLevel(1, 1);
    buffer->setName(QStringLiteral("%1 Content Mipmap Buffer").arg(name_));
    return buffer;
}

// --- Writing, thumbnails
// ---------------------------------------------------------------

bool KivMerger::writeToURL(const QUrl& url) { return writeToURL(url, nullptr, nullptr); }
bool KivMerger::writeToURL(const QUrl& url, Error* error) { return writeToURL(url, nullptr, error); }

// The base has no content to write and reports success; the two shorter forms end up here as well.
bool KivMerger::writeToURL(const QUrl& url, const QUrl* originalContentsURL, Error* error) {
    (void)url;
    (void)originalContentsURL;
    (void)error;
    return true;
}

QImage KivMerger::thumbnailWithSize(CGSize size, double scale, const Color& bgColor) {
    (void)size;
    (void)scale;
    (void)bgColor;
    return {};
}

QString KivMerger::blitReason() const {
    // The lock covers the copying of the string, so a reason being set at the same moment cannot
    // be read half changed.
    std::lock_guard<std::mutex> lock(blitReasonMutex_);
    return blitReason_;
}

void KivMerger::setBlitReason(const QString& reason) {
    std::lock_guard<std::mutex> lock(blitReasonMutex_);
    blitReason_ = reason;
}

// --- Compositing wiring
// --------------------------------------------------------------

bool KivMerger::needsMergeNode() const {
    // Under the root or in a group that is not pass-through, a merge node is needed throughout. In
    // a pass-through group the topmost connected layer that is not a mask goes without, and
    // mergeNode() then returns null for it.
    const auto group = groupMerger();
    if (!group || group->isRootLayersType()) return true;
    if (!group->isPassThrough()) return true;
    return group->topMostConnectedNotMaskingMerger().get() != this;
}

// The second chain exists for layers directly in a pass-through group; masks and clipping masks
// have no part in this test.
bool KivMerger::needsGroupMergeNode() const {
    const auto group = groupMerger();
    return group && !group->isRootLayersType() && group->isPassThrough() && !isMaskOrClippingMask();
}

// Also true for the one layer that needsMergeNode() leaves out, if its group shows its children in
// place.
bool KivMerger::effectsMustPrepareOutputNode() const {
    if (needsMergeNode()) return true;
    const auto group = groupMerger();
    return group && group->showsChildrenInPlace() && group->topMostConnectedNotMaskingMerger().get() == this;
}

bool KivMerger::groupChainIsShown() const {
    const auto group = groupMerger();
    return group && group->isPassThrough() && !group->isRootLayersType() && !group->showsChildrenInPlace();
}

void KivMerger::dirtyMergeNodes() {
    if (!hasMergeNode()) return;
    // Each chain is checked first, because the accessors create a node when there is none yet.
    if (needsMergeNode())
        if (const auto node = mergeNode()) node->dirtyAll();
    if (needsGroupMergeNode())
        if (const auto node = groupMergeNode()) node->dirtyAll();
}

// Creates the node in the field passed by reference, mergeNode_ or groupMergeNode_, on first use
// and keeps its operation in step with the inputs found.
KivMerger::NodePtr KivMerger::mergeNodeWithOperation(NodePtr& node, const QString& suffix, bool group) {
    if (!hasMergeNode()) throw KivMergerError(QStringLiteral("This merger does not have mergeNode: "), description());
    if (!node) {
        node = KivNode3::createNode();
        node->setName(QStringLiteral("%1 %2").arg(name_, suffix));
    }
    // Choosing the class asks for the inputs, which in turn asks the layer below for its own merge
    // node, so one call can set up nodes down the stack.
    const KivOperationClassRef operationClass = group ? groupMergeNodeOperation() : mergeNodeOperation();
    if (!operationClass.isClassOf(node->operation())) {
        node->setOperation(operationClass.createOperation());
        // A new operation has not been given the opacity yet, so the parameters must be sent
        // again.
        invalidateParameters();
    }
    return node;
}

// Picks the operation by the inputs present: two are merged, a single one is passed through and
// none gives a clear. With both inputs, a clipping mask that is not an adjustment is clipped even
// when its blend mode is dissolve, because that test comes first.
KivOperationClassRef KivMerger::mergeNodeOperation() {
    const bool hasInput1 = mergeInputNode1() != nullptr;
    const bool hasInput2 = mergeInputNode2() != nullptr;
    const bool dissolve = blending() == KivBlendingDissolve;
    if (hasInput1 && hasInput2) {
        if (isClippingMask() && !isAdjustmentType()) return KivOperationClassRef::of<KivSumAndClipMergeOperation>();
        if (hasEffects() && dissolve) return KivOperationClassRef::of<KivDissolveMergeOperation>();
        return KivOperationClassRef::of<KivAverageMergeOperation>();
    }
    if (hasInput1 || hasInput2)
        return dissolve ? KivOperationClassRef::of<KivPassthroughDissolveOperation>()
                        : KivOperationClassRef::of<KivPassthroughOperation>();
    return KivOperationClassRef::of<KivClearOperation>();
}

// Follows mergeNodeOperation(), but two inputs lead to the average merge whatever the blend mode
// or masking.
KivOperationClassRef KivMerger::groupMergeNodeOperation() {
    const bool hasInput1 = groupMergeInputNode1() != nullptr;
    const bool hasInput2 = groupMergeInputNode2() != nullptr;
    if (hasInput1 && hasInput2) return KivOperationClassRef::of<KivAverageMergeOperation>();
    if (hasInput1 || hasInput2)
        return blending() == KivBlendingDissolve ? KivOperationClassRef::of<KivPassthroughDissolveOperation>()
                                                 : KivOperationClassRef::of<KivPassthroughOperation>();
    return KivOperationClassRef::of<KivClearOperation>();
}

// Throws for kinds that have no merge node at all and returns null for a layer that just does not
// need one at its present place, so callers must test the result.
KivMerger::NodePtr KivMerger::mergeNode() {
    if (!hasMergeNode()) throw KivMergerError(QStringLiteral("This merger does not have mergeNode: "), description());
    if (!needsMergeNode()) return nullptr;
    return mergeNodeWithOperation(mergeNode_, QStringLiteral("Merge"), false);
}

// Unlike mergeNode(), this does not ask whether the node is needed; it creates one on the first
// call.
KivMerger::NodePtr KivMerger::groupMergeNode() {
    return mergeNodeWithOperation(groupMergeNode_, QStringLiteral("Group Merge"), true);
}

KivMerger::NodePtr KivMerger::clippingMaskInputNode(const KivGroupMerger& group, bool groupChain) {
    // Clipping masks over one base chain upwards from the base layer's content.
    const auto below = group.connectedClippingMaskMergersBelowMerger(*this);
    // With base L and clipping masks C1 and C2 above it, C2 takes C1's merge node and C1 takes L's
    // bare content, without L's effects.
    if (!below.empty()) return groupChain ? below.front()->groupMergeNode() : below.front()->mergeNode();
    const auto base = group.connectedNotMaskingMergerBelowMerger(*this);
    return base ? base->realContentNode() : nullptr;
}

KivMerger::NodePtr KivMerger::mergeInputNode1() {
    // A separate flag is needed because null is a valid cached answer: the lowest layer has no
    // input below it.
    if (mergeInput1Cached_) return cachedMergeInputNode1_;
    const auto group = groupMerger();
    if (!group || !isConnected()) {
        // The flag stays unset here, so a layer that gets connected later is looked up afresh.
        cachedMergeInputNode1_.reset();
        return nullptr;
    }
    NodePtr input;
    // Masks are chained among themselves, so the lowest one has no first input and its operation
    // passes the second through.
    if (isMask()) {
        const auto below = group->connectedMaskMergersBelowMerger(*this);
        if (!below.empty()) input = below.front()->mergeNode();
    } else if (isClippingMask()) {
        input = clippingMaskInputNode(*group, false);
    } else if (const auto below = group->connectedNotMaskingMergerBelowMergerInAllGroups(*this)) {
        input = below->mergeNode();
    }
    cachedMergeInputNode1_ = input;
    mergeInput1Cached_ = true;
    return input;
}

// The group chain's version of mergeInputNode1(). It looks for the layer below in this group
// alone, where the main chain searches across groups, and it has no case for plain masks.
KivMerger::NodePtr KivMerger::groupMergeInputNode1() {
    if (groupMergeInput1Cached_) return cachedGroupMergeInputNode1_;
    const auto group = groupMerger();
    if (!group || !isConnected()) {
        cachedGroupMergeInputNode1_.reset();
        return nullptr;
    }
    NodePtr input;
    if (isClippingMask()) {
        input = clippingMaskInputNode(*group, true);
    } else if (const auto below = group->connectedNotMaskingMergerBelowMerger(*this)) {
        input = below->groupMergeNode();
    }
    cachedGroupMergeInputNode1_ = input;
    groupMergeInput1Cached_ = true;
    return input;
}

// The second input is this layer's own picture after its effects; the first is what lies below it.
KivMerger::NodePtr KivMerger::mergeInputNode2() {
    if (!hasEffects()) unimplemented("mergeInputNode2");
    return effects_ ? effects_->outputNode() : nullptr;
}

KivMerger::NodePtr KivMerger::groupMergeInputNode2() {
    if (!hasEffects()) unimplemented("groupMergeInputNode2");
    return effects_ ? effects_->groupOutputNode() : nullptr;
}

// Subclasses must supply the node that yields the layer's content before effects.
KivMerger::NodePtr KivMerger::realContentNode() { unimplemented("realContentNode"); }

// With clipping masks connected, the merge node on top of their chain stands in for the content,
// so the effects work on the clipped result and not on the layer alone.
KivMerger::NodePtr KivMerger::effectsContentNode() {
    if (hasConnectedClippingMask())
        if (const auto top = groupMerger()->lastConnectedClippingMergerOverMerger(*this)) return top->mergeNode();
    return realContentNode();
}

// Null means that no mask applies to the effects.
KivMerger::NodePtr KivMerger::effectsMaskNode() { return hasConnectedMask() ? lastConnectedMaskMergeNode() : nullptr; }

KivMerger::NodePtr KivMerger::lastConnectedMaskMergeNode() {
    const auto group = groupMerger();
    if (!group) return nullptr;
    const auto masks = group->connectedMaskMergersOverMerger(*this);
    // The masks feed one into the next, so the last one's node carries the result of the whole
    // chain.
    return masks.empty() ? nullptr : masks.back()->mergeNode();
}

void KivMerger::connectNodes() {
    // The flag is set before anything else, so a call that comes back here while the masks or
    // effects are being connected returns at once.
    if (nodesConnected_) return;
    nodesConnected_ = true;
    if (!hasMergeNode()) return;
    if (hasConnectedMask())
        for (const auto& mask : groupMerger()->connectedMaskMergersOverMerger(*this)) mask->connectNodes();
    if (hasEffects() && effects_) effects_->connectNodes();
    // A layer in a pass-through group can pass both this test and the next one, and is then joined
    // to two chains.
    if (needsMergeNode()) {
        const NodePtr node = mergeNode();
        if (const auto input1 = mergeInputNode1()) input1->connectToParentNode(node);
        if (const auto input2 = mergeInputNode2()) input2->connectToParentNode(node);
    }
    if (needsGroupMergeNode()) {
        const NodePtr node = groupMergeNode();
        if (const auto input1 = groupMergeInputNode1()) input1->connectToParentNode(node);
        if (const auto input2 = groupMergeInputNode2()) input2->connectToParentNode(node);
    }
}

// Undoes connectNodes() and drops the cached inputs, so the next connection sees the tree as it
// then is. The flags are cleared even for kinds without a merge node.
void KivMerger::disconnectNodes() {
    cachedMergeInputNode1_.reset();
    cachedGroupMergeInputNode1_.reset();
    mergeInput1Cached_ = false;
    groupMergeInput1Cached_ = false;
    nodesConnected_ = false;
    if (!hasMergeNode()) return;
    if (hasEffects() && effects_) effects_->disconnectNodes();
    if (needsMergeNode()) {
        if (const auto input1 = mergeInputNode1()) input1->disconnect();
        if (const auto input2 = mergeInputNode2()) input2->disconnect();
        // The field is used and not mergeNode(), which would create a node just to disconnect it
        // or swap its operation.
        if (mergeNode_) mergeNode_->disconnect();
    }
    if (needsGroupMergeNode()) {
        if (const auto input1 = groupMergeInputNode1()) input1->disconnect();
        if (const auto input2 = groupMergeInputNode2()) input2->disconnect();
        if (groupMergeNode_) groupMergeNode_->disconnect();
    }
    if (hasConnectedMask())
        if (const auto node = lastConnectedMaskMergeNode()) node->disconnect();
    // The lookups above are for this disconnection only.
    cachedMergeInputNode1_.reset();
    // The lookups made while disconnecting filled the caches again; kept, they would hand nodes of
    // the old arrangement to the next connectNodes().
    cachedGroupMergeInputNode1_.reset();
    mergeInput1Cached_ = false;
    groupMergeInput1Cached_ = false;
}

// Without an opacity property the layer counts as fully opaque.
float KivMerger::mergeNodeOpacity() const {
    return properties_ && properties_->hasPropertyForKey(kOpacity) ? properties_->floatForKey(kOpacity) : 1.0f;
}

// Sends the opacity to the operations of both chains and dirties their nodes, so that they are
// rendered with it.
void KivMerger::updateOperationsParameters() {
    if (!hasMergeNode()) return;
    const float opacity = mergeNodeOpacity();
    if (needsMergeNode())
        if (const auto node = mergeNode()) {
            node->dirtyAll();
            node->operation()->setParameter(KivParameterValue(opacity), QStringLiteral("inputAlpha"));
        }
    if (needsGroupMergeNode()) {
        const auto node = groupMergeNode();
        node->dirtyAll();
        node->operation()->setParameter(KivParameterValue(opacity), QStringLiteral("inputAlpha"));
    }
}

void KivMerger::updateParametersIfNecessary() {
    if (parametersAreInvalid_) {
        updateOperationsParameters();
        // Cleared after the update, because fetching a node there can swap its operation and mark
        // the parameters invalid again; the new operation has received its opacity by then.
        parametersAreInvalid_ = false;
    }
    // Asked on each call, even if the layer's own parameters were valid, because the effects have
    // their own method for deciding what is out of date.
    if (hasEffects() && effects_) effects_->updateParametersIfNecessary();
}
