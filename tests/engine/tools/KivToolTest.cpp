/*
 * Covers the base behaviour that tools share: type and class lookup, naming, activation, change
 * tracking, the layer check, and reading and writing with the objects a tool needs. Each test
 * builds its own tool from a class name and a set of traits, which stand in for the answers a real
 * tool class would give. Results are read from the tool, from the fake document's log, or from
 * notifications caught by a local observer. The class registry and the processing manager are
 * shared by the whole process, so they are reset after every test.
 */
#include "engine/tools/KivTool.h"
#include "engine/tools/KivToolType.h"

#include "engine/graph/KivProcessingManager.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/properties/KivClassRegistry.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivRequests.h"
#include "engine/storage/KivUnimplementedMethodError.h"

#include "foundation/UIColorAdditions.h"

#include "platform/NotificationCenter.h"

#include "tests/engine/tools/TestTools.h"
#include "tests/engine/tools/ToolTestFixtures.h"

#include <gtest/gtest.h>

namespace {

using tooltests::TestHelper;
using tooltests::TestTool;
using tooltests::TestToolTraits;
using tooltests::ToolEnvironment;

class KivToolTest : public ::testing::Test {
protected:
    // The registry keeps the addresses of registered classes, and some tests register locals.
    // Resetting here drops those pointers before a later lookup can follow them.
    void TearDown() override {
        KivClassRegistry::shared().reset();
        KivProcessingManager::resetSharedInstance();
    }
    ToolEnvironment environment;
};

TEST_F(KivToolTest, TypeNamesMapToNumbersByExactComparison) {
    // Zero is also the answer for a name that is not found, so the capitalised name and the empty
    // one give the same result.
    EXPECT_EQ(KivTool::typeFromName(QStringLiteral("Paint")), 0);
    EXPECT_EQ(KivTool::typeFromName(QStringLiteral("paint")), 2);
    EXPECT_EQ(KivTool::typeFromName(QStringLiteral("transform")), 12);
    EXPECT_EQ(KivTool::typeFromName(QString()), 0);
    EXPECT_EQ(KivToolTypeClassName(12), QStringLiteral("KivFreeTransformTool"));
    EXPECT_EQ(KivToolTypeName(999), QStringLiteral("quickadjustment"));
    // Numbers without a tool, whether a gap such as 36 or one past the last, give no value, unlike
    // the empty string a caller might expect.
    EXPECT_FALSE(KivToolTypeName(36).has_value());
    EXPECT_FALSE(KivToolTypeName(1000).has_value());
    // The name comes from the type number in the traits, 999, and not from the class name passed
    // beside it.
    EXPECT_EQ(TestTool::make("KivQuickAdjustmentTool", TestToolTraits{999})->typeName(),
              QStringLiteral("quickadjustment"));
}

TEST_F(KivToolTest, ClassFromTypeFindsOnlyRegisteredToolClasses) {
    // The null argument is the place for the function that makes an item. Looking a class up does
    // not need one.
    const KivToolClass transform(QStringLiteral("KivFreeTransformTool"), nullptr, &KivTool::itemClass(), 12,
                                 QStringLiteral("transform"));
    // Tests run before this one in the same process may have registered the program's tools.
    KivClassRegistry::shared().reset();
    // The number 12 has a known class name, but a name alone is not enough: the class must also be
    // registered.
    EXPECT_EQ(KivTool::classFromType(12), nullptr);
    KivClassRegistry::shared().registerClass(transform);
    // The lookup returns the registered object itself, so a class must stay alive as long as the
    // registry may be asked for it.
    EXPECT_EQ(KivTool::classFromType(12), &transform);
    EXPECT_EQ(KivTool::classFromType(36), nullptr);
    EXPECT_EQ(KivTool::classFromType(1000), nullptr);
    KivTool::registerClasses();
    EXPECT_TRUE(KivClassRegistry::shared().isKindOf(QStringLiteral("KivFreeTransformTool"), KivTool::itemClass()));
}

TEST_F(KivToolTest, AToolWithoutANameTakesItsClassNameWithoutKivAndTool) {
    for (const char* className : {"KivSelectRectTool", "KivPaintTool", "KivBrushPreviewTool"}) {
        auto tool = TestTool::make(className);
        // The name stays empty until the necessary objects are attached. That step derives it, for
        // example SelectRect from KivSelectRectTool.
        EXPECT_TRUE(tool->name().isEmpty());
        tool->attachNecessaryObjects();
        EXPECT_EQ(tool->name(), QString(className).remove("Kiv").remove("Tool"));
    }
    auto named = TestTool::make("KivSelectRectTool");
    named->setNameQuiet(QStringLiteral("Marquee"));
    // A name that is already set is kept, so attaching objects does not overwrite what the user
    // chose.
    named->attachNecessaryObjects();
    EXPECT_EQ(named->name(), QStringLiteral("Marquee"));
}

TEST_F(KivToolTest, TheToolTipAddsTheShortcutInBrackets) {
    auto tool = TestTool::make("KivPaintTool");
    tool->setNameQuiet(QStringLiteral("Paint"));
    EXPECT_EQ(tool->toolTipName(), QStringLiteral("Paint"));
    tool->setShortcut(QStringLiteral("B"));
    // Two spaces stand between name and bracket. Without a shortcut the bracket is left out
    // altogether.
    EXPECT_EQ(tool->toolTipName(), QStringLiteral("Paint  [B]"));
}

TEST_F(KivToolTest, TheBaseLeavesItsAbstractOperationsToTheToolClasses) {
    // Defines just the type and an empty set of properties, so the calls below land in the base
    // class.
    class Bare : public KivTool {
    public:
        qint64 type() const override { return 1002; }
        void buildProperties() override {}
        friend class KivPresetItem;
    };
    auto bare = KivPresetItem::make<Bare>();
    // Returns the error's text, or a null string if nothing was thrown, so an operation that stops
    // throwing fails the comparison.
    const auto reason = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const KivUnimplementedMethodError& error) {
            return QString::fromUtf8(error.what());
        }
        return QString();
    };
    EXPECT_EQ(reason([&] { (void)bare->drawableMode(); }), QStringLiteral("drawableMode: in KivTool"));
    EXPECT_EQ(reason([&] { (void)bare->drawableClass(); }), QStringLiteral("drawableClass: in KivTool"));
    EXPECT_EQ(reason([&] { (void)bare->requiredLayerMode(); }), QStringLiteral("requiredLayerMode: in KivTool"));
    EXPECT_EQ(reason([&] { (void)bare->needsBrush(); }), QStringLiteral("needsBrush: in KivTool"));
    EXPECT_EQ(reason([&] { (void)bare->needsColor(); }), QStringLiteral("needsColor: in KivTool"));
    // Gradient and pattern have a default answer, no, so a tool class that uses neither need not
    // override these two.
    EXPECT_FALSE(bare->needsGradient());
    EXPECT_FALSE(bare->needsPattern());
}

TEST_F(KivToolTest, SavingWaitsForGesturesDragsAndToolsThatMayNotSaveWhileActive) {
    // The last trait says the tool may not be saved while it is active, so the answer changes with
    // activation alone.
    auto adjustment = TestTool::make("KivAdjustmentTool", TestToolTraits{1003, false, false, 4, false});
    EXPECT_TRUE(adjustment->saveAllowed());
    adjustment->activate();
    EXPECT_FALSE(adjustment->saveAllowed());
    adjustment->deactivate();
    EXPECT_TRUE(adjustment->saveAllowed());

    auto paint = TestTool::make("KivPaintTool");
    paint->activate();
    EXPECT_TRUE(paint->saveAllowed());
    paint->setGestureStarted(true);
    EXPECT_FALSE(paint->saveAllowed());
    // The gesture is ended first, so the next refusal can come only from the dragged helper.
    paint->setGestureStarted(false);
    paint->setDraggedHelper(std::make_shared<TestHelper>(CGPoint{0, 0}));
    EXPECT_FALSE(paint->saveAllowed());
}

TEST_F(KivToolTest, ActivationAndDeactivationWorkOnTheActiveDocumentInOrder) {
    // Gathers the names of both requests in the order they are posted, which the check after
    // activation depends on.
    QStringList posted;
    auto observer = std::make_shared<int>(0);
    auto center = NotificationCenter::defaultCenter();
    for (const QString& name : {KivInfoBarRequestNotification, KivTool::UpdateControlsRequestNotification})
        center->addObserver(observer.get(), name, nullptr, [&](const Notification& n) { posted << n.name(); });

    auto tool = TestTool::make("KivPaintTool");
    tool->activate();
    EXPECT_TRUE(tool->isActive());
    EXPECT_FALSE(tool->eventsSinceActivate());
    // Snapping is enabled before the drawable is added to the document.
    EXPECT_EQ(environment.document->log, QStringList({"enableSnapping", "addDrawable"}));
    EXPECT_EQ(posted, QStringList({"KivInfoBarRequest", "KivToolUpdateControlsRequest"}));

    environment.document->log.clear();
    QStringList helperLog;
    // From here on the tool is given each thing that deactivation has to undo: a helper, a
    // temporary undo manager, activation data, a started gesture and a cursor image.
    tool->addHelper(std::make_shared<TestHelper>(CGPoint{0, 0}, true, &helperLog));
    tool->startTempUndoManager();
    tool->setActivateData(QVariantMap{{"layer", 1}});
    KivProcessingManager::sharedInstance().toolGestureStarted();
    // Forcing the cursor makes sure there is an image to lose. Without it the null check after
    // deactivation would prove nothing.
    tool->setForceUpdatingCursor(true);
    ASSERT_FALSE(tool->iosCursorImage().isNull());

    tool->deactivate();
    EXPECT_FALSE(tool->isActive());
    EXPECT_TRUE(tool->activateData().isEmpty());
    EXPECT_TRUE(tool->helpersArr().empty());
    EXPECT_EQ(helperLog, QStringList({"show", "hide"}));
    EXPECT_FALSE(tool->tempUndoManager());
    // The image goes although the force flag was set, so an inactive tool leaves no cursor behind.
    EXPECT_TRUE(tool->iosCursorImage().isNull());
    EXPECT_FALSE(KivProcessingManager::sharedInstance().hasToolGestureStarted());
    // The first entry comes from the setup above. Deactivation then deletes the drawable, ends the
    // temporary undo and refreshes last, when the document is already in its final state.
    EXPECT_EQ(environment.document->log,
              QStringList({"startTempUndo", "deleteDrawable", "endTempUndo", "fullRefresh"}));
    center->removeObserver(observer.get());
}

TEST_F(KivToolTest, ChangesOfTheToolsObjectsCountAsChangesOfTheToolWhileActive) {
    auto tool = TestTool::make("KivPaintTool");
    auto brush = KivPresetItem::init();
    tool->setBrush(brush);
    // Giving the tool another brush marks it as changed even while it is inactive. Only changes
    // inside the brush depend on activation.
    EXPECT_TRUE(tool->changedAfterLastLoadOrSave());
    tool->resetChangedAfterLastLoadOrSave();

    // The same brush again reports nothing.
    int reports = 0;
    auto observer = std::make_shared<int>(0);
    NotificationCenter::defaultCenter()->addObserver(observer.get(), KivPresetItem::DidChangeNotification, nullptr,
                                                     [&](const Notification&) { ++reports; });
    // Setting the object the tool already holds returns without a report, so loading or selecting
    // the same brush does not make the tool look edited.
    tool->setBrush(brush);
    EXPECT_EQ(reports, 0);
    EXPECT_FALSE(tool->changedAfterLastLoadOrSave());

    // A change of the brush is the tool's only while the tool observes it.
    brush->setName(QStringLiteral("Round"));
    EXPECT_FALSE(tool->changedAfterLastLoadOrSave());
    tool->activate();
    // A name other than the first one, so that the brush really changes this time.
    brush->setName(QStringLiteral("Square"));
    EXPECT_TRUE(tool->changedAfterLastLoadOrSave());
    tool->resetChangedAfterLastLoadOrSave();
    EXPECT_FALSE(tool->changedAfterLastLoadOrSave());
    // Ends the tool's observation of the brush before both go out of scope.
    tool->deactivate();
    NotificationCenter::defaultCenter()->removeObserver(observer.get());
}

TEST_F(KivToolTest, TheLayerCheckFollowsTheRequiredModeAndAlertsWithItsReason) {
    using Layer = KivToolDocument::ActiveLayer;
    // One row of the table: the layer mode a tool requires, the active layer if there is one, and
    // the expected code, where 0 means the layer will do.
    struct Case {
        int mode;
        std::optional<Layer> layer;
        int code;
        const char* alert;  // the title asked for, or none
    };
    // The flags are, in order, visible, raster, text and adjustment. A group is therefore a
    // visible layer with none of the three kinds.
    const Layer raster{true, true, false, false};
    const Layer hiddenRaster{false, true, false, false};
    const Layer text{true, false, true, false};
    const Layer group{true, false, false, false};
    const Layer adjustment{true, false, false, true};
    // Mode 1 wants a raster layer, 2 a raster or text layer, 3 a visible layer of whatever kind
    // and 4 an adjustment layer, while 0 accepts even a hidden one. In mode 2 the code depends on
    // what is there: no layer gives 1, a group gives 2.
    const Case cases[] = {
        {1, raster, 0, nullptr},
        {1, std::nullopt, 1, "Select raster layer"},
        {1, text, 1, "Select raster layer"},
        {1, hiddenRaster, 3, "Current layer is hidden"},
        {2, std::nullopt, 1, "Select raster layer"},
        {2, text, 0, nullptr},
        {2, group, 2, "Select raster or text layer"},
        {3, hiddenRaster, 3, "Current layer is hidden"},
        {3, group, 0, nullptr},
        {4, raster, 5, "Select adjustment layer"},
        {4, adjustment, 0, nullptr},
        {0, hiddenRaster, 0, nullptr},
    };
    QStringList titles;
    QStringList descriptions;
    auto observer = std::make_shared<int>(0);
    NotificationCenter::defaultCenter()->addObserver(observer.get(), KivShowAlertRequestNotification, nullptr,
                                                     [&](const Notification& n) {
                                                         titles << n.object().toMap().value("title").toString();
                                                         descriptions
                                                             << n.object().toMap().value("description").toString();
                                                     });
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " expecting " << c.code);
        // Titles are cleared for each case so that a stray alert shows up there. Descriptions are
        // left to pile up for the check after the loop.
        titles.clear();
        environment.document->layer = c.layer;
        // The required mode is a trait fixed when the tool is made, so every case needs a new
        // tool.
        auto tool = TestTool::make("KivPaintTool", TestToolTraits{2, true, true, c.mode});
        EXPECT_EQ(tool->isCorrectLayerSelected(), c.code);
        // The result is true when the layer is refused, so a caller should stop on true.
        EXPECT_EQ(tool->showlayerErrorAlertIfNecessary(), c.code != 0);
        EXPECT_EQ(titles, c.alert ? QStringList({c.alert}) : QStringList());
    }
    // The last case to raise an alert is mode 4 with a raster layer; the two after it pass without
    // one.
    EXPECT_EQ(descriptions.last(), QStringLiteral("This tool works only with adjustment layers."));
    NotificationCenter::defaultCenter()->removeObserver(observer.get());
}

TEST_F(KivToolTest, AToolThatRefusesTheLayerGivesCodeFourWithoutAnAlert) {
    // Refuses through the tool's own check, which comes on top of the one for the required layer
    // mode.
    class Picky : public TestTool {
    public:
        bool isCorrectLayerSelectedForTool() const override { return false; }
        friend class KivPresetItem;
    };
    auto picky = KivPresetItem::make<Picky>();
    int alerts = 0;
    auto observer = std::make_shared<int>(0);
    NotificationCenter::defaultCenter()->addObserver(observer.get(), KivShowAlertRequestNotification, nullptr,
                                                     [&](const Notification&) { ++alerts; });
    // A visible raster layer satisfies the general check, which leaves the tool's own refusal as
    // the only reason for a code.
    environment.document->layer = KivToolDocument::ActiveLayer{true, true, false, false};
    EXPECT_EQ(picky->isCorrectLayerSelected(), 4);
    // The caller is still told that the layer was refused; only the message is missing.
    EXPECT_TRUE(picky->showlayerErrorAlertIfNecessary());
    EXPECT_EQ(alerts, 0);
    NotificationCenter::defaultCenter()->removeObserver(observer.get());
}

TEST_F(KivToolTest, ABrushSetsFlowOpacityAndBlendingOnlyWhereItAsksTo) {
    auto tool = TestTool::make("KivPaintTool");  // has "opacity" (default 1) and no "flow"
    // Another test tool plays the brush, since only an item with the right properties is needed
    // here.
    auto brush = TestTool::make("KivPaintTool");
    // Gives the brush one of its autoset properties and the tool the matching target. Opacity is
    // skipped on the tool, which has it already, and two separate property objects keep the sides
    // from sharing a value.
    auto add = [&](const QString& key, float maximum) {
        auto p = KivProperty::property();
        p->setMaximumValueQuiet(maximum);
        brush->properties()->addProperty(p, key);
        auto q = KivProperty::property();
        q->setMaximumValueQuiet(maximum);
        if (key != "autosetOpacity") tool->properties()->addProperty(q, key == "autosetBlending" ? "blending" : "flow");
    };
    add("autosetFlow", 1);
    add("autosetOpacity", 1);
    // The range has to reach 31, because that value has a meaning of its own below.
    add("autosetBlending", 31);
    tool->properties()->setFloat(0.3f, "flow");
    tool->properties()->setFloat(5.0f, "blending");

    // Zero means the brush leaves the flow alone, and 31 means the same for blending. So 0.3 and 5
    // survive, while the opacity of 0.4 is copied.
    brush->properties()->setFloat(0.0f, "autosetFlow");
    brush->properties()->setFloat(0.4f, "autosetOpacity");
    brush->properties()->setFloat(31.0f, "autosetBlending");
    tool->autosetFlowAndOpacityFromBrush(*brush);
    EXPECT_FLOAT_EQ(tool->properties()->floatForKey("flow"), 0.3f);
    EXPECT_FLOAT_EQ(tool->opacity(), 0.4f);
    EXPECT_FLOAT_EQ(tool->properties()->floatForKey("blending"), 5.0f);

    // Ordinary values now, so both are copied: the flow goes from 0.3 to 0.7 and the blending from
    // 5 to 12.
    brush->properties()->setFloat(0.7f, "autosetFlow");
    brush->properties()->setFloat(12.0f, "autosetBlending");
    tool->autosetFlowAndOpacityFromBrush(*brush);
    EXPECT_FLOAT_EQ(tool->properties()->floatForKey("flow"), 0.7f);
    EXPECT_FLOAT_EQ(tool->properties()->floatForKey("blending"), 12.0f);
}

TEST_F(KivToolTest, ToolsAreEqualByClassPropertiesAndNameUnlessTheOtherHasNone) {
    auto a = TestTool::make("KivPaintTool");
    a->setNameQuiet("Paint");
    auto b = std::static_pointer_cast<TestTool>(a->copyItem());
    EXPECT_TRUE(a->isEqual(*b));
    b->setNameQuiet(QString());
    // The comparison is not symmetric. A missing name on the argument's side is ignored, whereas a
    // missing name on the caller's side counts as a difference, as the next check shows.
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_FALSE(b->isEqual(*a));
    // The name is restored so that the opacity is the only thing that differs.
    b->setNameQuiet("Paint");
    b->properties()->setFloat(0.5f, "opacity");
    EXPECT_FALSE(a->isEqual(*b));
    // An item of another class is unequal whatever its contents.
    EXPECT_FALSE(a->isEqual(*KivPresetItem::init()));
}

TEST_F(KivToolTest, TheToolsObjectsAreReachableByNameThroughItsProperties) {
    auto paint = TestTool::make("KivPaintTool");
    auto brush = KivPresetItem::init();
    // Storing through the properties and reading through the tool reach the same object, so code
    // that knows only names can set a tool's brush.
    paint->properties()->setObject(brush, "brush");
    EXPECT_EQ(paint->brush(), brush);
    EXPECT_EQ(paint->properties()->objectNamed("brush"), brush);
    auto move = TestTool::make("KivMoveTool", TestToolTraits{1, false, false, 0});
    // Whether there is an entry depends on what the tool needs, not on what has been set: the
    // paint tool has one for a colour it was never given.
    EXPECT_EQ(move->properties()->objectDictForObjectNamed("brush"), nullptr);
    EXPECT_NE(paint->properties()->objectDictForObjectNamed("color"), nullptr);
}

// A stand-in for the item class of patterns, which tools find by name.
class PatternClass {
public:
    // Members are initialised before the constructor body runs, so the class is complete when its
    // address is registered.
    PatternClass() { KivClassRegistry::shared().registerClass(itemClass); }
    KivPresetItemClass itemClass{QStringLiteral("KivPatternPresetItem"),
                                 [] {
                                     // The telling name lets a test recognise a pattern that was
                                     // made by default.
                                     auto item = KivPresetItem::init();
                                     item->setNameQuiet(QStringLiteral("Default pattern"));
                                     return item;
                                 },
                                 &KivPresetItem::itemClass()};
};

QString colorOf(const std::shared_ptr<KivPresetItem>& item) {
    const auto color = std::dynamic_pointer_cast<KivColorPresetItem>(item);
    // Covers both a missing item and one that is not a colour, because the cast gives null for
    // either.
    if (!color) return QStringLiteral("none");
    const Color c = color->color();
    return QStringLiteral("%1 %2 %3").arg(red(c)).arg(green(c)).arg(blue(c));
}

TEST_F(KivToolTest, AToolReadsTheObjectsItNeedsAndDefaultsTheMissingOnesQuietly) {
    // Has to exist before the tool reads, as the default pattern is made through the class
    // registered under this name.
    PatternClass patterns;
    // Deliberately uneven: the brush and the pattern this tool needs are missing, and there is a
    // gradient it has no use for.
    const QVariantMap stored{{"name", "My Paint"},
                             {"shortcut", "B"},
                             {"color", KivColorPresetItem::initWithRed(1, 0, 0)->dictionaryValue()},
                             {"gradient", QVariantMap{{"name", "Sunset"}}}};
    auto tool = TestTool::make("KivPatternPaintTool", TestToolTraits{2, true, true, 1, true, true});
    tool->readDictionary(stored);
    EXPECT_EQ(tool->name(), QStringLiteral("My Paint"));
    EXPECT_EQ(tool->shortcut(), QStringLiteral("B"));
    EXPECT_TRUE(std::dynamic_pointer_cast<KivBrushPresetItem>(tool->brush()));  // the default brush
    EXPECT_EQ(colorOf(tool->color()), QStringLiteral("1 0 0"));
    ASSERT_TRUE(tool->pattern());
    EXPECT_EQ(tool->pattern()->name(), QStringLiteral("Default pattern"));
    EXPECT_FALSE(tool->gradient());  // this tool needs no gradient
    // Filling in a default brush and pattern is part of loading, so a tool that was just read does
    // not count as edited.
    EXPECT_FALSE(tool->changedAfterLastLoadOrSave());

    auto move = TestTool::make("KivMoveTool", TestToolTraits{1, false, false, 0});
    move->readDictionary(QVariantMap{{"brush", KivBrushPresetItem::defaultBrush()->dictionaryValue()}});
    // A stored brush is ignored by a tool that needs none, and the missing name is derived from
    // the class name, as Move.
    EXPECT_FALSE(move->brush());
    EXPECT_EQ(move->name(), QStringLiteral("Move"));
}

TEST_F(KivToolTest, WritingAToolWithoutItsBrushMakesTheDefaultBrushFirst) {
    auto paint = TestTool::make("KivPaintTool");
    paint->setNameQuiet("Paint");
    // Writing has a side effect: brush and colour are made first if they are missing, and they
    // stay on the tool afterwards.
    const QVariantMap written = paint->dictionaryValue();
    ASSERT_TRUE(std::dynamic_pointer_cast<KivBrushPresetItem>(paint->brush()));
    EXPECT_EQ(written.value("brush").toMap(), paint->brush()->dictionaryValue());
    EXPECT_EQ(colorOf(paint->color()), QStringLiteral("0 0 0"));
    EXPECT_TRUE(written.contains("color"));
    EXPECT_FALSE(written.contains("pattern"));
    // Keys are left out when there is nothing to store, be it a pattern the tool does not need or
    // a shortcut that was never set.
    EXPECT_FALSE(written.contains("shortcut"));
    EXPECT_EQ(written.value("name").toString(), QStringLiteral("Paint"));

    // What is written reads back as an equal tool with equal objects.
    paint->setShortcut("B");
    // Starts with no objects of its own, so what is compared below must come out of the
    // dictionary.
    auto read = TestTool::make("KivPaintTool");
    read->readDictionary(paint->dictionaryValue());
    EXPECT_TRUE(read->isEqual(*paint));
    EXPECT_EQ(read->shortcut(), QStringLiteral("B"));
    EXPECT_EQ(read->brush()->dictionaryValue().value("properties"), paint->brush()->dictionaryValue().value("properties"));
    EXPECT_EQ(read->brush()->name(), paint->brush()->name());
    EXPECT_EQ(colorOf(read->color()), QStringLiteral("0 0 0"));
}

TEST_F(KivToolTest, WithoutAPatternClassAToolHasNoPatternToMake) {
    // The last trait asks for a pattern, but no class is registered under the pattern's name in
    // this test, so there is nothing to make one with.
    auto tool = TestTool::make("KivPatternFillTool", TestToolTraits{23, false, false, 1, true, true});
    tool->attachNecessaryObjects();
    EXPECT_FALSE(tool->pattern());
    // Writing tries no harder than attaching does: the pattern stays null and its key is simply
    // missing.
    EXPECT_FALSE(tool->dictionaryValue().contains("pattern"));
}

}  // namespace
