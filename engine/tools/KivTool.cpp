/*
 * Gives editor tools their shared base: the preset objects they carry, checks on the active layer,
 * on-canvas helpers, a temporary undo manager and the cursor image. A table of object kinds drives
 * loading, saving and defaulting of the brush, colour, pattern and gradient, with quiet stores
 * while loading and reporting setters elsewhere. Activation loads the brush group, starts
 * listening for preset changes and rebuilds the cursor; deactivation saves the group and takes
 * down helpers, timers, caches and the observer. Classes have to be registered before a tool class
 * can be looked up by type or an object built by class name.
 */
#include "engine/tools/KivTool.h"

#include "engine/tools/KivBlurTool.h"
#include "engine/tools/KivCloneTool.h"
#include "engine/tools/KivHealTool.h"
#include "engine/tools/KivBrushPreviewTool.h"
#include "engine/tools/KivBurnTool.h"
#include "engine/tools/KivDodgeTool.h"
#include "engine/tools/KivElastifyTool.h"
#include "engine/tools/KivEraserTool.h"
#include "engine/tools/KivHelper.h"
#include "engine/tools/KivImageHelper.h"
#include "engine/tools/KivImageHelperDelegate.h"
#include "engine/tools/KivModifierKeys.h"
#include "engine/tools/KivFeatureTool.h"
#include "engine/tools/KivNullTool.h"
#include "engine/tools/KivOperationTool.h"
#include "engine/tools/KivPaintTool.h"
#include "engine/tools/KivPanTool.h"
#include "engine/tools/KivPencilTool.h"
#include "engine/tools/KivRotateTool.h"
#include "engine/tools/KivSelectEllipseTool.h"
#include "engine/tools/KivFreeTransformTool.h"
#include "engine/tools/KivGuidelinesTool.h"
#include "engine/tools/KivCropTool.h"
#include "engine/tools/KivTextTool.h"
#include "engine/tools/KivMoveTool.h"
#include "engine/tools/KivSelectLassoTool.h"
#include "engine/tools/KivSelectMagicWandTool.h"
#include "engine/tools/KivBucketFillTool.h"
#include "engine/tools/KivFillTool.h"
#include "engine/tools/KivFillToolSupport.h"
#include "engine/tools/KivGradientFillTool.h"
#include "engine/brush/KivGradientItem.h"
#include "engine/brush/KivPatternItem.h"
#include "engine/tools/KivPatternBucketFillTool.h"
#include "engine/tools/KivPatternFillTool.h"
#include "engine/tools/KivSelectPolyLassoTool.h"
#include "engine/tools/KivSelectRectTool.h"
#include "engine/tools/KivSelectionToolsDispatcher.h"
#include "engine/tools/KivSharpenTool.h"
#include "engine/tools/KivSmudgeTool.h"
#include "engine/tools/KivWetPaintTool.h"
#include "engine/tools/KivEyedropperTool.h"
#include "engine/tools/KivSpongeTool.h"
#include "engine/tools/KivToolDocument.h"
#include "engine/tools/KivToolSettings.h"
#include "engine/tools/KivToolType.h"
#include "engine/tools/KivZoomTool.h"

#include "engine/brush/KivBlurSharpenDrawable.h"
#include "engine/brush/KivCloneDrawable.h"
#include "engine/brush/KivBrushInterface.h"
#include "engine/brush/KivPaintDrawable.h"
#include "engine/brush/KivWetPaintDrawable.h"
#include "engine/brush/KivStamp.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/presets/KivBrushesContainerInterface.h"
#include "engine/presets/KivBrushesPresetContainer.h"
#include "engine/document/KivImage3.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/presets/KivColorsPresetContainer.h"
#include "engine/properties/KivClassRegistry.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivRequests.h"
#include "engine/storage/KivUnimplementedMethodError.h"

#include "foundation/KivObserver.h"
#include "foundation/UIImageAdditions.h"

#include "platform/CGRect.h"
#include "platform/Color.h"
#include "platform/MainScreen.h"
#include "platform/MainTimer.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

#include <QPainter>
#include <QPen>
#include <QTransform>

#include <algorithm>
#include <cmath>

// Posted without a payload, so a listener has to find the tool by other means.
const QString KivTool::UpdateControlsRequestNotification = QStringLiteral("KivToolUpdateControlsRequest");
// Carries a map with the key "event", plus "object" when the caller supplied one.
const QString KivTool::ContextMenuRequestNotification = QStringLiteral("KivToolContextMenuRequest");

namespace {


// The blend-mode entry of a brush that sets no blend mode on its tool.
constexpr qint64 AutosetBlendingDisabled = 31;

// The four objects a tool may carry, in the order their slots are declared.
const QString ColorKey = QStringLiteral("color");
const QString PatternKey = QStringLiteral("pattern");
const QString BrushKey = QStringLiteral("brush");
const QString GradientKey = QStringLiteral("gradient");

// The outline is capped at this many points: larger brushes show four rings inside it.
constexpr double CursorOutlineLimit = 500.0;

// Returns the error instead of throwing it, so the throw stays visible in the calling method and a
// method with a return value needs no dummy return after it.
KivUnimplementedMethodError unimplemented(const char* selector, const QString& className) {
    return KivUnimplementedMethodError(QStringLiteral("%1 in %2").arg(QLatin1String(selector), className));
}

// Paints in white; the cursor code adds a black border afterwards so that the shape shows on light
// and dark images alike.
void fillRects(QPainter& context, std::initializer_list<QRectF> rects) {
    for (const QRectF& r : rects) context.fillRect(r, Qt::white);
}

// Width and height measure the path, and the pen straddles it. A path 10 wide with a pen of 1
// therefore covers diameters from 9 to 11, which callers must allow for when they want strokes to
// meet.
void strokeEllipse(QPainter& context, CGPoint centre, double width, double height, const QColor& color,
                   double lineWidth) {
    QPen pen(color);
    pen.setWidthF(lineWidth);
    context.setPen(pen);
    context.setBrush(Qt::NoBrush);
    context.drawEllipse(QRectF(centre.x - width / 2.0, centre.y - height / 2.0, width, height));
}

// How the tool holds each of the objects it may carry, in the order they are
// written: the key, the item class, whether the tool needs it, and its field.
struct ObjectKind {
    // The same string names the object in the saved dictionary, the property set and the
    // accessors. If it changed, readDictionary would no longer find the object in dictionaries
    // already saved and would use a default instead.
    const QString& key;
    // Looked up in the class registry at the time of use, so it has to match the name under which
    // the preset class is registered.
    const char* className;
    // The default object and the object read from a dictionary; for kinds
    // without them, the registered class named above makes both.
    std::shared_ptr<KivPresetItem> (*makeDefault)();
    std::shared_ptr<KivPresetItem> (*read)(const QVariantMap&);
    // Asks the tool itself, so walking the table throws for a tool that leaves needsBrush or
    // needsColor at the base version.
    bool (*needs)(const KivTool&);
    const std::shared_ptr<KivPresetItem>& (*get)(const KivTool&);
    // Stores without the tool's setter, so nothing is reported.
    void (*store)(KivTool&, const std::shared_ptr<KivPresetItem>&);
    // Stores through the tool's setter.
    void (*set)(KivTool&, const std::shared_ptr<KivPresetItem>&);
};

using Item = std::shared_ptr<KivPresetItem>;

// In the store entries the qualified KivToolInterface call bypasses virtual dispatch, so the
// stamp, cursor and change report handled by the tool's own setters are left alone; the set
// entries run all of that. Pattern and gradient have a null reader, which sends readObject to the
// registry. Their default is cast to KivPresetItem, and a failed cast gives null, which
// defaultObjectForKey treats as no default.
const ObjectKind ObjectKinds[] = {
    {BrushKey, "KivBrushPresetItem", []() -> Item { return KivBrushPresetItem::defaultBrush(); },
     [](const QVariantMap& d) -> Item { return KivBrushPresetItem::initWithDictionary(d); },
     [](const KivTool& t) { return t.needsBrush(); },
     [](const KivTool& t) -> const Item& { return t.brush(); },
     [](KivTool& t, const Item& i) { t.KivToolInterface::setBrush(i); }, [](KivTool& t, const Item& i) { t.setBrush(i); }},
    {ColorKey, "KivColorPresetItem", []() -> Item { return KivColorPresetItem::blackColor(); },
     [](const QVariantMap& d) -> Item { return KivColorPresetItem::initWithDictionary(d); },
     [](const KivTool& t) { return t.needsColor(); },
     [](const KivTool& t) -> const Item& { return t.color(); },
     [](KivTool& t, const Item& i) { t.KivToolInterface::setColor(i); }, [](KivTool& t, const Item& i) { t.setColor(i); }},
    {PatternKey, "KivPatternPresetItem",
     []() -> Item { return std::dynamic_pointer_cast<KivPresetItem>(KivPatternItem::defaultPattern()); }, nullptr,
     [](const KivTool& t) { return t.needsPattern(); },
     [](const KivTool& t) -> const Item& { return t.pattern(); },
     [](KivTool& t, const Item& i) { t.KivToolInterface::setPattern(i); },
     [](KivTool& t, const Item& i) { t.setPattern(i); }},
    {GradientKey, "KivGradientPresetItem",
     []() -> Item { return std::dynamic_pointer_cast<KivPresetItem>(KivGradientItem::defaultGradient()); }, nullptr,
     [](const KivTool& t) { return t.needsGradient(); },
     [](const KivTool& t) -> const Item& { return t.gradient(); },
     [](KivTool& t, const Item& i) { t.KivToolInterface::setGradient(i); },
     [](KivTool& t, const Item& i) { t.setGradient(i); }},
};

// Compares by text and returns null for a key outside the table; callers have to test for that.
const ObjectKind* objectKind(const QString& key) {
    for (const ObjectKind& kind : ObjectKinds)
        if (kind.key == key) return &kind;
    return nullptr;
}

// The lookup is repeated on each call and not cached, so a class registered after an earlier
// failed lookup is still found.
const KivPresetItemClass* objectClass(const ObjectKind& kind) {
    return KivClassRegistry::shared().classNamed(QString::fromLatin1(kind.className));
}

// Prefers the kind's own reader and falls back to the registered class. The result can be null
// when no class is found; readDictionary copes by letting attachNecessaryObjects fill the gap.
Item readObject(const ObjectKind& kind, const QVariantMap& dictionary) {
    if (kind.read) return kind.read(dictionary);
    const KivPresetItemClass* itemClass = objectClass(kind);
    return itemClass ? itemClass->instantiateWithDictionary(dictionary) : nullptr;
}

}  // namespace

// Class ---------------------------------------------------------------------------------------

const KivToolClass& KivTool::itemClass() {
    // A function-local static is built on the first call and keeps one address until the program
    // exits, so the registry can refer to it and the order of static initialisation across files
    // does not matter.
    static const KivToolClass c(QStringLiteral("KivTool"), nullptr, &KivToolInterface::itemClass(), 0);
    return c;
}

// Has to run before classFromType or a registry-based read can succeed. Besides the classes it
// installs shared hooks: the selection dispatcher, the brush preview painter and the
// separate-colour test. The dispatcher is created only when none is set, so one installed earlier
// is kept.
void KivTool::registerClasses() {
    KivClassRegistry::shared().registerClass(itemClass());
    for (const KivToolClass* toolClass : {&KivPanTool::itemClass(), &KivZoomTool::itemClass(),
                                          &KivRotateTool::itemClass(), &KivNullTool::itemClass(),
                                          &KivOperationTool::itemClass(), &KivFeatureTool::itemClass()}) {
        KivClassRegistry::shared().registerClass(*toolClass);
    }
    // The painting tools, and the drawables their layers paint through.
    for (const KivToolClass* toolClass :
         {&KivFreehandTool::itemClass(), &KivPaintTool::itemClass(), &KivPencilTool::itemClass(),
          &KivEraserTool::itemClass(), &KivSpongeTool::itemClass(), &KivDodgeTool::itemClass(),
          &KivBurnTool::itemClass(), &KivBrushPreviewTool::itemClass(), &KivBlurTool::itemClass(),
          &KivSharpenTool::itemClass(), &KivCloneTool::itemClass(), &KivHealTool::itemClass(),
          &KivSmudgeTool::itemClass(), &KivWetPaintTool::itemClass(), &KivEyedropperTool::itemClass()})
        KivClassRegistry::shared().registerClass(*toolClass);
    KivClassRegistry::shared().registerClass(KivElastifyTool::itemClass());
    // The selection tools.
    for (const KivToolClass* toolClass :
         {&KivSelectTool::itemClass(), &KivSelectShapeTool::itemClass(), &KivSelectRectTool::itemClass(),
          &KivSelectEllipseTool::itemClass(), &KivSelectMagicWandTool::itemClass(), &KivSelectLassoTool::itemClass(),
          &KivSelectPolyLassoTool::itemClass()})
        KivClassRegistry::shared().registerClass(*toolClass);
    KivClassRegistry::shared().registerClass(KivGuidelinesTool::itemClass());
    KivClassRegistry::shared().registerClass(KivFreeTransformTool::itemClass());
    KivClassRegistry::shared().registerClass(KivMoveTool::itemClass());
    KivClassRegistry::shared().registerClass(KivCropTool::itemClass());
    KivClassRegistry::shared().registerClass(KivTextTool::itemClass());
    // The fill tools, and the drawables they fill through.
    for (const KivToolClass* toolClass :
         {&KivBucketFillTool::itemClass(), &KivPatternBucketFillTool::itemClass(), &KivLayerFillTool::itemClass(),
          &KivFillTool::itemClass(), &KivPatternFillTool::itemClass(), &KivGradientFillTool::itemClass()})
        KivClassRegistry::shared().registerClass(*toolClass);
    KivFillToolSupport::registerDrawables();
    // The selection's undo steps keep the shape tools' handles; the transform
    // commands start the free transform tool.
    if (!KivSelectionTools::shared()) KivSelectionTools::setShared(std::make_shared<KivSelectionToolsDispatcher>());
    KivPaintDrawable::registerClasses();
    KivImage3::setBrushPreviewPainter(&KivBrushPreviewTool::paintPreview);
    KivBlurSharpenDrawable::registerClass();
    KivWetPaintDrawable::registerClass();
    KivCloneDrawable::registerClasses();
    // The colours library keeps the eraser's colour apart when the user asks for it.
    KivColorsPresetContainer::setSeparatedColorTest([](const KivToolInterface& tool) {
        // The pointer form of the cast gives null instead of throwing when the interface is not a
        // KivTool, and such a tool then counts as having no separate colour.
        const auto* kivTool = dynamic_cast<const KivTool*>(&tool);
        return kivTool && kivTool->separatedColor();
    });
}

// Goes from type to class name to registry entry. The result is null when the type has no class
// name, and also when the entry found is not a tool class, because the cast then fails.
const KivToolClass* KivTool::classFromType(qint64 type) {
    const auto className = KivToolTypeClassName(type);
    if (!className) return nullptr;
    return dynamic_cast<const KivToolClass*>(KivClassRegistry::shared().classNamed(*className));
}

qint64 KivTool::typeFromName(const QString& name) {
    return KivToolTypeFromName(name);
}

std::optional<QString> KivTool::typeName() const {
    return KivToolTypeName(type());
}

// The accessors are added before the base initialisation runs, so the four names already resolve
// during it. They capture this, so they must not be used once the tool is gone.
void KivTool::commonInit() {
    // The property set reaches the four objects by name.
    const auto accessor = [this](const QString& key, auto get, auto set) {
        // The write side casts to KivPresetItem, so an object of another type arrives at the
        // setter as null and empties the slot. It uses the tool's own setter, which means a write
        // by name reports a change just as a direct call does.
        accessors().addObject(
            key, [this, get]() -> std::shared_ptr<Copying> { return get(*this); },
            [this, set](const std::shared_ptr<Copying>& object) {
                set(*this, std::dynamic_pointer_cast<KivPresetItem>(object));
            });
    };
    using Item = std::shared_ptr<KivPresetItem>;
    accessor(ColorKey, [](const KivTool& t) { return t.color(); }, [](KivTool& t, const Item& i) { t.setColor(i); });
    accessor(PatternKey, [](const KivTool& t) { return t.pattern(); },
             [](KivTool& t, const Item& i) { t.setPattern(i); });
    accessor(BrushKey, [](const KivTool& t) { return t.brush(); }, [](KivTool& t, const Item& i) { t.setBrush(i); });
    accessor(GradientKey, [](const KivTool& t) { return t.gradient(); },
             [](KivTool& t, const Item& i) { t.setGradient(i); });
    KivToolInterface::commonInit();
    // A tool has no name until it is given one or takes its class's.
    setNameQuiet(QString());
    helpersArr_.clear();
    storedCoalescedEvents_.clear();
}

// Names just the objects the tool needs, although accessors exist for all four. The needs methods
// are called here, so their overrides must give their answer by the time the properties are built.
void KivTool::buildProperties() {
    if (needsColor()) properties()->addObjectNamed(ColorKey, false);
    if (needsPattern()) properties()->addObjectNamed(PatternKey, false);
    if (needsBrush()) properties()->addObjectNamed(BrushKey, false);
    if (needsGradient()) properties()->addObjectNamed(GradientKey, false);
    KivToolInterface::buildProperties();
}

// Identity ------------------------------------------------------------------------------------

bool KivTool::isEqual(const KivPresetItem& other) const {
    if (this == &other) return true;
    // The test has a direction: the other item must be of this tool's class or a subclass of it. A
    // base tool can therefore equal an instance of a subclass, but not the other way round.
    if (!other.presetClass().isSubclassOfClass(presetClass())) return false;
    if (!other.properties() || !properties() || !properties()->isEqual(*other.properties())) return false;
    // An unnamed other item matches whatever this tool is called. With equal properties, a tool
    // named "Soft" equals an unnamed one, but the unnamed one asked about "Soft" answers false.
    return other.name().isEmpty() || other.name() == name();
}

// Tries the kind's own default first, then a plain instance of the registered class. An unknown
// key gives null, and so does a class that cannot be found, so the caller may not assume an
// object.
std::shared_ptr<KivPresetItem> KivTool::defaultObjectForKey(const QString& key) {
    const ObjectKind* kind = objectKind(key);
    if (!kind) return nullptr;
    if (kind->makeDefault)
        if (Item made = kind->makeDefault()) return made;
    const KivPresetItemClass* itemClass = objectClass(*kind);
    return itemClass ? itemClass->instantiate() : nullptr;
}

// Replaces the held objects in two passes, first emptying the slots and then filling those the
// tool needs. Both passes use store, so the objects read here do not show up as edits by the user.
void KivTool::readDictionary(const QVariantMap& dictionary) {
    KivToolInterface::readDictionary(dictionary);
    // Clears all four kinds, including those the tool does not need, so that nothing from the
    // earlier state survives the load.
    for (const ObjectKind& kind : ObjectKinds) {
        if (const Item& held = kind.get(*this)) {
            // Must come before the store, which may drop the last reference to the object.
            held->cleanup();
            kind.store(*this, nullptr);
        }
    }
    for (const ObjectKind& kind : ObjectKinds) {
        if (!kind.needs(*this)) continue;
        Item object;
        if (dictionary.contains(kind.key)) {
            // A value that is not a map converts to an empty map, so a malformed entry reaches the
            // reader as an empty dictionary.
            object = readObject(kind, dictionary.value(kind.key).toMap());
        } else {
            object = defaultObjectForKey(kind.key);
        }
        // May store null when reading failed; the slot is then filled in the last step below.
        kind.store(*this, object);
    }
    // Fills slots that are still empty and derives a name if the dictionary gave none. It goes
    // through the reporting setters, unlike the loop above.
    attachNecessaryObjects();
}

// Not const, because saving first gives the tool a default for each needed object it lacks. An
// object that still cannot be made is left out of the result, and readDictionary will look for a
// default when it meets the missing key.
QVariantMap KivTool::dictionaryValue() {
    const QVariantMap item = KivToolInterface::dictionaryValue();
    QVariantMap dictionary;
    for (const ObjectKind& kind : ObjectKinds) {
        if (!kind.needs(*this)) continue;
        if (!kind.get(*this)) kind.set(*this, defaultObjectForKey(kind.key));
        if (const Item& object = kind.get(*this)) dictionary.insert(kind.key, object->dictionaryValue());
    }
    // Inserted last, so if the base class uses one of the object keys too, its value replaces the
    // object's.
    for (auto it = item.begin(); it != item.end(); ++it) dictionary.insert(it.key(), it.value());
    return dictionary;
}

// Safe to repeat: slots already filled and a name already set are left as they are.
void KivTool::attachNecessaryObjects() {
    for (const ObjectKind& kind : ObjectKinds)
        if (kind.needs(*this) && !kind.get(*this)) kind.set(*this, defaultObjectForKey(kind.key));
    if (name().isEmpty()) {
        QString derived = className();
        // Both removals take out every occurrence, not just a prefix or suffix.
        // "KivFreeTransformTool" becomes "FreeTransform", while plain "KivTool" leaves an empty
        // name.
        derived.remove(QStringLiteral("Kiv"));
        derived.remove(QStringLiteral("Tool"));
        setNameQuiet(derived);
    }
}

QString KivTool::toolTipName() const {
    if (shortcut().isEmpty()) return name();
    // Name "Pan" with shortcut "H" gives "Pan  [H]". Passing both strings to one arg call fills
    // the places together, so a name that contains "%2" is not filled in by mistake.
    return QStringLiteral("%1  [%2]").arg(name(), shortcut());
}

void KivTool::updateControls() {
    NotificationCenter::defaultCenter()->postNotification(Notification(UpdateControlsRequestNotification));
}

// Preset objects --------------------------------------------------------------------------------

std::shared_ptr<KivStamp> KivTool::brushStamp() const {
    // Null both when there is no brush and when the brush does not offer the brush interface. The
    // methods below rely on this single test to cover tools without a brush.
    const auto tipped = std::dynamic_pointer_cast<KivBrushInterface>(brush());
    return tipped ? tipped->stamp() : nullptr;
}

void KivTool::setBrush(const std::shared_ptr<KivPresetItem>& brush) {
    // Compares pointers, not contents. Setting the same object again does nothing even if it was
    // edited in between; such edits arrive through presetItemChanged.
    if (brush == this->brush()) return;
    KivToolInterface::setBrush(brush);
    // Hard edges are a setting of the tool but take effect in the stamp, so they have to be pushed
    // into each new brush. This must follow the store above, because brushStamp reads the brush
    // now held.
    if (const auto tip = brushStamp()) tip->setHardEdges(hardEdge());
    const auto container = KivBrushPresetItem::brushesContainer();
    const auto presetBrush = std::dynamic_pointer_cast<KivBrushPresetItem>(brush);
    if (container && presetBrush) container->storePatternDataFromBrush(*presetBrush);
    // The cursor depends on the size and angle of the stamp. It is rebuilt before the change is
    // reported, so whoever reacts to the report finds the new cursor in place.
    updateCursor();
    objectChanged(QStringLiteral("brush"));
}

void KivTool::setColor(const std::shared_ptr<KivPresetItem>& color) {
    // Pointer comparison again: a different colour object with the same colour value is still
    // stored and reported. The pattern and gradient setters follow the same rule.
    if (color == this->color()) return;
    KivToolInterface::setColor(color);
    objectChanged(QStringLiteral("color"));
}

void KivTool::setPattern(const std::shared_ptr<KivPresetItem>& pattern) {
    if (pattern == this->pattern()) return;
    KivToolInterface::setPattern(pattern);
    objectChanged(QStringLiteral("pattern"));
}

void KivTool::setGradient(const std::shared_ptr<KivPresetItem>& gradient) {
    if (gradient == this->gradient()) return;
    KivToolInterface::setGradient(gradient);
    objectChanged(QStringLiteral("gradient"));
}

// Connected in activate and disconnected in deactivate, so edits to a held object are noticed here
// just while the tool is in use.
void KivTool::presetItemChanged(const Notification& notification) {
    const auto item = notification.object().toMap().value(QStringLiteral("presetItem")).value<std::shared_ptr<KivPresetItem>>();
    // Needed for more than the missing payload: a null item would compare equal to any empty slot
    // below and mark the tool as changed.
    if (!item) return;
    if (item == color() || item == brush() || item == pattern() || item == gradient()) {
        childObjectOrPropertyChanged();
        childObjectOrPropertyChanged_ = true;
    }
    // The stamp is an object separate from the brush and sends its own notifications. A change to
    // it alters the outline of the cursor, hence the rebuild and redraw, which the first test does
    // not do.
    const auto tip = brushStamp();
    if (tip && item == tip) {
        updateCursor();
        if (const auto document = KivToolDocument::active()) document->redrawCursor();
        childObjectOrPropertyChanged_ = true;
    }
}

// An edit to a brush or colour held by the tool counts as an unsaved change of the tool itself,
// through the flag that presetItemChanged sets.
bool KivTool::changedAfterLastLoadOrSave() const {
    return KivToolInterface::changedAfterLastLoadOrSave() || childObjectOrPropertyChanged_;
}

void KivTool::resetChangedAfterLastLoadOrSave() {
    childObjectOrPropertyChanged_ = false;
    KivToolInterface::resetChangedAfterLastLoadOrSave();
}

// Activation --------------------------------------------------------------------------------------

void KivTool::loadPresetBrushGroupIfNecessary() {
    if (!needsBrush()) return;
    if (const auto library = KivBrushesPresetContainer::shared())
        library->loadGroupForTool(*this, defaultBuiltinBrushGroupName());
}

// Counterpart of the load at activation; deactivate calls it before tearing anything down, while
// the tool still holds its brush.
void KivTool::savePresetBrushGroupIfNecessary() {
    if (!needsBrush()) return;
    if (const auto library = KivBrushesPresetContainer::shared()) library->saveGroupForTool(*this);
}

// The brush group is loaded first, so the hard edges and the cursor set further down belong to the
// brush the tool ends up with. The active flag is raised near the end, so code called before that
// still sees the tool as inactive.
void KivTool::activate() {
    loadPresetBrushGroupIfNecessary();
    const auto document = KivToolDocument::active();
    if (document) document->enableSnappingToGuidelines();
    layerErrorDisplayed_ = false;
    KivRequestHideInfoBar();
    if (needsBrush())
        if (const auto tip = brushStamp()) tip->setHardEdges(hardEdge());
    // Guards against activation twice in a row: without it the earlier observer would not be
    // cleaned up explicitly before a second one is connected.
    if (presetItemDidChangeObserver_) presetItemDidChangeObserver_->cleanup();
    presetItemDidChangeObserver_ =
        KivObserver::observeNotification(KivPresetItem::DidChangeNotification, this, &KivTool::presetItemChanged);
    // Also forgets a special cursor name or label left over from the previous use of the tool.
    resetCursor();
    if (document) document->addDrawableIfActiveToolNeedsIt();
    active_ = true;
    eventsSinceActivate_ = false;
    // Comes last so that controls refreshed by this request see the tool as active, with its brush
    // and cursor settled.
    updateControls();
}

// Undoes what activation and use have set up. The document is fetched once and may be absent, in
// which case the tool's own state is still cleared.
void KivTool::deactivate() {
    savePresetBrushGroupIfNecessary();
    activateData_.clear();
    const auto document = KivToolDocument::active();
    if (document) document->deleteDrawableIfExists();
    removeAllHelpers();
    // Asks the document whether a temporary manager is in use, so tools that did not start one are
    // unaffected.
    endTempUndoManagerIfNeeded();
    iosCursorImage_ = QImage();
    heldTouchCalls_.clear();
    // Invalidated and not just released, because dropping this pointer alone would not stop a
    // timer that is also held elsewhere.
    if (heldTouchTimer_) heldTouchTimer_->invalidate();
    heldTouchTimer_.reset();
    KivProcessingManager& processing = KivProcessingManager::sharedInstance();
    // Ends the gesture only if one has started, which keeps the start and end calls paired when
    // the tool is switched in the middle of a stroke.
    if (processing.hasToolGestureStarted()) processing.toolGestureEnded();
    // An empty image marks the cache as unset, so the next use draws both cursors afresh.
    cachedCursor_ = QImage();
    cachedStandardToolCursor_ = QImage();
    active_ = false;
    draggedHelper_.reset();
    // Runs after the helpers and the drawable are gone, so the repainted canvas no longer shows
    // them.
    if (document) document->fullRefresh();
    if (presetItemDidChangeObserver_) presetItemDidChangeObserver_->cleanup();
    presetItemDidChangeObserver_.reset();
}

// Saving waits while a helper is dragged or a gesture runs, whatever the tool permits. Otherwise
// an inactive tool allows it, and an active one does so only if saveAllowedWhenActive says yes.
bool KivTool::saveAllowed() const {
    if (draggedHelper_) return false;
    return !gestureStarted_ && (saveAllowedWhenActive() || !active_);
}

void KivTool::eventsWillStart() {
    layerErrorDisplayed_ = false;
}

// Layer requirement ----------------------------------------------------------------------------------

int KivTool::isCorrectLayerSelected() const {
    // The tool's own refusal outranks the other reasons. Next comes visibility, then the kind of
    // layer, so a hidden adjustment layer under a raster tool is reported as hidden, not as the
    // wrong kind.
    if (!isCorrectLayerSelectedForTool()) return static_cast<int>(KivLayerError::Refused);
    const int mode = requiredLayerMode();
    const auto document = KivToolDocument::active();
    const auto layer = document ? document->activeLayer() : std::nullopt;
    // A tool that accepts any layer may work on a hidden one. A missing layer is not treated as
    // hidden; the switch below decides what it means for the mode.
    if (mode != static_cast<int>(KivRequiredLayerMode::Any) && layer && !layer->reallyVisible)
        return static_cast<int>(KivLayerError::Hidden);
    switch (static_cast<KivRequiredLayerMode>(mode)) {
    case KivRequiredLayerMode::Raster:
        return static_cast<int>(layer && layer->raster ? KivLayerError::None : KivLayerError::NotRaster);
    case KivRequiredLayerMode::RasterOrText:
        if (!layer) return static_cast<int>(KivLayerError::NotRaster);
        return static_cast<int>(layer->raster || layer->text ? KivLayerError::None : KivLayerError::NotRasterOrText);
    case KivRequiredLayerMode::Adjustment:
        return static_cast<int>(layer && layer->adjustment ? KivLayerError::None : KivLayerError::NotAdjustment);
    // Covers the mode that accepts anything, which needs no layer at all.
    default:
        return static_cast<int>(KivLayerError::None);
    }
}

// Returns whether the tool is blocked, not whether an alert appeared. A refusal by the tool itself
// has no entry in the table, so it returns true without showing a message.
bool KivTool::showlayerErrorAlertIfNecessary() const {
    struct Alert {
        KivLayerError error;
        const char* title;
        const char* description;
    };
    static const Alert alerts[] = {
        {KivLayerError::NotRaster, "Select raster layer", "This tool works only with raster layers."},
        {KivLayerError::NotRasterOrText, "Select raster or text layer",
         "This tool works only with raster or text layers."},
        {KivLayerError::Hidden, "Current layer is hidden", "This tool works only with visible layers."},
        {KivLayerError::NotAdjustment, "Select adjustment layer", "This tool works only with adjustment layers."},
    };
    const auto error = static_cast<KivLayerError>(isCorrectLayerSelected());
    if (error == KivLayerError::None) return false;
    for (const Alert& alert : alerts) {
        if (alert.error != error) continue;
        KivRequestShowAlert(QString::fromUtf8(alert.title), QString::fromUtf8(alert.description));
    }
    return true;
}

// Copies a value only if the tool has that property and the brush sets it. For flow and opacity,
// zero or less means not set. A brush with flow 0.8, opacity 0 and blending 31 therefore changes
// the tool's flow and leaves its opacity and blend mode as they were.
void KivTool::autosetFlowAndOpacityFromBrush(const KivPresetItem& brush) {
    const auto& from = brush.properties();
    const auto& to = properties();
    if (!from || !to) return;
    const float flow = from->floatForKey(QStringLiteral("autosetFlow"));
    const float opacity = from->floatForKey(QStringLiteral("autosetOpacity"));
    const qint64 blending = from->integerForKey(QStringLiteral("autosetBlending"));
    if (to->hasPropertyForKey(QStringLiteral("flow")) && flow > 0.0f) to->setFloat(flow, QStringLiteral("flow"));
    if (to->hasPropertyForKey(QStringLiteral("opacity")) && opacity > 0.0f)
        to->setFloat(opacity, QStringLiteral("opacity"));
    // Zero cannot mean "not set" here as it does above, since a blending value of 0 is passed on
    // like any other; the separate constant marks that case.
    if (to->hasPropertyForKey(QStringLiteral("blending")) && blending != AutosetBlendingDisabled)
        to->setFloat(static_cast<float>(blending), QStringLiteral("blending"));
}

// Abstract operations -------------------------------------------------------------------------------

int KivTool::drawableMode() const {
    // This and the four methods after it have to be overridden. The error names the class of the
    // tool it was called on, which shows which subclass lacks the override.
    throw unimplemented("drawableMode:", className());
}

QString KivTool::drawableClass() const {
    throw unimplemented("drawableClass:", className());
}

int KivTool::requiredLayerMode() const {
    throw unimplemented("requiredLayerMode:", className());
}

bool KivTool::needsBrush() const {
    throw unimplemented("needsBrush:", className());
}

// Reached as early as buildProperties, so a subclass without an override fails when its properties
// are built and not at the first stroke.
bool KivTool::needsColor() const {
    throw unimplemented("needsColor:", className());
}

void KivTool::rightMouseEvent(const std::shared_ptr<KivEvent>& event) {
    showContextMenuWithEvent(event);
}

// Helpers --------------------------------------------------------------------------------------------

void KivTool::addHelper(const std::shared_ptr<KivHelper>& helper) {
    // A null helper is ignored, so the result of a failed creation can be passed straight in. The
    // canvas is set before show so that the helper has a place to appear, and the list then shares
    // ownership with the caller.
    if (!helper) return;
    helper->setCanvas(KivToolDocument::active());
    helper->show();
    helpersArr_.push_back(helper);
}

namespace {

// Takes the list by reference because a free function cannot reach the tool's own member. If no
// helper can be made it returns null and leaves the list untouched; otherwise the caller and the
// list share the helper.
std::shared_ptr<KivImageHelper> addImageHelper(KivTool& tool, KivImageHelper::Kind kind, bool movable,
                                               std::vector<std::shared_ptr<KivHelper>>& helpers) {
    auto helper = KivImageHelper::make(kind);
    if (!helper) return nullptr;
    helper->setCanvas(KivToolDocument::active());
    // Set before show, so the helper is already movable when it first appears.
    if (movable) helper->setMovable(true);
    helper->show();
    helpers.push_back(helper);
    (void)tool;
    return helper;
}

}  // namespace

std::shared_ptr<KivImageHelper> KivTool::addDotHelper() {
    return addImageHelper(*this, KivImageHelper::Kind::Dot, false, helpersArr_);
}

std::shared_ptr<KivImageHelper> KivTool::addMovableDotHelper() {
    return addImageHelper(*this, KivImageHelper::Kind::Dot, true, helpersArr_);
}

std::shared_ptr<KivImageHelper> KivTool::addMovablePivotHelper() {
    return addImageHelper(*this, KivImageHelper::Kind::Pivot, true, helpersArr_);
}

std::shared_ptr<KivImageHelper> KivTool::addEmptyHelper() {
    return addImageHelper(*this, KivImageHelper::Kind::Empty, false, helpersArr_);
}

// Hides the helper even if it is not in the list, and drops each entry for it if it was added more
// than once.
void KivTool::removeHelper(const std::shared_ptr<KivHelper>& helper) {
    if (!helper) return;
    helper->hide();
    helpersArr_.erase(std::remove(helpersArr_.begin(), helpersArr_.end(), helper), helpersArr_.end());
}

void KivTool::removeAllHelpers() {
    // Works on a copy so that a hide which leads back into removeHelper cannot invalidate the
    // loop. The copy also keeps the helpers alive until the loop is done.
    const auto helpers = helpersArr_;
    for (const auto& helper : helpers) helper->hide();
    helpersArr_.clear();
}

// Makes the present position of each image helper its new starting point; helpers of other kinds
// have no such position here and are skipped.
void KivTool::updateHelpersInitialLocations() {
    for (const auto& helper : helpersArr_)
        if (auto image = std::dynamic_pointer_cast<KivImageHelper>(helper))
            image->setInitialLocationInDocumentSpace(image->locationInDocumentSpace());
}

// Measures in view space, so closeness means distance on screen whatever the zoom. There is no
// distance limit: any movable helper, however far away, can be returned, and null means there is
// none.
std::shared_ptr<KivImageHelper> KivTool::nearestMovabletHelperAtScreenLocation(CGPoint location) const {
    std::shared_ptr<KivImageHelper> nearest;
    float nearestDistance = 0.0f;
    for (const auto& helper : helpersArr_) {
        auto image = std::dynamic_pointer_cast<KivImageHelper>(helper);
        if (!image || !image->movable()) continue;
        const CGPoint p = image->locationInViewSpace();
        const float dx = static_cast<float>(p.x - location.x);
        const float dy = static_cast<float>(p.y - location.y);
        const float distance = std::sqrt(dx * dx + dy * dy);
        // The first candidate is taken without comparison, so the starting distance of zero does
        // no harm. The strict comparison lets the helper added first win a tie.
        if (!nearest || distance < nearestDistance) {
            nearest = image;
            nearestDistance = distance;
        }
    }
    return nearest;
}

// Looks just at the nearest movable helper. One that receives all events counts wherever the
// pointer is, but not if another movable helper lies closer.
bool KivTool::isDraggableHelperBelowScreenLocation(CGPoint location) const {
    const auto helper = nearestMovabletHelperAtScreenLocation(location);
    if (!helper) return false;
    return helper->isTouchedAtScreenLocation(location) || helper->receiveAllEvents();
}

// Snapping is switched on before the delegate is told, so the delegate already works with it, and
// it stays on until endHelper. A helper without a delegate is still set up.
void KivTool::beginHelper(KivImageHelper& helper) {
    helper.setSnapToGuidelines(true);
    if (auto delegate = helper.delegate()) delegate->beginHelper(helper);
}

void KivTool::moveHelper(KivImageHelper& helper) {
    if (auto delegate = helper.delegate()) delegate->moveHelper(helper);
}

// The delegate runs first, so it can finish the drag while snapping is still in force; the
// snapping settings are cleared afterwards.
void KivTool::endHelper(KivImageHelper& helper) {
    if (auto delegate = helper.delegate()) delegate->endHelper(helper);
    helper.setUseSnappingLine(false);
    helper.setSnapToGuidelines(false);
}

void KivTool::hideDynamicGuidelines() {
    // Waits a tenth of a second, then gives up if a new gesture has begun in the meantime, leaving
    // the screen to that gesture. The callback captures nothing, so it does not depend on this
    // tool still existing when it fires.
    MainTimer::scheduledTimer(0.1, [] {
        if (KivProcessingManager::sharedInstance().hasToolGestureStarted()) return;
        if (auto document = KivToolDocument::active()) document->fullRefresh();
    });
}

// Keyboard -------------------------------------------------------------------------------------------

void KivTool::flagsChanged(std::int64_t flags) {
    // The exclusive or leaves just the bits that differ, so a key triggers its hook both when
    // pressed and when released. From 01 to 11 gives 10: the second key changed and the first is
    // merely still held.
    const std::int64_t changed = flags ^ previousKeyboardFlags_;
    if (changed & KivModifierKeys::Command) keyCommandFlagChanged();
    if (changed & KivModifierKeys::Option) keyOptionFlagChanged();
    // Stored after the hooks, so during them the member still holds the earlier state.
    previousKeyboardFlags_ = flags;
}

bool KivTool::isShiftKeyDown() const {
    return KivModifierKeys::isShiftKeyDown();
}

bool KivTool::isControlKeyDown() const {
    return KivModifierKeys::isControlKeyDown();
}

bool KivTool::isOptionKeyDown() const {
    return KivModifierKeys::isOptionKeyDown();
}

bool KivTool::isCommandKeyDown() const {
    return KivModifierKeys::isCommandKeyDown();
}

// Temporary undo manager -------------------------------------------------------------------------------

void KivTool::startTempUndoManager() {
    // Shared with the document, which is told to use it at once. Without an active document the
    // tool merely keeps the new manager.
    tempUndoManager_ = std::make_shared<UndoManager>();
    if (auto document = KivToolDocument::active()) document->startUsingTempUndoManager(tempUndoManager_);
}

// The document stops using the manager before the tool drops its own reference.
void KivTool::endTempUndoManager() {
    if (auto document = KivToolDocument::active()) document->endUsingTempUndoManager();
    tempUndoManager_.reset();
}

void KivTool::endTempUndoManagerIfNeeded() {
    const auto document = KivToolDocument::active();
    if (document && document->isUsingTempUndoManager()) endTempUndoManager();
}

// Requests and statistics ---------------------------------------------------------------------------------

void KivTool::showContextMenuWithEvent(const std::shared_ptr<KivEvent>& event, const QVariant& object) {
    QVariantMap request{{QStringLiteral("event"), QVariant::fromValue(event)}};
    // Left out when there is nothing to pass, so listeners can test for the key itself.
    if (object.isValid()) request.insert(QStringLiteral("object"), object);
    NotificationCenter::defaultCenter()->postNotification(Notification(ContextMenuRequestNotification, request));
}

// Adds the distance gathered since the last call to both stored totals, then resets it so that it
// is not counted twice. With totals of 100 and 40 and a distance of 12, they become 112 and 52.
void KivTool::updateDrawDistance() {
    for (const QString& key : {KivToolSettings::DrawDistance1Key, KivToolSettings::DrawDistance2Key})
        KivToolSettings::setFloat(KivToolSettings::floatForKey(key) + drawDistance_, key);
    drawDistance_ = 0.0f;
}

// Pointer tests -------------------------------------------------------------------------------------------

namespace {

// Without a document the size is zero, which makes the pointer tests below answer false.
CGSize activeViewSize() {
    const auto document = KivToolDocument::active();
    return document ? document->canvasViewSize() : CGSizeZero;
}

}  // namespace

// Tests both axes, and a point exactly on the left or top edge counts as inside, as is usual for
// CGRect. The single-axis tests below are strict and leave out zero.
bool KivTool::eventOverCanvasView(const KivEvent& event) const {
    const CGSize size = activeViewSize();
    return CGRectContainsPoint(CGRectMake(0.0, 0.0, size.width, size.height), event.screenLocation());
}

// Looks at the horizontal position alone, so a pointer above or below the canvas can still pass.
bool KivTool::mouseOverCanvasViewLeftToRight(const KivEvent& event) const {
    const double x = event.screenLocation().x;
    return 0.0 < x && x < activeViewSize().width;
}

// Same right-hand limit as the canvas test but a later start: x = 10 passes there and fails here.
bool KivTool::mouseOverRulerViewLeftToRight(const KivEvent& event) const {
    const double x = event.screenLocation().x;
    return 18.0 < x && x < activeViewSize().width;
}

// Vertical counterpart with its own start: y = 40 passes the canvas test and fails this one.
bool KivTool::mouseOverRulerViewBottomToTop(const KivEvent& event) const {
    const double y = event.screenLocation().y;
    return 62.0 < y && y < activeViewSize().height;
}

bool KivTool::mouseOverCanvasViewBottomToTop(const KivEvent& event) const {
    const double y = event.screenLocation().y;
    return 0.0 < y && y < activeViewSize().height;
}

// Cursor ---------------------------------------------------------------------------------------------------

void KivTool::updateCursor() {
    // The user's setting hides the cursor, shown by an empty image, but either force flag
    // overrides it. A force flag also gives the brush outline to a tool that needs no brush.
    const bool show = KivToolSettings::boolForKey(KivToolSettings::ShowCursorKey);
    if (needsBrush() || forceBrushCursor() || forceUpdatingCursor_) {
        iosCursorImage_ = show || forceBrushCursor() || forceUpdatingCursor_ ? standardToolWithBrushCursor() : QImage();
    } else {
        iosCursorImage_ = show ? standardToolCursor() : QImage();
    }
}

// Clears the two fields directly and not through their setters. That way the cursor is rebuilt
// once, and also when both were already empty.
void KivTool::resetCursor() {
    specialCursorName_.clear();
    toolCursorLabel_.clear();
    updateCursor();
}

void KivTool::setSpecialCursorName(const QString& name) {
    if (name == specialCursorName_) return;
    specialCursorName_ = name;
    updateCursor();
}

void KivTool::setToolCursorLabel(const QString& label) {
    if (label == toolCursorLabel_) return;
    toolCursorLabel_ = label;
    updateCursor();
}

void KivTool::setForceUpdatingCursor(bool force) {
    if (force == forceUpdatingCursor_) return;
    forceUpdatingCursor_ = force;
    updateCursor();
}

// An empty result means there is no stamp, which is different from a stamp of size zero;
// circleCursorScreenSize treats both as the smallest cursor.
std::optional<CGSize> KivTool::cursorTipScatterSize() const {
    const auto tip = brushStamp();
    if (!tip) return std::nullopt;
    const CGPoint size = tip->scatterSize();
    return CGSizeMake(size.x, size.y);
}

// In radians, since the cursor drawing passes it to rotateRadians. Stamps without an angle
// property count as unrotated.
float KivTool::cursorTipAngle() const {
    const auto tip = brushStamp();
    if (!tip || !tip->properties() || !tip->properties()->hasPropertyForKey(QStringLiteral("angle"))) return 0.0f;
    return tip->properties()->floatForKey(QStringLiteral("angle"));
}

CGSize KivTool::circleCursorScreenSize() const {
    const CGSize tip = cursorTipScatterSize().value_or(CGSizeZero);
    const auto document = KivToolDocument::active();
    const float zoom = document ? document->zoom() : 1.0f;
    const float scale = static_cast<float>(MainScreen::scale());
    // Subtracting a half before rounding in effect rounds down to whole points, and 2 is the
    // minimum so that a tiny brush stays visible. At zoom 1 and scale 2, a tip of 101 gives 50.5 -
    // 0.5 = 50, while a tip of 3 gives 1 and is raised to 2.
    const auto onScreen = [&](double v) { return std::max(std::round(v * zoom / scale - 0.5), 2.0); };
    return CGSizeMake(onScreen(tip.width), onScreen(tip.height));
}

QImage KivTool::standardToolWithBrushCursor() {
    const CGSize size = circleCursorScreenSize();
    const float angle = brush() ? cursorTipAngle() : 0.0f;
    // Size and angle are the whole key of the cache. Zooming or editing the tip counts only if it
    // changes one of them, so repeated calls during a stroke are cheap.
    if (!cachedCursor_.isNull() && cachedCursorScreenSize_ == size && cachedCursorAngle_ == angle) return cachedCursor_;

    const QImage outline = circleCursorImageWithSize(size, angle);
    const QImage cross = imageWithBorderColor(smallCrossCursorImage(), Color::blackColor(), 0.5f);
    const CGSize outlineSize = sizeInPoints(outline);
    cachedCursor_ = imageWithCGBlock(
        [&](QPainter& context, CGSize imageSize) {
            drawInRect(outline, CGRectMake(0.0, 0.0, imageSize.width, imageSize.height), 0.6, context, false);
            // Small outlines get no cross because it would fill them. Both sides must exceed 20,
            // so a long, thin brush has none either.
            if (size.width > 20.0 && size.height > 20.0) {
                const double scale = MainScreen::scale();
                const CGSize crossSize = sizeInPoints(cross);
                // Moves the cross to whole device pixels so that its thin bars stay sharp. At
                // scale 2 an offset of 23.3 becomes 46.6, rounds to 47 and gives 23.5.
                const auto snap = [scale](double c) { return std::round(c * scale) / scale; };
                const double x = snap((imageSize.width - crossSize.width) / 2.0);
                const double y = snap((imageSize.height - crossSize.height) / 2.0);
                drawInRect(cross, CGRectMake(x, y, crossSize.width, crossSize.height), 0.6, context, false);
            }
        },
        outlineSize);
    cachedCursorScreenSize_ = size;
    cachedCursorAngle_ = angle;
    return cachedCursor_;
}

// Depends on neither brush nor zoom, so the cached image needs no key and lasts until deactivate
// clears it.
QImage KivTool::standardToolCursor() {
    if (!cachedStandardToolCursor_.isNull()) return cachedStandardToolCursor_;
    const QImage cross = imageWithBorderColor(bigCrossCursorImage(), Color::blackColor(), 0.5f);
    const CGSize crossSize = sizeInPoints(cross);
    cachedStandardToolCursor_ = imageWithCGBlock(
        [&](QPainter& context, CGSize imageSize) {
            drawInRect(cross, CGRectMake(0.0, 0.0, imageSize.width, imageSize.height), 0.8, context, false);
        },
        crossSize);
    return cachedStandardToolCursor_;
}

// Draws the outline on a square, transparent-margin image. The drawing block runs with the ellipse
// size already fixed, so the ring count and the rotation do not change the size of the image.
QImage KivTool::circleCursorImageWithSize(CGSize size, float angle) const {
    const double w = size.width;
    const double h = size.height;
    const bool large = w > CursorOutlineLimit || h > CursorOutlineLimit;
    CGSize ellipse = CGSizeMake(w + 2.0, h + 2.0);
    if (large) {
        // Shrinks the longer side to the limit and keeps the proportions. For 1000 by 400 the
        // ellipse becomes 502 by 202, since 500 * 400 / 1000 is 200 and both sides get the margin
        // of 2.
        ellipse = w > h ? CGSizeMake(CursorOutlineLimit + 2.0, CursorOutlineLimit * h / w + 2.0)
                        : CGSizeMake(CursorOutlineLimit * w / h + 2.0, CursorOutlineLimit + 2.0);
    }
    // A square with the longer axis as its side holds the ellipse at any rotation. A brush of 50
    // by 30 has an ellipse of 52 by 32 and an image of 54 by 54.
    const double side = std::ceil(std::max(ellipse.width, ellipse.height) + 2.0);
    return imageWithCGBlock(
        [&](QPainter& context, CGSize imageSize) {
            context.save();
            context.setRenderHint(QPainter::Antialiasing, true);
            const CGPoint centre = CGPointMake(imageSize.width / 2.0, imageSize.height / 2.0);
            // Shifts the centre to the origin, turns, and shifts back; without the two shifts the
            // ellipse would swing around the corner of the image.
            QTransform rotation;
            rotation.translate(centre.x, centre.y);
            rotation.rotateRadians(angle);
            rotation.translate(-centre.x, -centre.y);
            context.setTransform(rotation, true);
            const int rings = large ? 4 : 1;
            for (int k = 1; k <= rings; ++k) {
                const double fraction = large ? k / 4.0 : 1.0;
                // The rings of a large brush fade outwards. They lie at 1/4, 1/2, 3/4 and the full
                // size, with opacities of about 0.83, 0.67, 0.5 and 0.33.
                context.setOpacity(large ? 1.0 - k / 6.0 : 1.0);
                // The two strokes meet without overlapping. For a diameter of 52 the black pen of
                // 0.5 on a path of 51.5 covers 51 to 52, and the white pen of 1 on a path of 50
                // covers 49 to 51. The dark and light pair stays visible on any background.
                strokeEllipse(context, centre, ellipse.width * fraction - 0.5, ellipse.height * fraction - 0.5,
                              Qt::black, 0.5);
                strokeEllipse(context, centre, ellipse.width * fraction - 2.0, ellipse.height * fraction - 2.0,
                              Qt::white, 1.0);
            }
            context.restore();
        },
        CGSizeMake(side, side));
}

// The bars are half a point thick, which is one device pixel at scale 2.
QImage KivTool::smallCrossCursorImage() {
    return imageWithCGBlock(
        [](QPainter& context, CGSize) { fillRects(context, {QRectF(0, 3, 7, 0.5), QRectF(3, 0, 0.5, 7)}); },
        CGSizeMake(7.0, 7.0));
}

QImage KivTool::bigCrossCursorImage() {
    return imageWithCGBlock(
        [](QPainter& context, CGSize) {
            // Four arms leave the middle open from 7 to 12, so the spot under the pointer stays
            // visible. The bars run from 9 to 10, centred on 9.5, half of the 19-point image.
            fillRects(context, {QRectF(0, 9, 7, 1), QRectF(12, 9, 7, 1), QRectF(9, 0, 1, 7), QRectF(9, 12, 1, 7)});
        },
        CGSizeMake(19.0, 19.0));
}
