/*
 * Holds a layer effect's settings, colours and graph nodes and keeps them in step. A changed
 * property or colour marks operations or parameters stale, dirties the document's display node and
 * asks for a redraw; updateParametersIfNecessary later renews what is stale, operations before
 * parameters. Layer and document are reached through the effect set, so setEffects must run before
 * work that needs them. Nodes and blend operations are made when first asked for, which is why
 * code that only inspects them reads the members directly.
 */
#include "engine/document/KivEffect.h"

#include "engine/document/KivContentMerger.h"
#include "engine/document/KivEffectSet.h"
#include "engine/document/KivMerger.h"
#include "engine/document/KivMergerImage.h"
#include "engine/graph/KivBlendOperationClasses.h"
#include "engine/graph/KivFullBlendSingleInputOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivOperation2.h"
#include "engine/graph/KivOperationClassRef.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivUnitProcessor.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "foundation/KivObserver.h"
#include "platform/NotificationCenter.h"

#include <cmath>

namespace {
const QString kEnabled = QStringLiteral("enabled");
const QString kBlending = QStringLiteral("blending");
const QString kOpacity = QStringLiteral("opacity");
const QString kUsed = QStringLiteral("used");
const QString kColor = QStringLiteral("color");
const QString kColor2 = QStringLiteral("color2");
const QString kProperties = QStringLiteral("properties");
const QString kColorItem = QStringLiteral("colorItem");
const QString kColorItem2 = QStringLiteral("colorItem2");

// The colours an effect has until one is set. colorItem and colorItem2 make items from them on
// demand, and the const getters color and color2 return the same values without making any.
const Color kFirstColor = Color::colorWithRed(0, 1, 0, 1);
const Color kSecondColor = Color::blackColor();

// A stored colour item. Besides the item's own form ({"name", "properties":
// {"space", "a", "b", "c"}}), the plain red, green and blue that earlier
// documents kept (beside "properties" or inside it) are read as an RGB colour.
std::shared_ptr<KivColorPresetItem> colorItemFromDictionary(const QVariantMap& dictionary) {
    const QVariantMap values = dictionary.value(kProperties).toMap();
    // The key "a" marks the item's own form. Without it the inner map is tried first, then the
    // outer: {"red": 1} with no "properties" matches on the second try and gives pure red, as
    // missing green and blue read as 0.
    if (!values.contains(QStringLiteral("a")))
        for (const QVariantMap& plain : {values, dictionary})
            if (plain.contains(QStringLiteral("red")))
                return KivColorPresetItem::initWithRed(plain.value(QStringLiteral("red")).toDouble(),
                                                       plain.value(QStringLiteral("green")).toDouble(),
                                                       plain.value(QStringLiteral("blue")).toDouble());
    return KivColorPresetItem::initWithDictionary(dictionary);
}

std::shared_ptr<KivColorPresetItem> copied(const std::shared_ptr<KivColorPresetItem>& item) {
    return item ? item->copyColor() : nullptr;
}

std::shared_ptr<KivProperty> makeProperty(const QString& title, float minimum, float maximum, float value,
                                          float factor, float step) {
    // The factor turns the stored value into the shown one, while limits, default and step are in
    // stored units: opacity runs from 0 to 1 with factor 100, so its step of 0.05 is 5 percent.
    const auto property = KivProperty::property();
    property->setTitle(title);
    property->setMinimumValue(minimum);
    property->setMaximumValueQuiet(maximum);
    property->setConversionFactor(factor);
    property->setIncrementStep(step);
    property->setDefaultValue(value);
    return property;
}
}  // namespace

const KivPresetItemClass& KivEffect::itemClass() {
    static const KivPresetItemClass c(QStringLiteral("KivEffect"), [] { return make<KivEffect>(); },
                                      &KivPresetItem::itemClass());
    return c;
}

QString KivEffect::description() const {
    return QStringLiteral("Effect '%1' properties '%2'").arg(name(), properties() ? properties()->description() : QString());
}

void KivEffect::commonInit() {
    KivPresetItem::commonInit();
    // Set after the base class's own initialisation so that the effect's name is the one that
    // stays.
    setNameQuiet(effectName());
    // Hears of changes to preset items in general; presetItemChanged picks out those this effect
    // draws with. The observer is given a plain this, so cleanup has to end it.
    presetItemObserver_ =
        KivObserver::observeNotification(KivPresetItem::DidChangeNotification, this, &KivEffect::presetItemChanged);
}

void KivEffect::buildProperties() {
    // The effect builds none of a preset item's own values: only its three.
    properties()->addProperty(makeProperty(QStringLiteral("Enabled"), 0, 1, 0, 1, 0.01f), kEnabled);
    // The range reaches 28, but blendOperationForDoubleInput treats anything outside 2 to 27 as
    // mode 1.
    const auto blending = makeProperty(QStringLiteral("Blend Mode"), 1, 28, 1, 1, 0.01f);
    if (const auto manager = KivPresetManager::sharedInstance()) blending->setDataObj(manager->layerBlendingsContainer());
    properties()->addProperty(blending, kBlending);
    const auto opacity = makeProperty(QStringLiteral("Opacity"), 0, 1, 1, 100, 0.05f);
    opacity->setDefaultUnit(KivUnitPercent);
    opacity->setDisplayUnit(KivUnitPercent);
    properties()->addProperty(opacity, kOpacity);
    // The colours, reached by name; an effect that draws with no colour has none to give or take.
    properties()->addObjectNamed(kColorItem, QStringLiteral("defaultColorItem"), false);
    properties()->addObjectNamed(kColorItem2, QStringLiteral("defaultColorItem2"), true);
    // Reading by name goes through colorItem, which makes the item if it is needed and absent.
    // Writing ignores null and objects of another kind, so a colour cannot be removed this way.
    accessors().addObject(
        kColorItem, [this]() -> std::shared_ptr<Copying> { return colorItem(); },
        [this](const std::shared_ptr<Copying>& object) {
            if (const auto item = std::dynamic_pointer_cast<KivColorPresetItem>(object); item && needsColor())
                setColorItem(item);
        });
    accessors().addObject(
        kColorItem2, [this]() -> std::shared_ptr<Copying> { return colorItem2(); },
        [this](const std::shared_ptr<Copying>& object) {
            if (const auto item = std::dynamic_pointer_cast<KivColorPresetItem>(object); item && needsColor2())
                setColorItem2(item);
        });
    // A weak target, as the effect holds the properties and a strong one would form a cycle.
    // shared_from_this also means a shared pointer must own the effect before this runs.
    properties()->addAction(ResetAction, std::weak_ptr<KivActionTarget>(
                                             std::dynamic_pointer_cast<KivActionTarget>(shared_from_this())));
    accessors().addGetter(QStringLiteral("defaultColorItem"), [this] { return defaultColorItem_; });
    accessors().addGetter(QStringLiteral("defaultColorItem2"), [this] { return defaultColorItem2_; });
}

void KivEffect::setEffects(const std::shared_ptr<KivEffectSet>& effects) {
    // Must come first: image() finds the document through this set.
    effects_ = effects;
    const auto document = image();
    properties()->setImage(document ? std::weak_ptr<KivPropertiesImage>(document) : std::weak_ptr<KivPropertiesImage>());
    // Operations and parameters are both renewed at the next updateParametersIfNecessary, since
    // the new layer may need others.
    parametersAreInvalid_ = operationsAreInvalid_ = true;
    updateBlendingProperty();
}

std::shared_ptr<KivMerger> KivEffect::merger() const {
    const auto set = effects();
    return set ? set->merger() : nullptr;
}

std::shared_ptr<KivMergerImage> KivEffect::image() const {
    const auto layer = merger();
    return layer ? layer->image() : nullptr;
}

QVariantMap KivEffect::dictionaryValue() {
    QVariantMap dictionary = KivPresetItem::dictionaryValue();
    // This tells whether the effect has been in use, not whether it is on now: turning it off
    // leaves the flag set, and only clear or reading a dictionary takes it back.
    dictionary.insert(kUsed, wasEnabled_);
    // colorItem creates a missing item when a colour is needed, so there is one to write out even
    // if no colour was ever set.
    if (needsColor()) dictionary.insert(kColor, colorItem()->dictionaryValue());
    if (needsColor2()) dictionary.insert(kColor2, colorItem2()->dictionaryValue());
    return dictionary;
}

void KivEffect::readDictionary(const QVariantMap& dictionary) {
    KivPresetItem::readDictionary(dictionary);
    setNameQuiet(effectName());
    wasEnabled_ = dictionary.value(kUsed).toBool();
    // Stored directly: reading is no change.
    if (needsColor()) colorItem_ = colorItemFromDictionary(dictionary.value(kColor).toMap());
    if (needsColor2()) colorItem2_ = colorItemFromDictionary(dictionary.value(kColor2).toMap());
}

std::shared_ptr<Copying> KivEffect::copy() const {
    const auto copied = std::dynamic_pointer_cast<KivEffect>(KivPresetItem::copy());
    if (copied) {
        copied->wasEnabled_ = wasEnabled_;
        // The local variable hides the helper of the same name, hence the leading colons. Each
        // colour gets its own item, so changing one in the copy leaves this effect's alone. The
        // effect set and nodes are not carried over here.
        copied->colorItem_ = ::copied(colorItem_);
        copied->colorItem2_ = ::copied(colorItem2_);
        copied->defaultColorItem_ = ::copied(defaultColorItem_);
        copied->defaultColorItem2_ = ::copied(defaultColorItem2_);
    }
    return copied;
}

void KivEffect::cleanup() {
    effects_.reset();
    // Goes through the members' addresses so that reset empties the members themselves and not
    // copies of the pointers.
    for (auto* item : {&colorItem_, &colorItem2_, &defaultColorItem_, &defaultColorItem2_}) {
        if (*item) (*item)->cleanup();
        item->reset();
    }
    if (presetItemObserver_) {
        presetItemObserver_->cleanup();
        presetItemObserver_.reset();
    }
    if (contentNode_ && contentNode_->mipmapBuffer()) {
        contentNode_->mipmapBuffer()->cleanup();
        contentNode_->setMipmapBuffer(nullptr);
    }
    KivPresetItem::cleanup();
}

bool KivEffect::isEffectEnabled() const {
    const auto layer = merger();
    // The layer's switch overrules the effect's own: outside a layer, or with the layer's effects
    // off, the answer is false even when the property is on.
    if (!layer || !layer->areEffectsEnabled()) return false;
    return properties()->boolForKey(kEnabled);
}

void KivEffect::setEffectEnabled(bool enabled) { properties()->setBool(enabled, kEnabled); }

void KivEffect::clear() {
    setEffectEnabled(false);
    // Turning the effect off does not touch this flag, so it is cleared separately;
    // dictionaryValue then stores the effect as unused.
    wasEnabled_ = false;
}

const QString KivEffect::ResetAction = QStringLiteral("resetProperties");

void KivEffect::performAction(const QString& actionName) {
    if (actionName == ResetAction) resetProperties();
}

void KivEffect::resetProperties() {
    // The default of "Enabled" is 0, so resetting alone would turn the effect off. The property is
    // read directly, because isEffectEnabled would also answer false when only the layer's switch
    // is off.
    const bool wasOn = properties()->boolForKey(kEnabled);
    properties()->resetAllToDefaultWithQuiet(false);
    // A copy, so that later edits to the current colour do not reach the default.
    if (defaultColorItem_) setColorItem(defaultColorItem_->copyColor());
    if (defaultColorItem2_) setColorItem2(defaultColorItem2_->copyColor());
    setEffectEnabled(wasOn);
}

// Fills the given member on the first call and returns it afterwards. With the effect name "Drop
// Shadow", "%1 Blend Node" becomes "Drop Shadow Blend Node".
const std::shared_ptr<KivNode3>& KivEffect::namedNode(std::shared_ptr<KivNode3>& slot, const QString& format) {
    if (!slot) {
        slot = KivNode3::createNode();
        slot->setName(format.arg(effectName()));
    }
    return slot;
}

const std::shared_ptr<KivNode3>& KivEffect::contentNode() {
    // True when the node was there before this call. Only a new node is given its buffer here;
    // later changes of size or state reach it through updateContentMipmapBuffer, which does
    // nothing until the node exists and so has to follow namedNode.
    const bool made = contentNode_ != nullptr;
    namedNode(contentNode_, QStringLiteral("%1 Content Node"));
    if (!made) updateContentMipmapBuffer();
    return contentNode_;
}

const std::shared_ptr<KivNode3>& KivEffect::finalizeNode() {
    return namedNode(finalizeNode_, QStringLiteral("%1 Finalize Node"));
}

const std::shared_ptr<KivNode3>& KivEffect::blendAndMergeNode() {
    return namedNode(blendAndMergeNode_, QStringLiteral("%1 Blend And Merge Node"));
}

const std::shared_ptr<KivNode3>& KivEffect::groupBlendAndMergeNode() {
    return namedNode(groupBlendAndMergeNode_, QStringLiteral("%1 Group Blend And Merge Node"));
}

const std::shared_ptr<KivNode3>& KivEffect::blendNode() { return namedNode(blendNode_, QStringLiteral("%1 Blend Node")); }

void KivEffect::disconnect() {
    // Reads the members, not the accessors, which would create nodes just to disconnect them.
    for (const auto* node : {&contentNode_, &finalizeNode_, &blendNode_, &blendAndMergeNode_, &groupBlendAndMergeNode_})
        if (*node) (*node)->disconnect();
}

void KivEffect::updateContentMipmapBuffer() {
    if (!contentNode_) return;
    const auto layer = merger();
    const auto document = image();
    // An effect that is off, outside a document or without need of a content node gives its buffer
    // up, so it holds no pixels while it draws nothing.
    if (!layer || !document || !isEffectEnabled() || !contentNodeNeeded()) {
        if (const auto buffer = contentNode_->mipmapBuffer()) {
            buffer->cleanup();
            contentNode_->setMipmapBuffer(nullptr);
        }
        return;
    }
    const CGSize size = document->size();
    const CGRect canvas = CGRectMake(0, 0, size.width, size.height);
    CGRect rect = canvas;
    if (const auto content = std::dynamic_pointer_cast<KivContentMerger>(layer)) rect = content->rectInDocumentSpace();
    // Covers the canvas as well as any content beyond it. For a canvas of 1000 by 800 and content
    // of 500 by 300 at (-200, 100), the result starts at (-200, 0) and measures 1200 by 800. A
    // layer without content of its own gets just the canvas.
    rect = CGRectUnion(rect, canvas);
    if (const auto buffer = contentNode_->mipmapBuffer(); buffer && !CGRectEqualToRect(buffer->rectInDocumentSpace(), rect)) {
        buffer->cleanup();
        contentNode_->setMipmapBuffer(nullptr);
    }
    // A buffer still here already has the right rectangle and is kept, contents included, so
    // repeated calls cost little.
    if (contentNode_->mipmapBuffer() || CGRectIsNull(rect)) return;
    // Tiles are made as they are drawn: an effect near a small shape holds few.
    const auto buffer = KivMipmapBuffer::createMipmapBuffer();
    buffer->setRectInDocumentSpace(rect);
    buffer->setFormat(5);
    buffer->setName(QStringLiteral("Final Blend Mipmap Buffer"));
    buffer->prepareMipmapsFromLevel(1, 4);
    contentNode_->setMipmapBuffer(buffer);
}

const std::shared_ptr<KivOperation2>& KivEffect::blendOperationForSingleInput() {
    if (!blendOperationForSingleInput_) blendOperationForSingleInput_ = KivFullBlendSingleInputOperation::createOperation();
    return blendOperationForSingleInput_;
}

const std::shared_ptr<KivOperation2>& KivEffect::blendOperationForDoubleInput() {
    const int blending = properties()->integerForKey(kBlending);
    // The blend mode decides the class of the operation, not a parameter of it.
    const KivOperationClassRef operationClass =
        KivFullBlendOperationClassForBlending(blending >= 2 && blending <= 27 ? blending : 1);
    // Replaced only when the class differs. A new operation has none of the values set on the old
    // one, so updateOperationsParameters must run after a change of mode to give it the opacity.
    if (!operationClass.isClassOf(blendOperationForDoubleInput_))
        blendOperationForDoubleInput_ = operationClass.createOperation();
    return blendOperationForDoubleInput_;
}

void KivEffect::forceOpaqueTop(bool flag) {
    const auto layer = merger();
    const auto set = [](const std::shared_ptr<KivNode3>& node, int value) {
        if (node && node->operation())
            node->operation()->setParameter(KivParameterValue(value), QStringLiteral("forceOpaqueTop"));
    };
    // With a group merge node the flag belongs to the blend node and is taken off the merging one;
    // otherwise the merging node carries it and the blend node is left alone. Nodes without an
    // operation are skipped, so operations have to be in place before the call.
    if (layer && layer->needsGroupMergeNode()) {
        set(blendAndMergeNode(), 0);
        set(blendNode(), flag ? 1 : 0);
    } else {
        set(blendAndMergeNode(), flag ? 1 : 0);
    }
}

void KivEffect::setBlendResultMode(int mode) {
    const auto layer = merger();
    // The group node is asked for only when the layer needs it, as asking would create it; the
    // empty pointer that stands in its place is skipped below.
    for (const auto& node : {blendAndMergeNode(), layer && layer->needsGroupMergeNode() ? groupBlendAndMergeNode()
                                                                                        : std::shared_ptr<KivNode3>()})
        if (node && node->operation())
            node->operation()->setParameter(KivParameterValue(mode), QStringLiteral("resultMode"));
}

void KivEffect::updateOperationsParameters() {
    const float opacity = properties()->floatForKey(kOpacity);
    // Both blend operations get the opacity whichever the graph uses, and are created here if they
    // do not exist yet.
    blendOperationForSingleInput()->setParameter(KivParameterValue(opacity), QStringLiteral("inputAlpha"));
    blendOperationForDoubleInput()->setParameter(KivParameterValue(opacity), QStringLiteral("inputAlpha"));
    // Colours go to the finalize node alone, and only once it has an operation; before that there
    // is nothing to hold them.
    if (finalizeNode_ && finalizeNode_->operation()) {
        if (needsColor())
            finalizeNode_->operation()->setParameter(KivParameterValue(colorItem()->color()), QStringLiteral("inputColor"));
        if (needsColor2())
            finalizeNode_->operation()->setParameter(KivParameterValue(colorItem2()->color()), QStringLiteral("inputColor2"));
    }
}

void KivEffect::setParameter(const std::shared_ptr<KivNode3>& node, const QString& name, const KivParameterValue& value) {
    if (node && node->operation()) node->operation()->setParameter(value, name);
}

const std::shared_ptr<KivColorPresetItem>& KivEffect::colorItem() {
    if (!colorItem_ && needsColor()) colorItem_ = KivColorPresetItem::colorWithColor(kFirstColor);
    return colorItem_;
}

const std::shared_ptr<KivColorPresetItem>& KivEffect::colorItem2() {
    if (!colorItem2_ && needsColor2()) colorItem2_ = KivColorPresetItem::colorWithColor(kSecondColor);
    return colorItem2_;
}

void KivEffect::setColorItem(std::shared_ptr<KivColorPresetItem> item) {
    // Compares items, not colours: another item of the same colour counts as a change. While
    // notifications are off the item is stored without any invalidation or redraw.
    if (item == colorItem_) return;
    colorItem_ = std::move(item);
    if (properties()->areNotificationsEnabled()) colorChanged(QStringLiteral("colorItem"));
}

void KivEffect::setColorItem2(std::shared_ptr<KivColorPresetItem> item) {
    if (item == colorItem2_) return;
    colorItem2_ = std::move(item);
    if (properties()->areNotificationsEnabled()) colorChanged(QStringLiteral("colorItem2"));
}

Color KivEffect::color() const { return colorItem_ ? colorItem_->color() : kFirstColor; }

Color KivEffect::color2() const { return colorItem2_ ? colorItem2_->color() : kSecondColor; }

void KivEffect::setColor(const Color& color) {
    // Compares the colour itself, so setting the present one again causes no redraw. A new item is
    // made rather than the old one edited, since that one may be held elsewhere too.
    if (colorItem_ && colorItem_->color() == color) return;
    setColorItem(KivColorPresetItem::colorWithColor(color));
}

void KivEffect::setColor2(const Color& color) {
    if (colorItem2_ && colorItem2_->color() == color) return;
    setColorItem2(KivColorPresetItem::colorWithColor(color));
}

void KivEffect::setDefaultColor(const Color& color) {
    defaultColorItem_ = KivColorPresetItem::colorWithColor(color);
    // Written directly, so setting a default reports no change. Current and default are separate
    // items, which lets resetProperties find the default untouched.
    colorItem_ = defaultColorItem_->copyColor();
}

void KivEffect::setDefaultColor2(const Color& color) {
    defaultColorItem2_ = KivColorPresetItem::colorWithColor(color);
    colorItem2_ = defaultColorItem2_->copyColor();
}

bool KivEffect::drawsWithItem(const KivPresetItem& item) const {
    // Identity counts, not equality: an item with the same colour that this effect does not hold
    // is none of its concern.
    return &item == colorItem_.get() || &item == colorItem2_.get();
}

void KivEffect::presetItemChanged(const Notification& notification) {
    const auto item =
        notification.object().toMap().value(QStringLiteral("presetItem")).value<std::shared_ptr<KivPresetItem>>();
    // The effect's own changes are left out here because propertyChanged deals with them.
    if (!item || item.get() == this || !drawsWithItem(*item)) return;
    // The colour item is the same object as before but its value has changed, so the parameters
    // must be sent to the operations again before the redraw.
    invalidateParameters();
    if (const auto document = image()) {
        if (document->displayNode()) document->displayNode()->dirtyAll();
        document->refreshCanvas();
    }
}

void KivEffect::colorChanged(const QString& name) {
    invalidateParameters();
    if (const auto document = image()) {
        if (document->displayNode()) document->displayNode()->dirtyAll();
        document->refreshCanvas();
    }
    // Comes last, after the document has been told to redraw; presetItemChanged makes no such
    // report, since there the item itself was not exchanged.
    KivPresetItem::objectChanged(name);
}

// Turns an angle in radians by a linear map whose columns are (m00, m10) and (m01, m11). Only the
// direction of the mapped vector counts, so uniform scaling leaves the angle alone. With columns
// (0, 1) and (-1, 0), a quarter turn, 0 gives the vector (0, -1), atan2 gives 0, and the result is
// 3π/2 - π = π/2; likewise 30° becomes 120°.
double KivEffect::turnedAngle(double angle, double m00, double m10, double m01, double m11) {
    // The rotation by a − π/2 applied to (0, −1).
    const double ux = std::sin(angle - M_PI / 2);
    const double uy = -std::cos(angle - M_PI / 2);
    const double x = m00 * ux + m01 * uy;
    const double y = m10 * ux + m11 * uy;
    double turned = std::fmod(std::atan2(x, -y) + M_PI / 2 + M_PI, 2 * M_PI);
    if (turned < 0) turned += 2 * M_PI;
    turned -= M_PI;
    // Half a turn reads as −180°, also when rounding lands it a hair below +180°.
    return turned > M_PI - 1e-6 ? turned - 2 * M_PI : turned;
}

void KivEffect::addPixelProperty(const QString& key, const QString& title, float minimum, float maximum, float value) {
    const auto property = makeProperty(title, minimum, maximum, value, 1, 1);
    property->setDefaultUnit(KivUnitPixel);
    property->setDisplayUnit(KivUnitPixel);
    properties()->addProperty(property, key);
}

void KivEffect::addPercentProperty(const QString& key, const QString& title, float minimum, float maximum, float value) {
    // Limits and value are fractions: 0.25 is shown as 25 percent, and a step of 0.01 is one
    // percent.
    const auto property = makeProperty(title, minimum, maximum, value, 100, 0.01f);
    property->setDefaultUnit(KivUnitPercent);
    property->setDisplayUnit(KivUnitPercent);
    properties()->addProperty(property, key);
}

void KivEffect::addAngleProperty(const QString& key, float value) {
    // Stored in radians and shown in degrees: the factor is 180/π, and the step of 0.0872665 times
    // 57.29578 makes 5 degrees.
    const auto property = makeProperty(QStringLiteral("Angle"), -float(M_PI), float(M_PI), value, 57.29578f, 0.0872665f);
    property->setDefaultUnit(KivUnitDegree);
    property->setDisplayUnit(KivUnitDegree);
    property->setUnitProcessor(KivUnitProcessor::initWithType(KivUnitTypeNoConversion));
    property->setPxUnitDecimalPlaces(2);
    properties()->addProperty(property, key);
    // Every angle written is put on the grid of shown values (hundredths of a
    // degree), reading a stored one too; a default off that grid (a quarter
    // turn in single precision) would come back a step away from itself.
    properties()->setFloat(value, key);
    property->setDefaultValue(property->value());
}

void KivEffect::addChoiceProperty(const QString& key, const QString& title, float minimum, float maximum, float value) {
    properties()->addProperty(makeProperty(title, minimum, maximum, value, 1, 0.01f), key);
}

void KivEffect::addOptionListProperty(const QString& key, const QString& title, float minimum, float maximum,
                                      float value, const QString& list) {
    // The property must be added before it can be looked up by key below. Without a preset manager
    // it still works as a number but has no list attached.
    addChoiceProperty(key, title, minimum, maximum, value);
    if (const auto manager = KivPresetManager::sharedInstance())
        properties()->propertyForKey(key)->setDataObj(manager->containerWithName(list));
}

void KivEffect::setDefaultOpacity(float opacity) {
    if (const auto property = properties()->propertyForKey(kOpacity)) {
        // Changes the default and the present value together, so that a fresh effect already
        // matches what a reset would give it. Before buildProperties has added the opacity,
        // nothing happens.
        property->setDefaultValue(opacity);
        property->setValueQuiet(opacity);
    }
}

void KivEffect::turnAngleProperty(const QString& key, double m00, double m10, double m01, double m11) {
    properties()->setFloat(float(turnedAngle(double(properties()->floatForKey(key)), m00, m10, m01, m11)), key);
}

void KivEffect::scaleProperty(const QString& key, double scale) {
    // Multiplied in double precision and stored as float: 10 at a scale of 0.5 becomes 5.
    properties()->setFloat(float(properties()->floatForKey(key) * scale), key);
}

void KivEffect::updateParametersIfNecessary() {
    // Operations first, since new ones start without their parameters; that is why stale
    // operations also lead into the next step. Both flags are cleared at the end, including any
    // that updateOperations raised on the way.
    if (operationsAreInvalid_) updateOperations();
    if (operationsAreInvalid_ || parametersAreInvalid_) {
        updateOperationsParameters();
        if (contentNode_) contentNode_->dirtyAll();
    }
    operationsAreInvalid_ = parametersAreInvalid_ = false;
}

// No property is scaled here; the content buffer alone is fitted to the new document size. The
// same holds for transformWithLinearPart.
void KivEffect::resizeWithScale(double, double) { updateContentMipmapBuffer(); }

void KivEffect::transformWithLinearPart(double, double, double, double) { updateContentMipmapBuffer(); }

void KivEffect::propertyChanged(const std::optional<QString>& key) {
    if (key == kEnabled) {
        // Asks isEffectEnabled and not the property, so switching the effect on while the layer's
        // effects are off does not mark it as used.
        if (isEffectEnabled()) wasEnabled_ = true;
        NotificationCenter::defaultCenter()->postNotificationName(QStringLiteral("KivLayerTreeDidChange"));
    }
    invalidateAndRefreshAfterPropertyChange(key);
    // Undo is recorded per key and only inside a document; a change reported without a key still
    // invalidates and redraws but adds no undo step.
    if (key && image()) properties()->addUndoWithKey(*key);
    KivPresetItem::propertyChanged(key);
}

void KivEffect::invalidateAndRefreshAfterPropertyChange(const std::optional<QString>& key) {
    const auto document = image();
    // These keys can change which operations are used or how nodes are joined, so new parameters
    // are not enough and the graph is invalidated too. A missing key matches none of the
    // comparisons.
    if (key == QStringLiteral("type") || key == kBlending || key == QStringLiteral("position")) {
        invalidateOperations();
        if (document) document->invalidateGraph();
    }
    if (key == kEnabled) {
        // Switching on makes the buffer and switching off frees it, while the graph gains or loses
        // the effect's nodes.
        updateContentMipmapBuffer();
        if (document) document->invalidateGraph();
    }
    if (contentNode_) contentNode_->dirtyAll();
    if (document && document->displayNode()) document->displayNode()->dirtyAll();
    invalidateParameters();
    // Last, so that the redraw meets nodes already dirty and parameters already marked stale.
    if (document) document->refreshCanvas();
}
