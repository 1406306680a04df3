/*
 * Carries edits of keyed values from callers to the properties and their owner, and records those
 * edits with the document's undo manager. Float writes go through setFloat, which converts, rounds
 * and limits the value; changeValue then wraps the store in a will and a did call to the owner.
 * Bulk updates and resets reuse that path under a QuietBracket, which raises the two suppression
 * flags for the duration. Objects are not held here but read and written through the owner's
 * accessors, so without a live owner they read as none. Undo steps call back into the same
 * setters, and an open modal edit holds single-property steps back until it is applied or
 * cancelled.
 */
#include "engine/properties/KivProperties.h"

#include "engine/properties/KivPresetManager.h"

#include "engine/properties/KivActiveImage.h"
#include "engine/properties/KivBindingTableController.h"
#include "engine/properties/KivBindingView.h"
#include "engine/properties/KivObjectAccessors.h"
#include "engine/properties/KivPropertiesAction.h"
#include "engine/properties/KivPropertiesDelegate.h"
#include "engine/properties/KivPropertiesImage.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/MVActionProtocol.h"
#include "engine/properties/MVControlProtocol.h"
#include "engine/properties/NSUndoManagerDetails.h"

#include "platform/UndoManager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <atomic>
#include <cmath>
#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

namespace {

// The property under this key feeds unit conversion, so pixelPerInch looks it up and bulk updates
// apply it before the other keys.
const QString kResolutionKey = QStringLiteral("resolution");
constexpr float kFallbackPixelPerInch = 72.0f;

// Values remembered per owner class and key, shared by every set of the process.
std::map<QString, float>& rememberedValues() {
    static std::map<QString, float> store;
    return store;
}

// Atomic, so sets created on different threads still get different numbers. Counting starts at 1,
// which leaves the field's initial 0 unused by a constructed set.
quint64 nextSerialNumber() {
    static std::atomic<quint64> next{1};
    return next++;
}

// The name of an object's class as its source spells it.
QString classNameOf(const KivPropertiesDelegate& object) {
    const char* mangled = typeid(object).name();
    // The demangler returns a malloc'ed buffer, or null on failure, in which case the mangled name
    // serves instead. QString copies the text before the buffer is freed, and freeing null does
    // nothing.
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    return name;
}

}  // namespace

// Sets both suppression flags for its lifetime when quiet, then puts back what they were.
class KivProperties::QuietBracket {
public:
    QuietBracket(KivProperties& set, bool quiet)
        : set_(set), quiet_(quiet), notifications_(set.blockNotifications_), delegate_(set.blockDelegate_) {
        if (quiet_) set_.blockNotifications_ = set_.blockDelegate_ = true;
    }
    ~QuietBracket() {
        // A bracket that is not quiet leaves the flags alone, so a suppression already in force
        // from disableDelegate or an outer bracket still holds inside it.
        if (!quiet_) return;
        set_.blockNotifications_ = notifications_;
        set_.blockDelegate_ = delegate_;
    }
    QuietBracket(const QuietBracket&) = delete;
    QuietBracket& operator=(const QuietBracket&) = delete;

private:
    KivProperties& set_;
    bool quiet_;
    bool notifications_;
    bool delegate_;
};

KivProperties::KivProperties()
    : identifier_(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()),
      serialNumber_(nextSerialNumber()) {
    // Creates the shared store before this set is complete, so that at exit a set with static
    // lifetime is destroyed before the store.
    rememberedValues();
}

// Undo registration and object binding call shared_from_this, which throws for a set that no
// shared_ptr owns. Creating sets through here meets that condition.
std::shared_ptr<KivProperties> KivProperties::properties() {
    return std::make_shared<KivProperties>();
}

// Membership ----------------------------------------------------------------------

void KivProperties::addProperty(const std::shared_ptr<KivProperty>& property, const QString& key) {
    // The property gets only a weak link back to the set, since the set owns it and a strong link
    // would form a cycle. The recall comes last because it finds the property through the map, and
    // it does nothing without a delegate: set the delegate before adding properties if remembered
    // values are to return.
    if (!property) return;
    property->setProperties(weak_from_this());
    property->setPropertiesKey(key);
    properties_[key] = property;
    ++membershipChanges_;
    recallValueForKey(key);
}

void KivProperties::addObjectNamed(const QString& name, const std::optional<QString>& defaultObjectName,
                                   bool nilAllowed) {
    // Names are not checked for duplicates. Lookups return the first slot with a name, while the
    // bulk methods visit each entry.
    objects_.push_back({name, defaultObjectName, nilAllowed});
}

void KivProperties::addAction(const QString& action, const std::weak_ptr<KivActionTarget>& target) {
    // As with slots, a name added twice resolves to the action that was added first.
    actions_.push_back(KivPropertiesAction::initWithActionName(action, target));
}

std::shared_ptr<KivProperty> KivProperties::propertyForKey(const QString& key) const {
    const auto it = properties_.find(key);
    return it == properties_.end() ? nullptr : it->second;
}

bool KivProperties::containsProperty(const std::shared_ptr<KivProperty>& property) const {
    for (const auto& [key, p] : properties_)
        if (p == property) return true;
    return false;
}

// The pointer refers into the slot vector, so a later addObjectNamed may invalidate it. Use it at
// once instead of keeping it.
const KivObjectSlot* KivProperties::objectDictForObjectNamed(const QString& name) const {
    for (const KivObjectSlot& slot : objects_)
        if (slot.objectName == name) return &slot;
    return nullptr;
}

// An unknown slot name answers false, the same as a slot that requires an object.
bool KivProperties::objectAllowsNil(const QString& name) const {
    const KivObjectSlot* slot = objectDictForObjectNamed(name);
    return slot && slot->nilAllowed;
}

std::shared_ptr<KivPropertiesAction> KivProperties::propActionForActionName(const QString& name) const {
    for (const auto& action : actions_)
        if (action->actionName() == name) return action;
    return nullptr;
}

QString KivProperties::description() const {
    QStringList lines;
    // The two-argument form of arg fills both places in one pass, so a percent sign followed by a
    // digit in a key is not taken for a placeholder. Lines come out in key order.
    for (const auto& [key, property] : properties_) lines << QStringLiteral("    %1 = %2;").arg(key, property->description());
    return QStringLiteral("{\n%1\n}").arg(lines.join(QLatin1Char('\n')));
}

float KivProperties::pixelPerInch() const {
    if (const auto own = propertyForKey(kResolutionKey)) return own->value();
    // Asks the other set for its plain "resolution" value and not for its pixelPerInch, so the
    // search goes one set deep and cannot recurse.
    const auto resolutionOf = [](const std::shared_ptr<KivPropertiesImage>& image) -> std::optional<float> {
        if (!image) return std::nullopt;
        const auto set = image->properties();
        return set ? std::optional<float>(set->floatForKey(kResolutionKey)) : std::nullopt;
    };
    if (const auto resolution = resolutionOf(image())) return *resolution;
    if (const auto resolution = resolutionOf(KivActiveImage::activeImage())) return *resolution;
    return kFallbackPixelPerInch;
}

// Reading ------------------------------------------------------------------------------

float KivProperties::floatForKey(const QString& key) const {
    const auto p = propertyForKey(key);
    return p ? p->value() : 0.0f;
}

int KivProperties::integerForKey(const QString& key) const {
    // The cast drops the fraction towards zero: 2.9 reads as 2 and -2.9 as -2.
    return int(floatForKey(key));
}

bool KivProperties::boolForKey(const QString& key) const {
    // Tests the float and not its integer part, so 0.4 reads as true here although integerForKey
    // gives 0.
    return floatForKey(key) != 0.0f;
}

float KivProperties::floatPixelsForKey(const QString& key) const {
    const auto p = propertyForKey(key);
    return p ? p->convertToPixelUnit(p->value()) : 0.0f;
}

int KivProperties::integerPixelsForKey(const QString& key) const {
    // Truncates after the conversion to pixels, so a fraction lost here is a fraction of a pixel
    // and not of the property's own unit.
    return int(floatPixelsForKey(key));
}

// Writing ---------------------------------------------------------------------------------

void KivProperties::setFloat(float x, const QString& key) {
    // Order matters here: the value is first brought into the display unit, then rounded in the
    // scale the control shows, then compared with the limits. Rounding before the conversion would
    // put it on the grid of the wrong unit.
    const auto p = propertyForKey(key);
    if (!p) return;
    // True while addUndoWithKey takes back the previous step of a run. That step's undo action
    // arrives here as an ordinary setFloat, but the property has to keep its present value.
    if (undoRemovalInProgress()) {
        // The step being removed hands back the value from before it: keep it as the old value.
        p->setOldValue(x);
        return;
    }
    // A value already in the display unit, or of a type that has no conversion, passes through
    // unchanged.
    if (p->currentUnit() != p->displayUnit() && p->unitType() != KivUnitTypeNoConversion)
        x = p->valueAfterConversionUnits(x);
    // From here on x is in the display unit, so the property is told so even if the value turns
    // out not to change.
    p->setCurrentUnit(p->displayUnit());
    // The factor leads from the stored scale to the shown one and back. With a factor of 100 and
    // rounding to whole steps, 0.126 becomes 12.6, then 13, and is stored as 0.13.
    const float factor = p->conversionFactor();
    float y = p->roundValue(x * factor, p->displayUnit()) / factor;
    // An end of the range is kept as it is, even where it lies between two shown values
    // (half a turn in hundredths of a degree): put on the grid, a value clamped there would
    // move inside the range each time it is read back.
    if (const float maximum = p->maximumValue(); x >= maximum) y = maximum;
    else if (const float minimum = p->minimumValue(); x <= minimum) y = minimum;
    // Compares the clamped result with the present value, so an edit that ends where it started,
    // such as pushing further past a limit already reached, makes no calls to the owner.
    if (p->clampValue(y) != p->value()) changeValue(*p, y, key);
}

// The two flags act separately: blockNotifications_ picks the quiet setter here, while
// blockDelegate_ is tested inside the two notify methods. Callers check for a real change first,
// as this method does not.
void KivProperties::changeValue(KivProperty& p, float value, const QString& key) {
    notifyDelegateWill(key);
    if (blockNotifications_)
        p.setValueQuiet(value);
    else
        p.setValue(value);
    notifyDelegateDid(key);
}

void KivProperties::setInteger(int n, const QString& key) {
    const auto p = propertyForKey(key);
    if (!p) return;
    // Compares whole numbers after clamping, so a stored 2.7 counts as 2 and stays 2.7 when 2 is
    // set. Units and the display grid play no part here, unlike in setFloat.
    if (int(p->value()) != int(p->clampValue(float(n)))) changeValue(*p, float(n), key);
}

void KivProperties::setBool(bool b, const QString& key) {
    const auto p = propertyForKey(key);
    if (!p) return;
    const float v = b ? 1.0f : 0.0f;
    // Compares truth values, so a stored 0.5 is left as it is when true is set. If the range does
    // not reach 1 and clamping gives 0, setting true on a property at 0 changes nothing.
    if ((p->value() != 0.0f) != (p->clampValue(v) != 0.0f)) changeValue(*p, v, key);
}

void KivProperties::incrementForKey(const QString& key) {
    const auto p = propertyForKey(key);
    // Works out the result in advance, so that a step which would leave the value where it is, as
    // at the end of a range, does not send the owner a will and did pair.
    if (!p || p->valueAfterIncrement() == p->value()) return;
    notifyDelegateWill(key);
    p->increment();
    notifyDelegateDid(key);
}

void KivProperties::decrementForKey(const QString& key) {
    const auto p = propertyForKey(key);
    if (!p || p->valueAfterDecrement() == p->value()) return;
    notifyDelegateWill(key);
    p->decrement();
    notifyDelegateDid(key);
}

void KivProperties::resetValueToDefaultForKey(const QString& key, bool quite) {
    const auto p = propertyForKey(key);
    if (!p) return;
    QuietBracket bracket(*this, quite);
    // Goes through setFloat, so the default is rounded and limited like an edit, and a property
    // already at its default makes no calls.
    setFloat(p->defaultValue(), key);
}

void KivProperties::setDisplayUnit(KivUnit unit, const QString& key) {
    // The property is called only when the unit differs, so repeating a unit has no effect. The
    // next two setters follow the same rule.
    if (const auto p = propertyForKey(key); p && p->displayUnit() != unit) p->setDisplayUnit(unit);
}

void KivProperties::setCurrentUnit(KivUnit unit, const QString& key) {
    if (const auto p = propertyForKey(key); p && p->currentUnit() != unit) p->setCurrentUnit(unit);
}

void KivProperties::setDefaultUnit(KivUnit unit, const QString& key) {
    if (const auto p = propertyForKey(key); p && p->defaultUnit() != unit) p->setDefaultUnit(unit);
}

// Callbacks -------------------------------------------------------------------------------

void KivProperties::notifyDelegateWill(const std::optional<QString>& key) {
    // The delegate is held weakly, so an owner that has gone is skipped. The locked pointer keeps
    // a live one in existence until the call returns.
    if (multiChange_ || blockDelegate_) return;
    if (const auto d = delegate()) d->propertyWillChange(key);
}

void KivProperties::notifyDelegateDid(const std::optional<QString>& key) {
    if (multiChange_ || blockDelegate_) return;
    if (const auto d = delegate()) d->propertyChanged(key);
}

void KivProperties::setMultiChange(bool multiChange) {
    // The flag is stored before the calls, and they test it: turning it on therefore silences
    // both, while turning it off lets both through. Turning it off when it is already off sends
    // the pair again, and blockDelegate_ still silences it.
    multiChange_ = multiChange;
    notifyDelegateWill(std::nullopt);
    notifyDelegateDid(std::nullopt);
}

// Bulk ----------------------------------------------------------------------------------------

QVariantMap KivProperties::dictionaryValue() const {
    QVariantMap dictionary;
    // Only the number is stored, not its unit. Properties without the save flag are absent, so
    // bulk undo and modal editing do not restore them.
    for (const auto& [key, p] : properties_)
        if (p->save()) dictionary.insert(key, QVariant::fromValue(p->value()));
    return dictionary;
}

int KivProperties::updateValuesFromDictionary(const QVariantMap& d, bool addUndo, const QString& undoTitle,
                                              bool quiet) {
    QuietBracket bracket(*this, quiet);
    // Must come before the first write, because it captures the present values as the state to
    // return to.
    if (addUndo) registerBulkValuesUndo(undoTitle, quiet);
    int unreadable = 0;
    const auto apply = [&](const QString& key) {
        const auto it = d.find(key);
        // A key the dictionary lacks leaves its property alone and is not counted as unreadable.
        if (it == d.end()) return;
        // Text such as "nan" or "inf" converts as a number: only finite values are taken.
        bool isNumber = false;
        const double value = it->toDouble(&isNumber);
        // The value is tested as a float as well, since 1e300 is finite as a double but too large
        // for a float. With properties a, b and c, the entries 3, "nan" and "x" set a and return
        // 2.
        if (!isNumber || !std::isfinite(value) || !std::isfinite(float(value))) {
            ++unreadable;
            return;
        }
        setFloat(float(value), key);
    };
    // The loops run over this set's keys, so a dictionary entry without a property is neither
    // applied nor counted, however malformed it is.
    if (properties_.count(kResolutionKey)) apply(kResolutionKey);
    for (const auto& [key, p] : properties_)
        if (key != kResolutionKey) apply(key);
    return unreadable;
}

void KivProperties::updateValuesFromProperties(const KivProperties& other, bool quiet) {
    QuietBracket bracket(*this, quiet);
    for (const auto& [key, p] : properties_) {
        // Copies value and maximum straight into the property for keys found in both sets. Since
        // setFloat is bypassed, there is no unit conversion or rounding, this set makes no will or
        // did call, and no undo step is registered.
        const auto source = other.propertyForKey(key);
        if (!source) continue;
        if (blockNotifications_) {
            p->setValueQuiet(source->value());
            p->setMaximumValueQuiet(source->maximumValue());
        } else {
            p->setValue(source->value());
            p->setMaximumValue(source->maximumValue());
        }
    }
}

KivObjectsDictionary KivProperties::objectsDictionaryValue() const {
    KivObjectsDictionary dictionary;
    for (const KivObjectSlot& slot : objects_)
        if (const auto object = objectNamed(slot.objectName)) dictionary[slot.objectName] = object->copy();
    return dictionary;
}

void KivProperties::updateObjectsFromDictionary(const KivObjectsDictionary& d, bool addUndo,
                                                const QString& undoTitle, bool quiet) {
    QuietBracket bracket(*this, quiet);
    // Registered before the slots change, as the step has to hold the objects being replaced. The
    // bracket above stays in force while the owner's setters run.
    if (addUndo) registerBulkObjectsUndo(undoTitle, quiet);
    for (const KivObjectSlot& slot : objects_) {
        const auto it = d.find(slot.objectName);
        const std::shared_ptr<Copying> object = it == d.end() ? nullptr : it->second;
        if (!object && !slot.nilAllowed) continue;  // a slot that needs an object keeps the one it has
        setObject(object, slot.objectName);
    }
}

void KivProperties::resetAllToDefaultWithQuiet(bool quiet) {
    // Each call has its own bracket, so between the two the flags are back at what they were
    // before.
    resetAllValuesToDefaultWithQuiet(quiet);
    resetAllObjectsToDefaultWithQuiet(quiet);
}

void KivProperties::resetAllValuesToDefaultWithQuiet(bool quiet) {
    QuietBracket bracket(*this, quiet);
    for (const auto& [key, p] : properties_) setFloat(p->defaultValue(), key);
}

void KivProperties::resetAllObjectsToDefaultWithQuiet(bool quiet) {
    QuietBracket bracket(*this, quiet);
    for (const KivObjectSlot& slot : objects_) {
        if (!slot.defaultObjectName) continue;
        // The default comes from another accessor of the owner and is copied, so that editing the
        // slot's object later does not alter the default. A default that reads as none leaves the
        // slot as it is.
        if (const auto object = objectNamed(*slot.defaultObjectName)) setObject(object->copy(), slot.objectName);
    }
}

bool KivProperties::isEqual(const KivProperties& other) const {
    // The keys of this set decide: each must exist in the other set with an equal property. Keys
    // found only in the other set are not looked at, nor are objects and actions.
    for (const auto& [key, p] : properties_) {
        const auto theirs = other.propertyForKey(key);
        if (!theirs || !p->isEqual(*theirs)) return false;
    }
    return true;
}

// Objects ---------------------------------------------------------------------------------------

const KivObjectAccessors* KivProperties::delegateAccessors() const {
    const auto d = delegate();
    return d ? d->objectAccessors() : nullptr;
}

std::shared_ptr<Copying> KivProperties::objectNamed(const QString& name) const {
    // No owner, no accessors and no getter of that name all give the same answer, null, which is
    // also how an empty slot reads.
    const KivObjectAccessors* accessors = delegateAccessors();
    if (!accessors) return nullptr;
    const auto getter = accessors->getter(name);
    return getter ? getter() : nullptr;
}

void KivProperties::setObject(const std::shared_ptr<Copying>& object, const QString& name) {
    const KivObjectAccessors* accessors = delegateAccessors();
    if (!accessors) return;
    // Whether the slot may be empty is not checked here. updateObjectsFromDictionary makes that
    // check before it calls, and other callers passing null must do so themselves.
    if (const auto setter = accessors->setter(KivObjectAccessors::setterNameForObjectName(name))) setter(object);
}

std::shared_ptr<KivPresetContainer> KivProperties::presetContainerForObjectName(const QString& name) {
    return KivPresetManager::sharedInstance()->presetContainerForObjectName(name);
}

// Remembering ----------------------------------------------------------------------------------------

void KivProperties::rememberAllValues() {
    for (const auto& [key, p] : properties_) rememberValueForKey(key);
}

void KivProperties::rememberValueForKey(const QString& key) {
    const auto p = propertyForKey(key);
    if (!delegate() || !p) return;
    // Overwrites what an earlier owner of the same class stored under this key, so the last value
    // remembered wins.
    rememberedValues()[rememberKeyForPropertyKey(key)] = p->value();
}

void KivProperties::recallValueForKey(const QString& key) {
    const auto p = propertyForKey(key);
    if (!delegate() || !p) return;
    const auto it = rememberedValues().find(rememberKeyForPropertyKey(key));
    // Uses the quiet setter directly, so a recalled value skips the rounding and unit conversion
    // of setFloat and makes no call to the owner.
    if (it != rememberedValues().end()) p->setValueQuiet(it->second);
}

QString KivProperties::rememberKeyForPropertyKey(const QString& key) const {
    const auto d = delegate();
    // An owner of class Foo and the key radius give "Foo##radius". Without an owner the class part
    // is empty, but remembering and recalling both stop before they would use such a key.
    return QStringLiteral("%1##%2").arg(d ? classNameOf(*d) : QString(), key);
}

void KivProperties::resetRememberedValues() {
    rememberedValues().clear();
}

// Control binding --------------------------------------------------------------------------------------

// Visits each view that `visit` accepts (it returns true for a control); the
// subviews of views that are not controls are searched in turn.
namespace {

// A view accepted by `visit` ends the search on its branch, so controls nested inside another
// control are not reached. Null entries are skipped.
template <typename Visit>
void walkViews(const std::vector<KivBindingView*>& views, const Visit& visit) {
    for (KivBindingView* view : views) {
        if (!view || visit(*view)) continue;
        const auto subviews = view->subviews();
        if (!subviews.empty()) walkViews(subviews, visit);
    }
}

// Visits every cell the controller gives, then the cell's subviews.
template <typename Visit>
void walkTable(KivBindingTableController& controller, const Visit& visit) {
    for (int section = 0; section < controller.numberOfSections(); ++section) {
        for (int row = 0; row < controller.numberOfRowsInSection(section); ++row) {
            KivBindingView* cell = controller.cellForRowAtIndexPath(section, row);
            if (!cell) continue;
            // The result is ignored on purpose of the search: the subviews are walked even when
            // the cell is itself a control, unlike in walkViews.
            visit(*cell);
            walkViews(cell->subviews(), visit);
        }
    }
}

// Turns an action on a protocol into a visitor for views. The dynamic_cast finds views that also
// implement the protocol, and the returned bool tells walkViews whether to stop descending.
template <typename Protocol, typename Action>
auto adopting(Action action) {
    return [action](KivBindingView& view) {
        auto* control = dynamic_cast<Protocol*>(&view);
        if (control) action(*control);
        return control != nullptr;
    };
}

}  // namespace

void KivProperties::configureView(const KivBindingView& view) {
    // Starts from the subviews, so the view passed in is not configured even if it is a control
    // itself.
    configureWithViews(view.subviews());
}

void KivProperties::configureWithViews(const std::vector<KivBindingView*>& views) {
    walkViews(views, adopting<MVControlProtocol>([this](MVControlProtocol& c) { configureControl(c); }));
}

void KivProperties::configureControl(MVControlProtocol& control) {
    // The two names are handled independently, so a control may bind either or both. A name
    // without a property leaves that side of the control untouched.
    if (const auto name = control.propertyName())
        if (const auto p = propertyForKey(*name)) control.configureFromProperty(p);
    if (const auto name = control.property2Name())
        if (const auto p = propertyForKey(*name)) control.configureFromProperty2(p);
}

void KivProperties::configureTableViewController(KivBindingTableController& controller) {
    walkTable(controller, adopting<MVControlProtocol>([this](MVControlProtocol& c) { configureControl(c); }));
}

void KivProperties::configureObjectView(const KivBindingView& view) {
    configureObjectWithViews(view.subviews());
}

void KivProperties::configureObjectWithViews(const std::vector<KivBindingView*>& views) {
    walkViews(views, adopting<MVControlProtocol>([this](MVControlProtocol& c) { configureObjectControl(c); }));
}

void KivProperties::configureObjectControl(MVControlProtocol& control) {
    const auto name = control.propertyName();
    // The control receives the slot's name and this set instead of the object. The slot only has
    // to be declared, so an empty one is bound too.
    if (name && hasObjectNamed(*name)) control.configureFromProperty(KivObjectBinding{*name, shared_from_this()});
}

void KivProperties::configureObjectTableViewController(KivBindingTableController& controller) {
    walkTable(controller,
              adopting<MVControlProtocol>([this](MVControlProtocol& c) { configureObjectControl(c); }));
}

void KivProperties::configureActionView(const KivBindingView& view) {
    configureActionWithViews(view.subviews());
}

void KivProperties::configureActionWithViews(const std::vector<KivBindingView*>& views) {
    walkViews(views, adopting<MVActionProtocol>([this](MVActionProtocol& c) { configureActionControl(c); }));
}

void KivProperties::configureActionControl(MVActionProtocol& control) {
    const auto name = control.actionName();
    if (!name) return;
    // An action this set does not declare leaves the control as it was.
    if (const auto action = propActionForActionName(*name)) control.configureWithAction(*name, action->target());
}

void KivProperties::configureActionTableViewController(KivBindingTableController& controller) {
    walkTable(controller, adopting<MVActionProtocol>([this](MVActionProtocol& c) { configureActionControl(c); }));
}

void KivProperties::unconfigureObjectWithViews(const std::vector<KivBindingView*>& views) {
    // Needs no set, because it calls unconfigure on each control it reaches, whichever set
    // configured it and whether it showed a value or an object.
    walkViews(views, adopting<MVControlProtocol>([](MVControlProtocol& c) { c.unconfigure(); }));
}

void KivProperties::unconfigureObjectTableViewController(KivBindingTableController& controller) {
    walkTable(controller, adopting<MVControlProtocol>([](MVControlProtocol& c) { c.unconfigure(); }));
}

// Undo and modal editing --------------------------------------------------------------------------------

std::shared_ptr<UndoManager> KivProperties::documentUndoManager() const {
    const auto document = image();
    return document ? document->undoManager() : nullptr;
}

bool KivProperties::undoRemovalInProgress() const {
    // Without a document or an undo manager no removal can be running, so setFloat then writes
    // normally.
    const auto undoManager = documentUndoManager();
    return undoManager && isRemovingUndo(*undoManager);
}

QString KivProperties::undoActionStringForKey(const QString& key) const {
    // The set is named by its serial number, which no later set reuses, so a
    // step of a set that has gone away never merges with an edit of a new one.
    const QJsonObject details{{QStringLiteral("properties"), double(serialNumber_)},
                              {QStringLiteral("key"), key}};
    return QString::fromUtf8(QJsonDocument(details).toJson(QJsonDocument::Compact));
}

// Reads the property's old value, so it has to run after the edit. For a run 1, 2, 3 the first
// step restores 1. At the second edit the old value is 2, but taking back the first step puts 1 in
// its place, and the new step leads from 3 straight to 1.
void KivProperties::addUndoWithKey(const QString& key) {
    const auto document = image();
    const auto undoManager = documentUndoManager();
    if (!undoManager || !undoManager->isUndoRegistrationEnabled()) return;
    // During a modal edit single steps are held back; applying the edit records the whole change
    // instead.
    if (isModalEditing()) return;
    const auto p = propertyForKey(key);
    if (!p) return;

    const QString details = undoActionStringForKey(key);
    const QString undoPropertyDetails = QStringLiteral("undoPropertyDetails");
    const auto auxData = undoAuxData(*undoManager);
    // The auxiliary data carries the details text of an earlier step. Where there is none, the
    // text is empty and cannot match, since the details are never empty.
    const QString last = auxData ? auxData->value(undoPropertyDetails).toString() : QString();
    // The previous step is removed only when it is the top step that undo acts
    // on: with a group open, undo would close or skip it and reach another step.
    if (last == details && !undoManager->isUndoing() && !undoManager->isRedoing() &&
        undoManager->groupingLevel() == 0) {
        // The start and finish calls must enclose the undo: between them setFloat stores the old
        // value only, and without them the undo would revert the edit just made.
        startRemovingUndo(*undoManager);
        undoManager->undo();  // hands back the value from before the run as the old value
        finishRemovingUndo(*undoManager);
    }

    undoManager->beginUndoGrouping();
    prepareToUndo(*undoManager);
    // Read only after the possible removal above, which may have replaced it with the value from
    // before the run.
    const float oldValue = p->oldValue();
    undoManager->registerUndoWithTarget<KivProperties>(
        shared_from_this(), [oldValue, key](KivProperties& set) { set.setFloat(oldValue, key); });
    // Stores the details with the step, so that the next edit can recognise it as part of the same
    // run.
    finalizeUndoWithTitle(*undoManager, QStringLiteral("Set %1").arg(p->title()), document,
                          QJsonObject{{undoPropertyDetails, details}});
    undoManager->endUndoGrouping();
}

void KivProperties::registerBulkValuesUndo(const QString& title, bool quiet) {
    const auto undoManager = documentUndoManager();
    if (!undoManager) return;
    prepareToUndo(*undoManager);
    // The values are captured by copy, so later edits do not alter the step. Running it calls the
    // update with undo turned on, which registers the opposite step and so provides redo.
    const QVariantMap values = dictionaryValue();
    undoManager->registerUndoWithTarget<KivProperties>(
        shared_from_this(),
        [values, title, quiet](KivProperties& set) { set.updateValuesFromDictionary(values, true, title, quiet); });
    finalizeUndoWithTitle(*undoManager, title, image(), std::nullopt);
}

void KivProperties::registerBulkObjectsUndo(const QString& title, bool quiet) {
    const auto undoManager = documentUndoManager();
    if (!undoManager) return;
    prepareToUndo(*undoManager);
    // Works like the step for values, with copies of the objects. It too must run before the slots
    // are changed.
    const KivObjectsDictionary objects = objectsDictionaryValue();
    undoManager->registerUndoWithTarget<KivProperties>(
        shared_from_this(),
        [objects, title, quiet](KivProperties& set) { set.updateObjectsFromDictionary(objects, true, title, quiet); });
    finalizeUndoWithTitle(*undoManager, title, image(), std::nullopt);
}

void KivProperties::quietlyRestoreOldValueForKey(const QString& key) {
    // Writes the property directly, so the old value is not converted or rounded again.
    if (const auto p = propertyForKey(key)) p->setValueQuiet(p->oldValue());
}

void KivProperties::prepareModalEditing() {
    // Having this optional filled is what marks an edit as open. A second call while one is open
    // replaces the start state with the present one.
    modelEditingOriginalValues_ = dictionaryValue();
    modelEditingOriginalObjects_ = objectsDictionaryValue();
}

void KivProperties::applyModalEditingWithUndoTitle(const QString& title) {
    if (!isModalEditing()) return;
    // The present state must be captured before the restore below overwrites it.
    const QVariantMap now = dictionaryValue();
    const KivObjectsDictionary nowObjects = objectsDictionaryValue();
    // Back to the start state without undo, then forward to the present state as
    // one step; the edit stays open meanwhile, so the owner records nothing itself.
    const QVariantMap start = *modelEditingOriginalValues_;
    const KivObjectsDictionary startObjects = modelEditingOriginalObjects_.value_or(KivObjectsDictionary());
    updateValuesFromDictionary(start, false, QString(), false);
    updateObjectsFromDictionary(startObjects, false, QString(), false);
    // With 1 at the start and 5 now, the value is back at 1 when this registers its undo, so the
    // step returns to 1 and not to 5.
    updateValuesFromDictionary(now, true, title, false);
    updateObjectsFromDictionary(nowObjects, true, title, false);
    clearModalEditing();
}

void KivProperties::cancelModalEditing() {
    if (!isModalEditing()) return;
    // Copied out, so the restore does not depend on the stored state staying unchanged while the
    // owner is being called.
    const QVariantMap start = *modelEditingOriginalValues_;
    const KivObjectsDictionary startObjects = modelEditingOriginalObjects_.value_or(KivObjectsDictionary());
    updateValuesFromDictionary(start, false, QString(), false);
    updateObjectsFromDictionary(startObjects, false, QString(), false);
    // Cleared last, so that a step the owner tries to add for a property during the restore is
    // still held back.
    clearModalEditing();
}

void KivProperties::clearModalEditing() {
    modelEditingOriginalValues_.reset();
    modelEditingOriginalObjects_.reset();
}
