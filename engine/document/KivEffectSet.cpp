/*
 * Holds a layer's effects and wires the enabled ones into a node graph. An effect is kept as a
 * live object in effects_ or as a raw dictionary in storedEffects_, while the fill belongs to
 * composite_, which also does the compositing when no other live effect is on. connectNodes builds
 * an inner and an outer chain, masks them by the layer's shape and joins them, with a second pair
 * when the layer needs a group result. updateParametersIfNecessary then writes values into the
 * wired nodes. chainConnected_ tells whose output counts, and disconnectNodes must clear it before
 * the chain can be rebuilt.
 */
#include "engine/document/KivEffectSet.h"

#include "engine/document/KivBasicEffects.h"
#include "engine/document/KivBevelEmbossEffect.h"
#include "engine/document/KivColorOverlayEffect.h"
#include "engine/document/KivDropShadowEffect.h"
#include "engine/document/KivEffect.h"
#include "engine/document/KivGroupMerger.h"
#include "engine/document/KivFillEffect.h"
#include "engine/document/KivGradientOverlayEffect.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivInnerGlowEffect.h"
#include "engine/document/KivInnerShadowEffect.h"
#include "engine/document/KivMerger.h"
#include "engine/document/KivOuterGlowEffect.h"
#include "engine/document/KivPatternOverlayEffect.h"
#include "engine/document/KivStrokeEffect.h"
#include "engine/graph/KivEffectFinalBlendOperation.h"
#include "engine/graph/KivFullBlendMergeOperation.h"
#include "engine/graph/KivFullBlendSingleInputOperation.h"
#include "engine/graph/KivLayerFinalMaskOperation.h"
#include "engine/graph/KivMaskInvertedOperation.h"
#include "engine/graph/KivMaskOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivOperation2.h"
#include "engine/graph/KivOperationClassRef.h"
#include "engine/properties/KivClassRegistry.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "foundation/KivPerspectiveTransform.h"
#include "platform/UndoManager.h"

#include <algorithm>

namespace {
const QString kFill = QStringLiteral("fill");
const QString kUsed = QStringLiteral("used");
const QString kProperties = QStringLiteral("properties");
const QString kEnabled = QStringLiteral("enabled");
const QString kOpacity = QStringLiteral("opacity");

// Brackets work that must leave no undo step of its own.
class UndoRegistrationOff {
public:
    // A layer without an image, or an image without an undo manager, leaves undoManager_ null, and
    // both ends of the bracket then do nothing.
    explicit UndoRegistrationOff(const std::shared_ptr<KivMerger>& layer) {
        const auto image = layer ? layer->image() : nullptr;
        undoManager_ = image ? image->undoManager() : nullptr;
        if (undoManager_) undoManager_->disableUndoRegistration();
    }
    ~UndoRegistrationOff() {
        if (undoManager_) undoManager_->enableUndoRegistration();
    }
    // A copy would enable registration a second time for a single disable.
    UndoRegistrationOff(const UndoRegistrationOff&) = delete;
    UndoRegistrationOff& operator=(const UndoRegistrationOff&) = delete;

private:
    // Held strongly, so the destructor enables the same manager that was disabled, even if the
    // layer has changed its image meanwhile.
    std::shared_ptr<UndoManager> undoManager_;
};

// The effects composited inside the layer's shape and outside it, in order;
// the bevel joins one or the other by its position.
const QString kBevel = QStringLiteral("bevelEmboss");
const QString kStroke = QStringLiteral("stroke");
// The order is the stacking order: connectNodes hands each effect the output of the one before it
// as background, so innerGlow ends up on top of colorOverlay.
const QStringList kInnerKeys{QStringLiteral("colorOverlay"), QStringLiteral("gradientOverlay"),
                             QStringLiteral("patternOverlay"), kBevel, QStringLiteral("innerShadow"),
                             QStringLiteral("innerGlow")};
const QStringList kOuterKeys{QStringLiteral("dropShadow"), QStringLiteral("outerGlow"), kBevel};
constexpr int kBevelOutside = 1;
constexpr int kBevelInside = 2;

// A missing child is skipped, so an absent background simply leaves the parent with one input
// fewer. Inputs count in the order of the calls, so callers connect what lies below before what
// goes on top.
void connect(const std::shared_ptr<KivNode3>& child, const std::shared_ptr<KivNode3>& parent) {
    if (child) child->connectToParentNode(parent);
}

// Missing maps or values convert to 0 and count as off. This reads the entry's own switch; callers
// add the layer's switch themselves.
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

// The order matters to removeUselessMergeNodes, which walks the list backwards; the other users
// look keys up or go through them one by one.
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

// One table for the whole process, changed by registering and unregistering. The fill has no entry
// because it comes with the composite.
std::map<QString, const KivPresetItemClass*>& KivEffectSet::effectClasses() {
    static std::map<QString, const KivPresetItemClass*> classes{
        {QStringLiteral("dropShadow"), &KivDropShadowEffect::itemClass()},
        {QStringLiteral("outerGlow"), &KivOuterGlowEffect::itemClass()},
        {QStringLiteral("innerShadow"), &KivInnerShadowEffect::itemClass()},
        {QStringLiteral("innerGlow"), &KivInnerGlowEffect::itemClass()},
        {QStringLiteral("colorOverlay"), &KivColorOverlayEffect::itemClass()},
        {QStringLiteral("gradientOverlay"), &KivGradientOverlayEffect::itemClass()},
        {QStringLiteral("patternOverlay"), &KivPatternOverlayEffect::itemClass()},
        {kStroke, &KivStrokeEffect::itemClass()},
        {kBevel, &KivBevelEmbossEffect::itemClass()}};
    return classes;
}

// Stores the address of the class object, which must therefore outlive its entry. The fill and
// keys outside effectKeys are ignored. An existing entry is replaced, but effects already made
// from the former class stay in their sets.
void KivEffectSet::registerEffectClass(const QString& key, const KivPresetItemClass& itemClass) {
    if (key != kFill && effectKeys().contains(key)) effectClasses()[key] = &itemClass;
}

// Sets keep the live effects they have. From now on readDictionary leaves entries of this key raw,
// and effectForKey gives null where no live effect exists.
void KivEffectSet::unregisterEffectClass(const QString& key) { effectClasses().erase(key); }

// Asking for an effect can change the set: a missing one is made from its registered class,
// attached and returned again by later calls. A key without a class gives null.
std::shared_ptr<KivEffect> KivEffectSet::effectForKey(const QString& key) {
    if (key == kFill) return fillEffect();
    if (const auto it = effects_.find(key); it != effects_.end()) return it->second;
    const auto kind = effectClasses().find(key);
    if (kind == effectClasses().end()) return nullptr;
    // A registered class whose items are not effects fails the cast, and then nothing is attached.
    auto effect = std::dynamic_pointer_cast<KivEffect>(kind->second->instantiate());
    if (effect) attachEffect(key, effect);
    return effect;
}

// Replaces any live effect of the key. The set must already be owned by a shared pointer, because
// shared_from_this is used to link the effect back to it.
void KivEffectSet::attachEffect(const QString& key, std::shared_ptr<KivEffect> effect) {
    effect->setEffects(std::static_pointer_cast<KivEffectSet>(shared_from_this()));
    effects_[key] = std::move(effect);
    // Drops the raw entry, which dictionaryValue could otherwise still write after the live effect
    // has been switched off.
    storedEffects_.remove(key);
}

std::shared_ptr<KivEffectSet> KivEffectSet::initWithMerger(const std::shared_ptr<KivMerger>& merger) {
    // The library finds its item class by name once the first set exists.
    static const bool registered = (registerClass(), true);
    (void)registered;
    auto set = make<KivEffectSet>();
    set->setNameQuiet(QString());
    // Must come before attachFill, which passes merger() on to the new composite.
    set->merger_ = merger;
    set->attachFill(KivFillEffect::fillEffect());
    return set;
}

// The layer is linked before the dictionary is read, so effects attached during the reading join a
// set that already knows its layer.
std::shared_ptr<KivEffectSet> KivEffectSet::initWithDictionary(const QVariantMap& dictionary,
                                                               const std::shared_ptr<KivMerger>& merger) {
    auto set = initWithMerger(merger);
    set->readDictionary(dictionary);
    return set;
}

KivEffectSet::~KivEffectSet() {
    if (composite_) composite_->cleanup();
}

// Swaps the composite together with its fill, so a fill obtained earlier from fillEffect() no
// longer belongs to this set. The new fill is linked last, once the composite that owns it exists.
void KivEffectSet::attachFill(std::shared_ptr<KivFillEffect> fill) {
    if (composite_) composite_->cleanup();
    composite_ = KivBasicEffects::initWithFill(std::move(fill), merger());
    composite_->fillEffect()->setEffects(std::static_pointer_cast<KivEffectSet>(shared_from_this()));
}

// Effects whose keys are absent from the dictionary stay as they are; this does not clear the set
// first. The "name" that dictionaryValue writes is not read back here.
void KivEffectSet::readDictionary(const QVariantMap& dictionary) {
    (void)properties()->updateValuesFromDictionary(dictionary.value(kProperties).toMap(), false, QString(), true);
    setNameQuiet(QString());
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
        // Skips "properties" and "name", unknown keys and entries that are not maps. Since unknown
        // keys are not kept, they are gone when the set is written again.
        if (!effectKeys().contains(it.key()) || it.value().typeId() != QMetaType::QVariantMap) continue;
        if (it.key() == kFill) {
            const QVariantMap entry = it.value().toMap();
            // The fill is updated in place because the composite is built around it, whereas the
            // other effects are replaced by new objects.
            fillEffect()->updateFromDictionary(entry);
            fillEffect()->setWasEnabled(entry.value(kUsed).toBool());
        } else if (const auto kind = effectClasses().find(it.key()); kind != effectClasses().end()) {
            if (auto effect = std::dynamic_pointer_cast<KivEffect>(kind->second->instantiateWithDictionary(it.value().toMap())))
                attachEffect(it.key(), std::move(effect));
        } else {
            // With no class for the key the entry is kept raw, so dictionaryValue can write it
            // back as it came.
            storedEffects_.insert(it.key(), it.value());
        }
    }
}

std::shared_ptr<KivEffects> KivEffectSet::copyEffects() const {
    return std::dynamic_pointer_cast<KivEffectSet>(copy());
}

// The effects and the fill are copied one by one, so editing the copy leaves this set alone. The
// layer is not copied: setMerger must be called before the copy can answer anything that depends
// on a layer.
std::shared_ptr<Copying> KivEffectSet::copy() const {
    auto copied = make<KivEffectSet>();
    copied->setNameQuiet(name());
    copied->setEnabled(enabled());
    copied->properties()->updateValuesFromProperties(*properties(), true);
    copied->attachFill(std::static_pointer_cast<KivFillEffect>(fillEffect()->copyItem()));
    copied->storedEffects_ = storedEffects_;
    for (const auto& [key, effect] : effects_)
        copied->attachEffect(key, std::static_pointer_cast<KivEffect>(effect->copyItem()));
    return copied;
}

// merger_ is set first because the effects reach their layer through the set when they are linked
// again below. The set's own nodes are not rewired here.
void KivEffectSet::setMerger(const std::weak_ptr<KivMerger>& merger) {
    merger_ = merger;
    composite_->setMerger(merger);
    const auto layer = merger_.lock();
    const auto image = layer ? layer->image() : nullptr;
    // Without a layer or an image this clears the link, so the properties do not go on pointing at
    // the former image.
    properties()->setImage(image ? std::weak_ptr<KivPropertiesImage>(image) : std::weak_ptr<KivPropertiesImage>());
    fillEffect()->setEffects(std::static_pointer_cast<KivEffectSet>(shared_from_this()));
    for (const auto& [key, effect] : effects_) effect->setEffects(std::static_pointer_cast<KivEffectSet>(shared_from_this()));
}

// Takes the wiring and the image links away but keeps the effects and their values, so setMerger
// can attach the set again. cleanup, by contrast, gives up the live effects.
void KivEffectSet::detachFromMerger() {
    disconnectNodes();
    merger_.reset();
    composite_->setMerger({});
    properties()->setImage({});
    fillEffect()->properties()->setImage({});
    for (const auto& [key, effect] : effects_) effect->properties()->setImage({});
}

QVariantMap KivEffectSet::dictionaryValue() const {
    QVariantMap dictionary{{kProperties, properties()->dictionaryValue()}, {QStringLiteral("name"), name()}};
    // The fill is always on, so always written; the other effects when on or
    // ever used.
    dictionary.insert(kFill, fillEffect()->dictionaryValue());
    const auto layer = merger();
    // A raw entry knows just its own switch, so the layer's switch is combined with it here; a
    // live effect checks both in isEffectEnabled.
    const bool effectsOn = layer && layer->areEffectsEnabled();
    for (auto it = storedEffects_.begin(); it != storedEffects_.end(); ++it) {
        const QVariantMap entry = it.value().toMap();
        // An entry with "enabled" 1 that was never used is left out while the layer's effects are
        // off, but one marked as used is written in either case.
        if (entry.value(kUsed).toBool() || (effectsOn && storedEntryEnabled(entry))) dictionary.insert(it.key(), entry);
    }
    for (const auto& [key, effect] : effects_)
        if (effect->isEffectEnabled() || effect->wasEnabled()) dictionary.insert(key, effect->dictionaryValue());
    return dictionary;
}

// Links are cut before the effects and nodes are dropped. composite_ itself is kept, so
// fillEffect() still has an object to return afterwards.
void KivEffectSet::cleanup() {
    disconnectNodes();
    merger_.reset();
    if (composite_) {
        composite_->fillEffect()->cleanup();
        composite_->cleanup();
    }
    for (const auto& [key, effect] : effects_) effect->cleanup();
    effects_.clear();
    for (const auto& [name, node] : setNodes_) node->cleanup();
    setNodes_.clear();
    properties()->setImage({});
    KivPresetItem::cleanup();
}

// There is no null check: attachFill must have run before this or any method that relies on the
// fill.
std::shared_ptr<KivFillEffect> KivEffectSet::fillEffect() const { return composite_->fillEffect(); }

// A fill opacity other than exactly 1 counts as an effect, so 0.5 gives true with everything else
// off. Raw entries count as well, although connectNodes has no object to wire for them; a true
// answer therefore does not mean that the full chain is built.
bool KivEffectSet::isAnyEffectEnabled() const {
    if (fillEffect()->properties()->floatForKey(kOpacity) != 1.0f || isAnyOtherEffectEnabled()) return true;
    const auto layer = merger();
    if (!layer || !layer->areEffectsEnabled()) return false;
    for (const auto& entry : storedEffects_)
        if (storedEntryEnabled(entry.toMap())) return true;
    return false;
}

void KivEffectSet::invalidateBoundsDependantEffects() {
    // The gradient overlay is laid out on the layer's bounds.
    const auto it = effects_.find(QStringLiteral("gradientOverlay"));
    if (it == effects_.end() || !it->second->isEffectEnabled()) return;
    // Marking the parameters writes nothing yet; updateParametersIfNecessary does that later. The
    // display node is dirtied and the canvas refreshed so that this is actually drawn.
    it->second->invalidateParameters();
    if (const auto layer = merger(); layer && layer->image()) {
        if (const auto display = layer->image()->displayNode()) display->dirtyAll();
        layer->image()->refreshCanvas();
    }
}

bool KivEffectSet::isEffectUsed(const QString& key) const {
    if (key == kFill) return fillEffect()->wasEnabled();
    return storedEffect(key).value(kUsed).toBool();
}

// Looks at live effects alone, because connectNodes uses the answer to choose between the full
// chain and the composite.
bool KivEffectSet::isAnyOtherEffectEnabled() const {
    for (const auto& [key, effect] : effects_)
        if (effect->isEffectEnabled()) return true;
    return false;
}

// Returns the effects in the order of the keys given, which the chains depend on, not in the order
// of effects_. A bevelPosition of 0 lets a bevel through whatever its position. The fill is not in
// effects_, so callers passing effectKeys() treat it separately.
std::vector<std::shared_ptr<KivEffect>> KivEffectSet::enabledEffects(const QStringList& keys, int bevelPosition) const {
    std::vector<std::shared_ptr<KivEffect>> enabled;
    for (const QString& key : keys) {
        const auto it = effects_.find(key);
        if (it == effects_.end() || !it->second->isEffectEnabled()) continue;
        // The bevel is drawn outside at position 1, inside at 2, nowhere else.
        if (key == kBevel && bevelPosition && it->second->properties()->integerForKey(QStringLiteral("position")) != bevelPosition)
            continue;
        enabled.push_back(it->second);
    }
    return enabled;
}

// The name is the node's identity: the same name gives the same node again, also after
// disconnectNodes. Two nodes used in one graph therefore need different names.
const std::shared_ptr<KivNode3>& KivEffectSet::setNode(const QString& name) {
    auto& node = setNodes_[name];
    if (!node) {
        node = KivNode3::createNode();
        node->setName(name);
    }
    return node;
}

// Wires one effect from the content through its optional content and finalize nodes to the blend
// over the background. The result is then read from blendAndMergeNode() and, for a group chain,
// from groupBlendAndMergeNode(). Either background may be null.
void KivEffectSet::rebuildEffect(KivEffect& effect, const std::shared_ptr<KivNode3>& content,
                                 const std::shared_ptr<KivNode3>& background,
                                 const std::shared_ptr<KivNode3>& groupBackground) {
    std::shared_ptr<KivNode3> drawn = content;
    if (effect.contentNodeNeeded()) {
        connect(content, effect.contentNode());
        drawn = effect.contentNode();
    }
    // If the effect needs no content node, drawn is still the raw content, and both connections
    // come from that same node.
    if (effect.finalizeNodeNeeded()) {
        // The finalize node reads the processed content first and the raw content second.
        connect(drawn, effect.finalizeNode());
        connect(content, effect.finalizeNode());
        drawn = effect.finalizeNode();
    }
    // The main background alone decides this. Whether the group background exists is looked at
    // separately when merging.
    const auto blendOperation = background ? effect.blendOperationForDoubleInput() : effect.blendOperationForSingleInput();
    const auto layer = merger();
    if (layer && layer->needsGroupMergeNode()) {
        // Blended once, then merged onto both backgrounds.
        blendOperation->setParameter(KivParameterValue(0), QStringLiteral("merge"));
        effect.blendNode()->setOperation(blendOperation);
        // What lies below is connected first and the drawn effect second. A null background is
        // skipped, which fits the operation for a single input chosen above.
        connect(background, effect.blendNode());
        connect(drawn, effect.blendNode());
        // The operation is chosen for each background on its own: with a main background but no
        // group background, one node gets the merge of two inputs and the other the operation for
        // a single input.
        const auto mergeOnto = [&](const std::shared_ptr<KivNode3>& node, const std::shared_ptr<KivNode3>& below) {
            node->setOperation(below ? std::shared_ptr<KivOperation2>(KivFullBlendMergeOperation::createOperation())
                                     : std::shared_ptr<KivOperation2>(KivFullBlendSingleInputOperation::createOperation()));
            connect(below, node);
            connect(effect.blendNode(), node);
        };
        // A node shared by both chains takes its tiles from the chain joined
        // last, so the chain the group shows goes last; the other may be
        // read by nothing.
        if (layer->groupChainIsShown()) {
            mergeOnto(effect.blendAndMergeNode(), background);
            mergeOnto(effect.groupBlendAndMergeNode(), groupBackground);
        } else {
            mergeOnto(effect.groupBlendAndMergeNode(), groupBackground);
            mergeOnto(effect.blendAndMergeNode(), background);
        }
        return;
    }
    // Here one operation both blends and merges. The effect keeps its operation between builds, so
    // it may still hold the 0 set by an earlier build with a group chain.
    if (background) blendOperation->setParameter(KivParameterValue(1), QStringLiteral("merge"));
    effect.blendAndMergeNode()->setOperation(blendOperation);
    connect(background, effect.blendAndMergeNode());
    connect(drawn, effect.blendAndMergeNode());
}

// Cuts the inner chain with the shape, the outer chain with the inverted shape and adds the
// stroke, if there is one. The inputs are only read, so the main and the group result can share
// shape and ring.
std::shared_ptr<KivNode3> KivEffectSet::buildResult(const std::shared_ptr<KivNode3>& inner,
                                                    const std::shared_ptr<KivNode3>& outer,
                                                    const std::shared_ptr<KivNode3>& shape, const Stroke& stroke,
                                                    bool group) {
    // Keeps the nodes of the two results apart, since setNode finds them by name: the group build
    // uses "Inner Masked Group Blend Node" where the main one uses "Inner Masked Blend Node".
    const QString kind = group ? QStringLiteral(" Group") : QString();
    // A node of the set computing `operation` of (x, y).
    const auto node = [&](const QString& name, const KivOperationClassRef& operation, const std::shared_ptr<KivNode3>& x,
                          const std::shared_ptr<KivNode3>& y) {
        const auto& made = setNode(name.arg(kind));
        made->setOperation(operation.createOperation());
        connect(x, made);
        connect(y, made);
        return made;
    };
    const auto mask = KivOperationClassRef::of<KivMaskOperation>();
    const auto maskInverted = KivOperationClassRef::of<KivMaskInvertedOperation>();
    const auto finalBlend = KivOperationClassRef::of<KivEffectFinalBlendOperation>();
    if (!stroke.result) {
        const auto innerMasked = node(QStringLiteral("Inner Masked%1 Blend Node"), mask, inner, shape);
        // outer is null when there is neither a background nor an enabled outer effect, and then
        // the masked inner part is the whole result.
        if (!outer) return innerMasked;
        const auto outerMasked = node(QStringLiteral("Outer Masked%1 Blend Node"), maskInverted, outer, shape);
        return node(QStringLiteral("Final Inner Outer%1 Blend Node"), finalBlend, innerMasked, outerMasked);
    }
    // The stroke takes the place of what lies under its band.
    const auto& ring = stroke.ring;
    // The ring is the stroke's content node, so the blended stroke is cut to its own band before
    // the position decides which side of the shape it may cover.
    const auto strokeMasked = node(QStringLiteral("Stroke Masked%1 Blend Node"), mask, stroke.result, ring);
    std::shared_ptr<KivNode3> innerPart, outerPart, strokePart;
    // The stroke is kept inside the shape, so the ring is taken out of the inner part, while the
    // outer part is cut by the shape alone.
    if (stroke.position == 2) {
        innerPart = node(QStringLiteral("Inner Masked%1 Blend Node"), maskInverted, inner, ring);
        if (outer) outerPart = node(QStringLiteral("Outer Masked%1 Blend Node"), maskInverted, outer, shape);
        strokePart = node(QStringLiteral("Stroke Masked%1 Blend Node2"), mask, strokeMasked, shape);
    } else if (stroke.position == 1) {
        // The stroke is kept outside the shape, so this time the outer part gives way to the ring
        // and the inner part is cut by the shape alone.
        innerPart = node(QStringLiteral("Inner Masked%1 Blend Node"), mask, inner, shape);
        if (outer) outerPart = node(QStringLiteral("Outer Masked%1 Blend Node"), maskInverted, outer, ring);
        strokePart = node(QStringLiteral("Stroke Masked%1 Blend Node2"), maskInverted, strokeMasked, shape);
    } else {
        // For any other position the band may lie on both sides of the edge. Both parts are first
        // cut by the shape and then by the inverted ring, and the stroke is not cut by the shape.
        const auto innerMasked = node(QStringLiteral("Inner Masked%1 Blend Node"), mask, inner, shape);
        innerPart = node(QStringLiteral("Inner Destroked%1 Blend Node"), maskInverted, innerMasked, ring);
        if (outer) {
            const auto outerMasked = node(QStringLiteral("Outer Masked%1 Blend Node"), maskInverted, outer, shape);
            outerPart = node(QStringLiteral("Outer Destroked%1 Blend Node"), maskInverted, outerMasked, ring);
        }
        strokePart = strokeMasked;
    }
    if (outerPart)
        innerPart = node(QStringLiteral("Final Inner Outer%1 Blend Node"), finalBlend, innerPart, outerPart);
    return node(QStringLiteral("Final%1 Blend Node"), finalBlend, innerPart, strokePart);
}

// Does nothing while the full chain is up, so a change of which effects are enabled needs
// disconnectNodes first.
void KivEffectSet::connectNodes() {
    const auto layer = merger();
    if (chainConnected_ || !layer) return;
    const auto group = std::dynamic_pointer_cast<KivGroupMerger>(layer);
    // The fill alone, pass-through groups showing their children in place and
    // adjustment layers composite as the fill-only set does.
    if (!isAnyOtherEffectEnabled() || layer->isAdjustmentType() || (group && group->showsChildrenInPlace())) {
        // chainConnected_ stays false on this path, which makes outputNode, groupOutputNode and
        // updateParametersIfNecessary turn to the composite.
        composite_->connectNodes();
        return;
    }
    const auto content = layer->effectsContentNode();
    // Returning before the flag is set lets a later call try again once the layer has content.
    if (!content) return;
    chainConnected_ = true;
    const bool groupChain = layer->needsGroupMergeNode();
    const auto background = layer->effectsBackgroundNode();
    const auto groupBackground = groupChain ? layer->effectsGroupBackgroundNode() : nullptr;
    // Each effect below works from this node, so with a layer mask the shadows, glows and strokes
    // follow the masked outline, not the bare content.
    std::shared_ptr<KivNode3> shape = content;
    if (const auto mask = layer->effectsMaskNode()) {
        const auto& masked = setNode(QStringLiteral("Content Masked Node"));
        masked->setOperation(KivLayerFinalMaskOperation::createOperation());
        masked->operation()->setParameter(KivParameterValue(0), QStringLiteral("adjustment"));
        connect(content, masked);
        connect(mask, masked);
        shape = masked;
    }
    const auto fill = fillEffect();
    rebuildEffect(*fill, shape, background, groupBackground);
    // The content's own edge is applied once, by the shape masks.
    fill->forceOpaqueTop(true);
    fill->setBlendResultMode(0);

    // The inner chain starts on the blended fill. With colorOverlay and innerGlow on, the overlay
    // blends over the fill's output, the glow over the overlay's output, and inner ends as the
    // glow's node.
    std::shared_ptr<KivNode3> inner = fill->blendAndMergeNode();
    std::shared_ptr<KivNode3> innerGroup = groupChain ? fill->groupBlendAndMergeNode() : nullptr;
    for (const auto& effect : enabledEffects(kInnerKeys, kBevelInside)) {
        rebuildEffect(*effect, shape, inner, innerGroup);
        inner = effect->blendAndMergeNode();
        if (groupChain) innerGroup = effect->groupBlendAndMergeNode();
    }
    // The outer chain starts again from the bare background, so a drop shadow is blended with what
    // lies below the layer and not with its fill. With no outer effect on, outer remains the
    // background itself.
    std::shared_ptr<KivNode3> outer = background;
    std::shared_ptr<KivNode3> outerGroup = groupBackground;
    for (const auto& effect : enabledEffects(kOuterKeys, kBevelOutside)) {
        rebuildEffect(*effect, shape, outer, outerGroup);
        outer = effect->blendAndMergeNode();
        if (groupChain) outerGroup = effect->groupBlendAndMergeNode();
    }
    // The stroke is composited over the background the outer chain starts from.
    const auto strokes = enabledEffects({kStroke});
    // One key was asked for, so there is at most one stroke.
    const auto stroke = strokes.empty() ? nullptr : std::static_pointer_cast<KivStrokeEffect>(strokes.front());
    if (stroke) rebuildEffect(*stroke, shape, background, groupBackground);
    const auto strokeResult = [&](bool group) {
        if (!stroke) return Stroke{};
        // The result is the blended stroke, while the ring is its content node from before
        // blending, which buildResult uses as a mask.
        return Stroke{group ? stroke->groupBlendAndMergeNode() : stroke->blendAndMergeNode(), stroke->contentNode(),
                      stroke->position()};
    };
    // The chain the group shows last, as for each effect above.
    const bool groupChainShown = layer->groupChainIsShown();
    if (groupChain && !groupChainShown)
        groupOutput_ = buildResult(innerGroup, outerGroup, shape, strokeResult(true), true);
    // A layer that needs no output of its own leaves output_ null. Its merge nodes may then have
    // no reader, and those are unhooked.
    if (layer->effectsMustPrepareOutputNode())
        output_ = buildResult(inner, outer, shape, strokeResult(false), false);
    else
        removeUselessMergeNodes();
    if (groupChain && groupChainShown)
        groupOutput_ = buildResult(innerGroup, outerGroup, shape, strokeResult(true), true);
}

void KivEffectSet::removeUselessMergeNodes() {
    QStringList keys = effectKeys();
    // Later effects of a chain mostly need looking at first: innerGlow is checked before
    // colorOverlay, whose output it may read, so unhooking the glow can leave the overlay without
    // a reader too.
    std::reverse(keys.begin(), keys.end());
    for (const QString& key : keys) {
        const auto it = effects_.find(key);
        const std::shared_ptr<KivEffect> effect = key == kFill ? fillEffect() : it != effects_.end() ? it->second : nullptr;
        // Checked before asking for the node, because blendAndMergeNode() would create one that
        // does not exist yet.
        if (!effect || !effect->hasBlendAndMergeNode()) continue;
        const auto& merge = effect->blendAndMergeNode();
        if (!merge->hasParent()) merge->disconnect();
    }
}

// An effect counts as slow when it draws through a content node of its own. The fill is not
// considered.
bool KivEffectSet::isAnySlowEffectEnabled() const {
    for (const auto& effect : enabledEffects(effectKeys()))
        if (effect->contentNodeNeeded()) return true;
    return false;
}

// Cuts the links but keeps the nodes, which the next connectNodes uses again. Clearing the flag at
// the end is what permits that rebuild.
void KivEffectSet::disconnectNodes() {
    if (composite_) composite_->disconnectNodes();
    for (const auto& [name, node] : setNodes_) node->disconnect();
    if (composite_) fillEffect()->disconnect();
    for (const auto& [key, effect] : effects_) effect->disconnect();
    output_.reset();
    groupOutput_.reset();
    chainConnected_ = false;
}

// Can be null even with the chain connected, when the layer does not ask for an output node.
std::shared_ptr<KivNode3> KivEffectSet::outputNode() const {
    return chainConnected_ ? output_ : composite_->outputNode();
}

std::shared_ptr<KivNode3> KivEffectSet::groupOutputNode() const {
    return chainConnected_ ? groupOutput_ : composite_->groupOutputNode();
}

void KivEffectSet::updateParametersIfNecessary() {
    if (!chainConnected_) {
        composite_->updateParametersIfNecessary();
        return;
    }
    const auto fill = fillEffect();
    fill->updateParametersIfNecessary();
    // Effects that are off are passed over and keep their invalid marks until they are enabled and
    // updated.
    for (const auto& effect : enabledEffects(effectKeys())) effect->updateParametersIfNecessary();
    // The fill opacity scales the content alone: on the blend that composites it.
    const auto layer = merger();
    const bool groupChain = layer && layer->needsGroupMergeNode();
    // The opacity goes to one of two nodes and the other gets 1, so it is not applied twice. A
    // fill of 0.5 gives blendNode 0.5 and the merge node 1 with a group chain, and 1 and 0.5
    // without one.
    const float opacity = fill->fill();
    const auto set = [](const std::shared_ptr<KivNode3>& node, float alpha) {
        if (node && node->operation()) node->operation()->setParameter(KivParameterValue(alpha), QStringLiteral("inputAlpha"));
    };
    set(fill->blendNode(), groupChain ? opacity : 1.0f);
    set(fill->blendAndMergeNode(), groupChain ? 1.0f : opacity);
    // Done on each call that reaches this point, whether or not the opacity changed.
    fill->blendAndMergeNode()->dirtyAll();
}

// Live effects are keyed by class name and hold just their values, while raw entries are keyed by
// effect key and hold the whole entry. updatePropertiesValuesWithDict expects the same layout.
QVariantMap KivEffectSet::propertiesValuesDictionary() const {
    QVariantMap values{{fillEffect()->className(), fillEffect()->properties()->dictionaryValue()}};
    for (auto it = storedEffects_.begin(); it != storedEffects_.end(); ++it) values.insert(it.key(), it.value());
    for (const auto& [key, effect] : effects_) values.insert(effect->className(), effect->properties()->dictionaryValue());
    return values;
}

void KivEffectSet::updatePropertiesValuesWithDict(const QVariantMap& values) {
    {
        // The inner block ends this bracket before fillChanged is called, so the values are set
        // without undo steps and registration is restored by the time the composite hears of the
        // change.
        UndoRegistrationOff quiet(merger());
        fillEffect()->updateFromDictionary({{kProperties, values.value(fillEffect()->className())}});
        // A raw entry is accepted just for keys without a live effect, so it cannot compete with
        // the object's own values.
        for (const QString& key : effectKeys())
            if (values.contains(key) && !effects_.count(key)) storedEffects_.insert(key, values.value(key));
        for (const auto& [key, effect] : effects_)
            (void)effect->properties()->updateValuesFromDictionary(values.value(effect->className()).toMap(), false,
                                                                   QString(), true);
    }
    composite_->fillChanged(QStringLiteral("blending"));
}

// Effects that are off are not scaled and keep their old lengths. The bracket keeps the changed
// values from becoming undo steps apart from the resize.
void KivEffectSet::resizeWithScale(double sx, double sy) {
    UndoRegistrationOff quiet(merger());
    fillEffect()->resizeWithScale(sx, sy);
    for (const auto& effect : enabledEffects(effectKeys())) effect->resizeWithScale(sx, sy);
}

void KivEffectSet::transformWithPerspectiveTransform(const KivPerspectiveTransform& transform) {
    // Passes on the four linear terms alone; the translation and perspective parts do not reach
    // the effects.
    transformWithLinearPart(transform.m00, transform.m10, transform.m01, transform.m11);
}

// m10 comes before m01 here and in the nested calls. All four are doubles, so a swapped pair would
// compile without complaint.
void KivEffectSet::transformWithLinearPart(double m00, double m10, double m01, double m11) {
    UndoRegistrationOff quiet(merger());
    fillEffect()->transformWithLinearPart(m00, m10, m01, m11);
    for (const auto& effect : enabledEffects(effectKeys())) effect->transformWithLinearPart(m00, m10, m01, m11);
}

// Applies the same tests as dictionaryValue: true means that no effect besides the fill would be
// written, so replacing the others loses nothing that was in use.
bool KivEffectSet::canUpdateDefaults() const {
    const auto layer = merger();
    const bool effectsOn = layer && layer->areEffectsEnabled();
    for (const auto& entry : storedEffects_) {
        const QVariantMap effect = entry.toMap();
        if (effect.value(kUsed).toBool() || (effectsOn && storedEntryEnabled(effect))) return false;
    }
    for (const auto& [key, effect] : effects_)
        if (effect->wasEnabled() || effect->isEffectEnabled()) return false;
    return true;
}

void KivEffectSet::updateDefaults() {
    const auto layer = merger();
    const auto image = layer ? std::dynamic_pointer_cast<KivImage3>(layer->image()) : nullptr;
    const auto manager = KivPresetManager::sharedInstance();
    const auto library = manager ? manager->layerEffectsPresetContainer() : nullptr;
    const auto fallback = library ? std::dynamic_pointer_cast<KivEffectSet>(library->itemDefault()) : nullptr;
    if (!image || !fallback) return;
    // Runs just while undo registration is switched off, so the caller must have disabled it. With
    // no undo manager, or with registration on, nothing happens.
    if (const auto undoManager = image->undoManager(); !undoManager || undoManager->isUndoRegistrationEnabled()) return;
    if (!canUpdateDefaults()) return;
    // Works on a copy because the switches are changed below, and the library's default item must
    // keep its own.
    const auto set = std::static_pointer_cast<KivEffectSet>(fallback->copy());
    // The layer keeps its own fill; the default's fill is replaced by a copy of it.
    set->attachFill(std::static_pointer_cast<KivFillEffect>(fillEffect()->copyItem()));
    // The other effects keep their values and their use, switched off.
    for (auto it = set->storedEffects_.begin(); it != set->storedEffects_.end(); ++it) {
        QVariantMap entry = it.value().toMap();
        QVariantMap values = entry.value(kProperties).toMap();
        // Raw entries have no object to switch off, so the nested map is taken out, changed and
        // put back, leaving the other values as they were.
        values.insert(kEnabled, 0);
        entry.insert(kProperties, values);
        it.value() = entry;
    }
    for (const auto& [key, effect] : set->effects_) {
        effect->properties()->disableDelegate();
        effect->properties()->setBool(false, kEnabled);
        effect->properties()->enableDelegate();
    }
    set->setEnabled(false);
    // Hands the layer a new set in place of this one, so code added after this call should not
    // count on this set still being the layer's.
    image->setLayerEffects(layer, set, std::nullopt);
}
