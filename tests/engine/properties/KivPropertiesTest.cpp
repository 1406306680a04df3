/*
 * Checks a keyed set of numeric properties, object slots and actions that belongs to an owner. A
 * write to a number is rounded and clamped, the owner is called before and after the change, and a
 * notification goes out; the tests follow this through the owner's log and a NotificationCounter.
 * Order matters in several places: the owner has to be known before a property is added if
 * remembered values are to be used, and the resolution has to be in force before lengths are
 * converted. The small view classes near the end record what the set binds them to.
 */
#include "PropertiesFixtures.h"

#include "engine/properties/KivActionTarget.h"
#include "engine/properties/KivBindingTableController.h"
#include "engine/properties/KivBindingView.h"
#include "engine/properties/KivPropertiesAction.h"
#include "engine/properties/KivUnitProcessor.h"
#include "engine/properties/MVActionProtocol.h"
#include "engine/properties/MVControlProtocol.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <numbers>

namespace {

using namespace propertiesfixtures;

using KivPropertiesTest = PropertiesTest;

TEST_F(KivPropertiesTest, WritesLandOnTheShownGridAndCallTheOwnerAroundTheChange) {
    NotificationCounter counter;
    auto owner = Owner::make();
    owner->ignoredUndoKeys = {"opacity", "count"};
    owner->add("opacity", "Opacity");
    auto count = owner->add("count", "Count", 0, 10);
    auto& set = *owner->properties;

    // The value is rounded to the grid on which it is shown, here whole hundredths: 0.555 is shown
    // as 55.5, rounds to 56 and is stored as 0.56. By the same rule 0.004 below becomes 0.
    set.setFloat(0.555f, "opacity");
    EXPECT_FLOAT_EQ(set.floatForKey("opacity"), 0.56f);
    EXPECT_EQ(owner->log, QStringList({"will opacity", "did opacity"}));
    EXPECT_EQ(counter.values, 1);

    set.setFloat(0.56f, "opacity");  // the same value: nothing at all
    EXPECT_EQ(owner->log.size(), 2);
    EXPECT_EQ(counter.values, 1);

    set.setFloat(0.004f, "opacity");
    EXPECT_EQ(set.floatForKey("opacity"), 0.0f);

    // With a factor of 1 a shown unit equals a stored one, so the grid is whole numbers.
    count->setConversionFactor(1);
    set.setInteger(7, "count");
    EXPECT_EQ(set.integerForKey("count"), 7);
    set.setFloat(7.4f, "count");  // grid of whole shown units: stays 7
    EXPECT_EQ(set.floatForKey("count"), 7.0f);
    set.setInteger(12, "count");
    // 12 is above the maximum of 10 given when the property was added, so it is clamped rather
    // than refused.
    EXPECT_EQ(set.integerForKey("count"), 10);
    // A bool goes through the same number: false is written as 0, and 0 reads back as false.
    set.setBool(false, "count");
    EXPECT_FALSE(set.boolForKey("count"));

    // Keys without a property read as zero and ignore writes.
    set.setFloat(1, "missing");
    EXPECT_EQ(set.floatForKey("missing"), 0.0f);
    EXPECT_FALSE(set.boolForKey("missing"));
}

TEST_F(KivPropertiesTest, SuppressionFlagsHoldBackNotificationsAndCallbacks) {
    NotificationCounter counter;
    auto owner = Owner::make();
    owner->ignoredUndoKeys = {"opacity"};
    owner->add("opacity", "Opacity");
    auto& set = *owner->properties;

    // Called twice on purpose: the setting is a flag, not a counter, and the single enable further
    // down must undo both.
    set.disableNotifications();
    set.disableNotifications();
    set.setFloat(0.5f, "opacity");
    EXPECT_EQ(counter.values, 0);
    // Turning notifications off does not silence the owner, whose calls have a switch of their
    // own.
    EXPECT_EQ(owner->log, QStringList({"will opacity", "did opacity"}));
    set.incrementForKey("opacity");  // stepping always notifies
    EXPECT_FLOAT_EQ(set.floatForKey("opacity"), 0.51f);
    EXPECT_EQ(counter.values, 1);
    set.enableNotifications();  // one enable ends any number of disables
    EXPECT_TRUE(set.areNotificationsEnabled());

    owner->log.clear();
    set.disableDelegate();
    set.decrementForKey("opacity");
    EXPECT_TRUE(owner->log.isEmpty());
    // The reverse case: with the owner's calls off, the step still posts its notification, the
    // second one counted.
    EXPECT_EQ(counter.values, 2);
    set.enableDelegate();

    // While a multiple change is open the owner hears nothing. Closing it produces one will and
    // did pair, logged with "-" in place of a key because the pair stands for the whole batch.
    set.setMultiChange(true);
    set.setFloat(0.2f, "opacity");
    EXPECT_TRUE(owner->log.isEmpty());
    set.setMultiChange(false);
    EXPECT_EQ(owner->log, QStringList({"will -", "did -"}));
}

TEST_F(KivPropertiesTest, TheDictionaryFormHoldsSavedValuesAndRestoresThem) {
    auto first = Owner::make();
    first->add("opacity", "Opacity", 0, 1, 1)->setSave(true);
    // Not saved, so it is left out of the dictionary even though it is set to 1 below.
    first->add("selected", "Selected")->setSave(false);
    first->properties->setFloat(0.25f, "opacity");
    first->properties->setFloat(1, "selected");
    const QVariantMap saved = first->properties->dictionaryValue();
    EXPECT_EQ(saved.keys(), QStringList({"opacity"}));

    auto second = Owner::make();
    second->add("opacity", "Opacity", 0, 1, 1);
    second->add("selected", "Selected");
    // Adds a key the second set does not have and a text where a number is expected. Neither may
    // disturb the update: the good value still arrives and "selected" stays at 0.
    QVariantMap withExtras = saved;
    withExtras.insert("unknown", 3);
    withExtras.insert("selected", "not a number");
    second->properties->updateValuesFromDictionary(withExtras, false, QString(), false);
    EXPECT_FLOAT_EQ(second->properties->floatForKey("opacity"), 0.25f);
    EXPECT_EQ(second->properties->floatForKey("selected"), 0.0f);

    // Clears the calls of the first update, so an entry found below could come only from the empty
    // dictionary.
    second->log.clear();
    second->properties->updateValuesFromDictionary({}, false, QString(), false);
    EXPECT_TRUE(second->log.isEmpty());
}

TEST_F(KivPropertiesTest, QuietBulkUpdatesCallNobodyAndPutTheFlagsBack) {
    auto owner = Owner::make();
    owner->add("opacity", "Opacity", 0, 1, 1);
    auto& set = *owner->properties;
    NotificationCounter counter;
    // Puts one flag in its unusual state first. A quiet update that merely switched everything on
    // afterwards would pass without this line; here notifications must still be off at the end and
    // the owner's calls on.
    set.disableNotifications();
    set.updateValuesFromDictionary({{"opacity", 0.5f}}, false, QString(), true);
    set.resetAllValuesToDefaultWithQuiet(true);
    EXPECT_TRUE(owner->log.isEmpty());
    EXPECT_EQ(counter.values, 0);
    // 1 is the default given when the property was added, so the reset came after the 0.5 and took
    // effect despite being quiet.
    EXPECT_FLOAT_EQ(set.floatForKey("opacity"), 1.0f);
    EXPECT_FALSE(set.areNotificationsEnabled());
    EXPECT_TRUE(set.isDelegateEnabled());
}

TEST_F(KivPropertiesTest, CopiesValuesAndMaximumsFromAnotherSet) {
    auto source = KivProperties::properties();
    auto sourceSize = KivProperty::property();
    // The maximum goes first, because a value is clamped against the maximum in force when it is
    // set.
    sourceSize->setMaximumValue(500);
    sourceSize->setValue(300);
    source->addProperty(sourceSize, "size");
    auto target = KivProperties::properties();
    auto size = KivProperty::property();
    size->setMaximumValue(100);
    target->addProperty(size, "size");
    target->updateValuesFromProperties(*source, false);
    EXPECT_EQ(size->maximumValue(), 500.0f);
    EXPECT_EQ(size->value(), 100.0f);  // clamped against the old maximum first
}

TEST_F(KivPropertiesTest, ObjectSlotsGoThroughTheOwnersAccessors) {
    auto owner = Owner::make();
    auto& set = *owner->properties;
    // The middle argument names the owner's accessor for the default object, and the last says
    // whether the slot may be none. The shorter form below gives no default, which is why a reset
    // leaves "pattern" alone.
    set.addObjectNamed("brush", QString("defaultBrush"), false);
    set.addObjectNamed("pattern", true);
    set.addObjectNamed("stamp", true);  // the owner has no accessor for it
    owner->brush = std::make_shared<Thing>("Pencil");
    owner->pattern = std::make_shared<Thing>("Bricks");

    EXPECT_EQ(nameOf(set.objectNamed("brush")), "Pencil");
    EXPECT_EQ(set.objectNamed("stamp"), nullptr);
    set.setObject(std::make_shared<Thing>("Stone"), "stamp");  // ignored
    EXPECT_TRUE(set.objectAllowsNil("pattern"));
    EXPECT_FALSE(set.objectAllowsNil("brush"));

    const KivObjectsDictionary objects = set.objectsDictionaryValue();
    // Two entries for three slots: "stamp" has no accessor on the owner and is left out.
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_NE(objects.at("brush"), owner->brush);  // a copy
    EXPECT_EQ(nameOf(objects.at("brush")), "Pencil");

    // Runs after the copies were taken, so the update below has something to restore: "Round" goes
    // back to "Pencil".
    set.resetAllObjectsToDefaultWithQuiet(false);
    EXPECT_EQ(nameOf(owner->brush), "Round");
    EXPECT_EQ(nameOf(owner->pattern), "Bricks");  // no default: stays

    set.updateObjectsFromDictionary(objects, false, QString(), false);
    EXPECT_EQ(nameOf(owner->brush), "Pencil");
}

TEST_F(KivPropertiesTest, ABulkUpdateKeepsASlotThatMayNotBeNone) {
    auto owner = Owner::make();
    auto& set = *owner->properties;
    set.addObjectNamed("brush", false);
    set.addObjectNamed("pattern", true);
    owner->brush = std::make_shared<Thing>("Pencil");
    owner->pattern = std::make_shared<Thing>("Bricks");
    // For object slots an absent key means none, so "pattern" is emptied. "brush" was added as a
    // slot that may not be none and keeps its object.
    set.updateObjectsFromDictionary({}, false, QString(), false);
    EXPECT_EQ(nameOf(owner->brush), "Pencil");
    EXPECT_EQ(owner->pattern, nullptr);
}

// An owner class of its own, so that its remembered values are its own.
class Filter : public Owner {};

// Makes a Filter whose set learns its owner either before or after "radius" is added. Remembered
// values are looked up by the owner's class at the moment a property is added, so only the first
// order picks up 42; in the second the property keeps its default of 10, even though the owner
// becomes known right after.
std::shared_ptr<Filter> makeFilter(bool delegateFirst) {
    auto filter = std::make_shared<Filter>();
    if (delegateFirst) filter->properties->setDelegate(filter);
    filter->add("radius", "Radius", 0, 100, 10);
    if (!delegateFirst) filter->properties->setDelegate(filter);
    return filter;
}

TEST_F(KivPropertiesTest, RemembersValuesForTheNextOwnerOfTheSameClass) {
    auto first = makeFilter(true);
    first->properties->setFloat(42, "radius");
    first->properties->rememberAllValues();
    // The key joins the owner's class name, with its namespace, and the property key with "##".
    // Renaming or moving Filter therefore changes the key.
    EXPECT_EQ(first->properties->rememberKeyForPropertyKey("radius"), "(anonymous namespace)::Filter##radius");

    // Created after the first filter, so it covers just the three sets made below.
    NotificationCounter counter;
    auto second = makeFilter(true);
    EXPECT_EQ(second->properties->floatForKey("radius"), 42.0f);
    // Taking over a remembered value is not a change the owner hears about.
    EXPECT_TRUE(second->log.isEmpty());
    auto late = makeFilter(false);
    EXPECT_EQ(late->properties->floatForKey("radius"), 10.0f);
    // The base class has the same property but another class name, so the Filter's 42 does not
    // reach it.
    auto other = Owner::make();
    other->add("radius", "Radius", 0, 100, 10);
    EXPECT_EQ(other->properties->floatForKey("radius"), 10.0f);
    EXPECT_EQ(counter.values, 3);  // only the three defaults
}

TEST_F(KivPropertiesTest, ResolutionComesFromTheSetItsDocumentOrTheActiveDocument) {
    auto set = KivProperties::properties();
    // With no document and no property the fallback is 72. The steps below add one source at a
    // time, each taking precedence over the one before: the active document with 150, the set's
    // own document with 300, and a "resolution" property with 600.
    EXPECT_EQ(set->pixelPerInch(), 72.0f);
    auto active = std::make_shared<Document>(150);
    KivActiveImage::setSource([active] { return active; });
    EXPECT_EQ(set->pixelPerInch(), 150.0f);
    auto own = std::make_shared<Document>(300);
    set->setImage(own);
    EXPECT_EQ(set->pixelPerInch(), 300.0f);
    auto resolution = KivProperty::property();
    resolution->setMaximumValue(5000);
    resolution->setValue(600);
    set->addProperty(resolution, "resolution");
    EXPECT_EQ(set->pixelPerInch(), 600.0f);
}

TEST_F(KivPropertiesTest, LengthsTypedInAnotherUnitAreStoredInPixels) {
    auto document = std::make_shared<Document>(300);
    auto owner = Owner::make();
    owner->ignoredUndoKeys = {"radius"};
    // Supplies the 300 pixels per inch that the conversion below needs, so it comes before the
    // write.
    owner->properties->setImage(document);
    auto p = KivProperty::property();
    p->setUnitProcessor(KivUnitProcessor::initWithType(KivUnitTypeLength));
    p->setMaximumValue(1000);
    p->setConversionFactor(1);
    p->setDefaultUnit(KivUnitPixel);
    p->setDisplayUnit(KivUnitMillimeter);
    owner->properties->addProperty(p, "radius");

    // Tells the set how to read the next number. At 300 pixels per inch, 0.5 inch is stored as 150
    // pixels; after the write the unit goes back to the display unit.
    owner->properties->setCurrentUnit(KivUnitInch, "radius");
    owner->properties->setFloat(0.5f, "radius");
    EXPECT_FLOAT_EQ(p->value(), 150);
    EXPECT_EQ(p->currentUnit(), KivUnitMillimeter);  // the next value comes in the display unit
    EXPECT_FLOAT_EQ(owner->properties->floatPixelsForKey("radius"), 1000);
    // The stored pixels turned into the display unit: 150 / 300 is 0.5 inch, times 25.4 gives
    // 12.70 mm.
    EXPECT_EQ(p->displayValue(p->value()), "12.70 mm");
}

TEST_F(KivPropertiesTest, ADictionarySetsTheResolutionBeforeTheLengthsThatUseIt) {
    auto owner = Owner::make();
    owner->ignoredUndoKeys = {"height", "resolution"};
    auto resolution = KivProperty::property();
    resolution->setMaximumValue(5000);
    resolution->setValue(72);
    owner->properties->addProperty(resolution, "resolution");
    auto height = KivProperty::property();
    height->setUnitProcessor(KivUnitProcessor::initWithType(KivUnitTypeLength));
    height->setMaximumValue(100000);
    height->setConversionFactor(1);
    height->setDefaultUnit(KivUnitPixel);
    height->setDisplayUnit(KivUnitMillimeter);
    owner->properties->addProperty(height, "height");

    // "height" sorts before "resolution": the order of the keys must not matter.
    owner->properties->setCurrentUnit(KivUnitInch, "height");
    EXPECT_EQ(owner->properties->updateValuesFromDictionary({{"height", 0.5}, {"resolution", 300}}, false, {}, true), 0);
    EXPECT_FLOAT_EQ(resolution->value(), 300);
    // 0.5 inch at the new 300 pixels per inch is 150. Had the height been converted while the old
    // 72 was in force, it would be 36.
    EXPECT_FLOAT_EQ(height->value(), 150);
}

TEST_F(KivPropertiesTest, AValueClampedToALimitIsReadBackExactly) {
    constexpr float pi = std::numbers::pi_v<float>;
    // An angle in radians shown in whole hundredths of a degree.
    const auto angle = [](float min, float max) {
        // Captures the limits by value, since the outer lambda's parameters are gone by the time
        // the returned one is called.
        return [min, max](KivProperty& p) {
            p.setMinimumValue(min);
            p.setMaximumValue(max);
            // Degrees per radian. Pi does not fall on the grid of shown hundredths exactly, so a
            // limit that went through the rounding could come back slightly off.
            p.setConversionFactor(57.29578f);
            p.setIncrementStep(0.0872665f);
            p.setDefaultUnit(KivUnitDegree);
            p.setDisplayUnit(KivUnitDegree);
            p.setPxUnitDecimalPlaces(2);
        };
    };
    // A length kept in inches whose limits are 1 to 3000 pixels: at 9999 pixels
    // per inch the largest is 0.30003 inches, between two shown hundredths.
    const auto margin = [](KivProperty& p) {
        p.setUnitProcessor(KivUnitProcessor::initWithType(KivUnitTypeLengthInChosenUnit));
        p.setMinimumValue(1);
        p.setMaximumValue(3000);
        p.setConversionFactor(1);
        p.setDefaultUnit(KivUnitInch);
        p.setDisplayUnit(KivUnitInch);
        // The typed numbers of the margin cases are thus inches: 5 is far above the largest and 0
        // below the smallest.
        p.setCurrentUnit(KivUnitInch);
    };
    // Changes nothing, so this case runs on the limits a property has from the start.
    const auto opacity = [](KivProperty&) {};
    const struct {
        const char* name;
        std::function<void(KivProperty&)> configure;
        float typed;
        // Says which of the two limits the typed value has to end up at.
        bool atMaximum;
    } cases[] = {
        {"tip angle above a half turn", angle(-pi, pi), 4, true},
        {"tip angle below minus a half turn", angle(-pi, pi), -4, false},
        {"tip angle typed as a half turn", angle(-pi, pi), pi, true},
        {"jitter angle above a half turn", angle(0, pi), 7, true},
        {"jitter angle below nothing", angle(0, pi), -1, false},
        {"margin above its largest", margin, 5, true},
        {"margin below its smallest", margin, 0, false},
        {"opacity above one", opacity, 2, true},
    };
    // An owner whose set holds the resolution and the value.
    const auto make = [](const std::function<void(KivProperty&)>& configure) {
        auto owner = Owner::make();
        owner->ignoredUndoKeys = {"value", "resolution"};
        auto resolution = KivProperty::property();
        // Wide enough for the 9999 written below, which a lower maximum would clamp.
        resolution->setMaximumValue(10000);
        resolution->setConversionFactor(1);
        resolution->setDefaultValue(72);
        owner->properties->addProperty(resolution, "resolution");
        auto p = KivProperty::property();
        p->setTitle("Value");
        configure(*p);
        owner->properties->addProperty(p, "value");
        return owner;
    };
    for (const auto& c : cases) {
        // Adds the name of the case to the messages of failures inside the loop.
        SCOPED_TRACE(c.name);
        const auto written = make(c.configure);
        // Written before the value, because the margin's limits in inches follow from the
        // resolution.
        written->properties->setFloat(9999, "resolution");
        written->properties->setFloat(c.typed, "value");
        const auto p = written->properties->propertyForKey("value");
        // Asked of the property after the write instead of being listed in the table, since for
        // the margin it depends on the resolution: 3000 / 9999 is about 0.30003 inches.
        const float limit = c.atMaximum ? p->maximumValue() : p->minimumValue();
        // Compared exactly. Rounded to the shown hundredths, the margin's maximum would be stored
        // as 0.30 and fail here.
        EXPECT_EQ(p->value(), limit);

        // Written as a file's text and read into a new owner of the same kind.
        const QByteArray text = QJsonDocument(QJsonObject::fromVariantMap(written->properties->dictionaryValue())).toJson();
        // The new owner starts at 72 pixels per inch, so the margin comes out right only if the
        // 9999 from the dictionary is in force when the value is clamped.
        const auto read = make(c.configure);
        EXPECT_EQ(read->properties->updateValuesFromDictionary(QJsonDocument::fromJson(text).object().toVariantMap(),
                                                               false, {}, true),
                  0);
        EXPECT_EQ(read->properties->floatForKey("resolution"), 9999.0f);
        EXPECT_EQ(read->properties->floatForKey("value"), limit);
        // Reading it again changes nothing either.
        read->properties->setFloat(read->properties->floatForKey("value"), "value");
        EXPECT_EQ(read->properties->floatForKey("value"), limit);
    }
}

// Controls and views for the binding walk.
class View : public KivBindingView {
public:
    // The pointers are borrowed: the views are locals of the tests and have to outlive the walk
    // over them.
    std::vector<KivBindingView*> subviews() const override { return children; }
    std::vector<KivBindingView*> children;
};

// Notes which key it was bound to instead of showing anything. An empty text means that the walk
// did not reach the control or had nothing for its name, and "none" that it was released.
class Control : public View, public MVControlProtocol {
public:
    // Inside the parentheses the names mean the parameters, which hide the members of the same
    // name. No second name means that the control shows a single property.
    explicit Control(std::optional<QString> name, std::optional<QString> second = std::nullopt)
        : name(std::move(name)), second(std::move(second)) {}
    void configureFromProperty(const std::shared_ptr<KivProperty>& p) override { bound = p->propertiesKey(); }
    // The prefix tells this overload apart from the one for numeric properties.
    void configureFromProperty(const KivObjectBinding& binding) override { bound = "object " + binding.objectName; }
    void configureFromProperty2(const std::shared_ptr<KivProperty>& p) override { bound2 = p->propertiesKey(); }
    std::optional<QString> propertyName() const override { return name; }
    std::optional<QString> property2Name() const override { return second; }
    void unconfigure() override { bound = "none"; }
    std::optional<QString> name, second;
    QString bound, bound2;
};

// Notes the action and the target it was given, so the test can check that the very target
// registered with the set arrives here.
class Button : public View, public MVActionProtocol {
public:
    explicit Button(QString name) : name(std::move(name)) {}
    std::optional<QString> actionName() const override { return name; }
    void configureWithAction(const QString& action, const std::shared_ptr<KivActionTarget>& t) override {
        configured = action;
        target = t;
    }
    QString name, configured;
    std::shared_ptr<KivActionTarget> target;
};

class Table : public KivBindingTableController {
public:
    int numberOfSections() const override { return int(sections.size()); }
    int numberOfRowsInSection(int section) const override { return int(sections[size_t(section)].size()); }
    // The indices are not checked, so a caller has to keep within the counts reported above. The
    // result may be null for a row without a cell.
    KivBindingView* cellForRowAtIndexPath(int section, int row) override {
        return sections[size_t(section)][size_t(row)];
    }
    std::vector<std::vector<KivBindingView*>> sections;
};

// Does nothing when called: the binding test compares the target's identity and triggers no
// action.
class Target : public KivActionTarget {
public:
    void performAction(const QString&) override {}
};

TEST_F(KivPropertiesTest, BindsTheControlsOfAViewTree) {
    auto owner = Owner::make();
    owner->add("size", "Size");
    owner->add("opacity", "Opacity");
    owner->properties->addObjectNamed("brush", false);
    auto target = std::make_shared<Target>();
    owner->properties->addAction("clear", target);

    Control size("size", QString("opacity")), unknown("bananas"), nested("opacity"), inControl("size");
    Control brush("brush");
    Button clear("clear"), other("other");
    View root, group;
    size.children = {&inControl};  // a control's own subviews are not searched
    group.children = {&nested, &clear};
    // "unknown" asks for a key the set does not have and "other" for an action it does not have;
    // both have to be left untouched. nested and clear sit one level down, so the walk must enter
    // plain views to find them.
    root.children = {&size, &unknown, &group, &other};

    owner->properties->configureView(root);
    EXPECT_EQ(size.bound, "size");
    EXPECT_EQ(size.bound2, "opacity");
    EXPECT_EQ(unknown.bound, "");
    EXPECT_EQ(nested.bound, "opacity");
    EXPECT_EQ(inControl.bound, "");

    // A separate pass from configureView: that one binds controls by property name, this one
    // buttons by action name.
    owner->properties->configureActionView(root);
    EXPECT_EQ(clear.configured, "clear");
    EXPECT_EQ(clear.target, target);
    EXPECT_EQ(other.configured, "");

    View objects;
    objects.children = {&brush, &unknown};
    // Object slots have a pass of their own too. A control named after a slot gets the object
    // binding, and "bananas" is again passed over.
    owner->properties->configureObjectView(objects);
    EXPECT_EQ(brush.bound, "object brush");
    EXPECT_EQ(unknown.bound, "");
    // Static, so it needs no set: it releases the controls in the list it is given.
    KivProperties::unconfigureObjectWithViews(objects.children);
    EXPECT_EQ(brush.bound, "none");
}

TEST_F(KivPropertiesTest, BindsTheCellsOfATableAndTheControlsInThem) {
    auto owner = Owner::make();
    owner->add("size", "Size");
    owner->add("opacity", "Opacity");
    Control cell("size"), inCell("opacity");
    View plainCell;
    Control inPlainCell("opacity");
    // In a table both the cell and the controls within it are bound, although the cell is a
    // control itself. configureView stops at a control and leaves its subviews alone.
    cell.children = {&inCell};
    plainCell.children = {&inPlainCell};
    Table table;
    // Includes a null cell, a section without rows and a cell that is a plain view; the walk has
    // to get past the first two and still reach the third.
    table.sections = {{&cell, nullptr}, {}, {&plainCell}};
    owner->properties->configureTableViewController(table);
    EXPECT_EQ(cell.bound, "size");
    EXPECT_EQ(inCell.bound, "opacity");
    EXPECT_EQ(inPlainCell.bound, "opacity");
}

TEST_F(KivPropertiesTest, SetsCompareByTheirOwnKeys) {
    auto a = Owner::make();
    a->add("size", "Size");
    auto b = Owner::make();
    b->add("size", "Size");
    b->add("extra", "Extra");
    // isEqual goes through the keys of the set it is called on, so it is not symmetric: a finds
    // its "size" in b with the same value, while b does not find its "extra" in a.
    EXPECT_TRUE(a->properties->isEqual(*b->properties));
    EXPECT_FALSE(b->properties->isEqual(*a->properties));
    b->properties->setFloat(0.5f, "size");
    EXPECT_FALSE(a->properties->isEqual(*b->properties));
    // Identifiers belong to the single set and differ whatever the values are.
    EXPECT_NE(a->properties->identifier(), b->properties->identifier());
    EXPECT_TRUE(a->properties->containsProperty(a->properties->propertyForKey("size")));
    // Membership goes by the property object, not by its key: both sets have a "size", but b's is
    // not the one a holds.
    EXPECT_FALSE(a->properties->containsProperty(b->properties->propertyForKey("size")));
}

}  // namespace
