#include "engine/tools/KivTool.h"
#include "engine/tools/KivToolType.h"

#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/KivClassRegistry.h"
#include "engine/storage/KivUnimplementedMethodError.h"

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
    void TearDown() override {
        KivClassRegistry::shared().reset();
        KivProcessingManager::resetSharedInstance();
    }
    ToolEnvironment environment;
};

TEST_F(KivToolTest, TypeNamesMapToNumbersByExactComparison) {
    EXPECT_EQ(KivTool::typeFromName(QStringLiteral("Paint")), 0);
    EXPECT_EQ(KivTool::typeFromName(QStringLiteral("paint")), 2);
    EXPECT_EQ(KivTool::typeFromName(QStringLiteral("transform")), 12);
    EXPECT_EQ(KivTool::typeFromName(QString()), 0);
    EXPECT_EQ(KivToolTypeClassName(12), QStringLiteral("KivFreeTransformTool"));
    EXPECT_EQ(KivToolTypeName(999), QStringLiteral("quickadjustment"));
    EXPECT_FALSE(KivToolTypeName(36).has_value());
    EXPECT_FALSE(KivToolTypeName(1000).has_value());
    EXPECT_EQ(TestTool::make("KivQuickAdjustmentTool", TestToolTraits{999})->typeName(),
              QStringLiteral("quickadjustment"));
}

TEST_F(KivToolTest, ClassFromTypeFindsOnlyRegisteredToolClasses) {
    const KivToolClass transform(QStringLiteral("KivFreeTransformTool"), nullptr, &KivTool::itemClass(), 12,
                                 QStringLiteral("transform"));
    EXPECT_EQ(KivTool::classFromType(12), nullptr);
    KivClassRegistry::shared().registerClass(transform);
    EXPECT_EQ(KivTool::classFromType(12), &transform);
    EXPECT_EQ(KivTool::classFromType(36), nullptr);
    EXPECT_EQ(KivTool::classFromType(1000), nullptr);
    KivTool::registerClasses();
    EXPECT_TRUE(KivClassRegistry::shared().isKindOf(QStringLiteral("KivFreeTransformTool"), KivTool::itemClass()));
}

TEST_F(KivToolTest, AToolWithoutANameTakesItsClassNameWithoutKivAndTool) {
    for (const char* className : {"KivSelectRectTool", "KivPaintTool", "KivBrushPreviewTool"}) {
        auto tool = TestTool::make(className);
        EXPECT_TRUE(tool->name().isEmpty());
        tool->attachNecessaryObjects();
        EXPECT_EQ(tool->name(), QString(className).remove("Kiv").remove("Tool"));
    }
    auto named = TestTool::make("KivSelectRectTool");
    named->setNameQuiet(QStringLiteral("Marquee"));
    named->attachNecessaryObjects();
    EXPECT_EQ(named->name(), QStringLiteral("Marquee"));
}

TEST_F(KivToolTest, TheToolTipAddsTheShortcutInBrackets) {
    auto tool = TestTool::make("KivPaintTool");
    tool->setNameQuiet(QStringLiteral("Paint"));
    EXPECT_EQ(tool->toolTipName(), QStringLiteral("Paint"));
    tool->setShortcut(QStringLiteral("B"));
    EXPECT_EQ(tool->toolTipName(), QStringLiteral("Paint  [B]"));
}

TEST_F(KivToolTest, TheBaseLeavesItsAbstractOperationsToTheToolClasses) {
    class Bare : public KivTool {
    public:
        qint64 type() const override { return 1002; }
        friend class KivPresetItem;
    };
    auto bare = KivPresetItem::make<Bare>();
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
    EXPECT_FALSE(bare->needsGradient());
    EXPECT_FALSE(bare->needsPattern());
}

TEST_F(KivToolTest, SavingWaitsForGesturesDragsAndToolsThatMayNotSaveWhileActive) {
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
    paint->setGestureStarted(false);
    paint->setDraggedHelper(std::make_shared<TestHelper>(CGPoint{0, 0}));
    EXPECT_FALSE(paint->saveAllowed());
}

TEST_F(KivToolTest, ActivationAndDeactivationWorkOnTheActiveDocumentInOrder) {
    QStringList posted;
    auto observer = std::make_shared<int>(0);
    auto center = NotificationCenter::defaultCenter();
    for (const QString& name : {QStringLiteral("KivInfoBarRequest"), KivTool::UpdateControlsRequestNotification})
        center->addObserver(observer.get(), name, nullptr, [&](const Notification& n) { posted << n.name(); });

    auto tool = TestTool::make("KivPaintTool");
    tool->activate();
    EXPECT_TRUE(tool->isActive());
    EXPECT_FALSE(tool->eventsSinceActivate());
    EXPECT_EQ(environment.document->log, QStringList({"enableSnapping", "addDrawable"}));
    EXPECT_EQ(posted, QStringList({"KivInfoBarRequest", "KivToolUpdateControlsRequest"}));

    environment.document->log.clear();
    QStringList helperLog;
    tool->addHelper(std::make_shared<TestHelper>(CGPoint{0, 0}, true, &helperLog));
    tool->startTempUndoManager();
    tool->setActivateData(QVariantMap{{"layer", 1}});
    KivProcessingManager::sharedInstance().toolGestureStarted();
    tool->setForceUpdatingCursor(true);
    ASSERT_FALSE(tool->iosCursorImage().isNull());

    tool->deactivate();
    EXPECT_FALSE(tool->isActive());
    EXPECT_TRUE(tool->activateData().isEmpty());
    EXPECT_TRUE(tool->helpersArr().empty());
    EXPECT_EQ(helperLog, QStringList({"show", "hide"}));
    EXPECT_FALSE(tool->tempUndoManager());
    EXPECT_TRUE(tool->iosCursorImage().isNull());
    EXPECT_FALSE(KivProcessingManager::sharedInstance().hasToolGestureStarted());
    EXPECT_EQ(environment.document->log,
              QStringList({"startTempUndo", "deleteDrawable", "endTempUndo", "fullRefresh"}));
    center->removeObserver(observer.get());
}

TEST_F(KivToolTest, ChangesOfTheToolsObjectsCountAsChangesOfTheToolWhileActive) {
    auto tool = TestTool::make("KivPaintTool");
    auto brush = KivPresetItem::init();
    tool->setBrush(brush);
    EXPECT_TRUE(tool->changedAfterLastLoadOrSave());
    tool->resetChangedAfterLastLoadOrSave();

    // The same brush again reports nothing.
    int reports = 0;
    auto observer = std::make_shared<int>(0);
    NotificationCenter::defaultCenter()->addObserver(observer.get(), KivPresetItem::DidChangeNotification, nullptr,
                                                     [&](const Notification&) { ++reports; });
    tool->setBrush(brush);
    EXPECT_EQ(reports, 0);
    EXPECT_FALSE(tool->changedAfterLastLoadOrSave());

    // A change of the brush is the tool's only while the tool observes it.
    brush->setName(QStringLiteral("Round"));
    EXPECT_FALSE(tool->changedAfterLastLoadOrSave());
    tool->activate();
    brush->setName(QStringLiteral("Square"));
    EXPECT_TRUE(tool->changedAfterLastLoadOrSave());
    tool->resetChangedAfterLastLoadOrSave();
    EXPECT_FALSE(tool->changedAfterLastLoadOrSave());
    tool->deactivate();
    NotificationCenter::defaultCenter()->removeObserver(observer.get());
}

}  // namespace
