/*
 * Checks the pan, zoom, rotate, null and operation tools without a real view. Hand-made events go
 * into a tool, the tool hands them to the canvas of the environment's document, and the canvas
 * forwards them to a recording touch controller whose string log the tests compare. The chain is
 * built anew for each test, since gtest makes a fresh fixture object every time. The later tests
 * look at shortcuts, the block on saving and lookup by type and name, and do not use the log.
 */
#include "ToolTestFixtures.h"

#include "engine/document/KivCanvas.h"
#include "engine/document/KivCanvasTouchController.h"
#include "engine/properties/KivClassRegistry.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivPropertiesAction.h"
#include "engine/tools/KivModifierKeys.h"
#include "engine/tools/KivNullTool.h"
#include "engine/tools/KivOperationTool.h"
#include "engine/tools/KivPanTool.h"
#include "engine/tools/KivRotateTool.h"
#include "engine/tools/KivZoomTool.h"

#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

namespace {

using tooltests::ToolEnvironment;

// Writes down the view commands the canvas forwards.
class RecordingController : public KivCanvasTouchController {
public:
    void scaleTo(float scale) override { log << QStringLiteral("scaleTo %1").arg(scale); }
    void scaleToFit() override { log << "scaleToFit"; }
    void resetRotation() override { log << "resetRotation"; }
    void magnifyWithKivEvent(const KivEvent& event) override { record("magnify", event); }
    void offsetWithKivEvent(const KivEvent& event) override { record("offset", event); }
    void rotateWithKivEvent(const KivEvent& event) override { record("rotate", event); }

    QStringList log;

private:
    // The phase is logged as its integer value, so a Began event passed to offsetWithKivEvent
    // becomes "offset 0". Renumbering KivEventPhase would break the strings the tests expect.
    void record(const char* what, const KivEvent& event) {
        log << QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(static_cast<int>(event.phase()));
    }
};

class KivNavigationToolsTest : public ::testing::Test {
protected:
    // The controller's default initialiser has run before this body starts, so the canvas receives
    // a finished recorder. The fixture keeps its own pointer to it, which lets a test read the log
    // even after dropping the canvas.
    KivNavigationToolsTest() {
        environment.document->canvasObject = KivCanvas::init(std::make_shared<NotificationCenter>());
        environment.document->canvasObject->setCanvasTouchController(controller);
    }
    // The registry is shared by the whole process, so it is reset after each test; otherwise
    // classes registered by one test would still be there for the next.
    ~KivNavigationToolsTest() override { KivClassRegistry::shared().reset(); }

    // All three events carry the same location, so what a tool forwards here is told apart by
    // phase alone and not by distance moved.
    void drag(KivTool& tool) {
        for (KivEventPhase phase : {KivEventPhase::Began, KivEventPhase::Moved, KivEventPhase::Ended}) {
            auto event = KivEvent::testEventWithLocation(CGPoint{10, 10}, phase);
            if (phase == KivEventPhase::Began) tool.beginWithEvent(event);
            if (phase == KivEventPhase::Moved) tool.moveWithEvent(event);
            if (phase == KivEventPhase::Ended) tool.endWithEvent(event);
        }
    }

    ToolEnvironment environment;
    std::shared_ptr<RecordingController> controller = std::make_shared<RecordingController>();
};

TEST_F(KivNavigationToolsTest, EachNavigationToolMovesTheViewThroughTheCanvas) {
    struct Case {
        std::shared_ptr<KivTool> tool;
        QString command;
        QString doubleTap;
        // Each panel button and what it asks of the canvas; print size asks
        // nothing without an active document's resolution.
        std::vector<std::pair<QString, QStringList>> actions;
    };
    const std::vector<std::pair<QString, QStringList>> zoomActions{
        {"zoomTo100Percent", {"scaleTo 1"}}, {"zoomToFit", {"scaleToFit"}}, {"zoomToPrintSize", {}}};
    const Case cases[] = {
        {KivPresetItem::make<KivPanTool>(), "offset", "scaleToFit", zoomActions},
        {KivPresetItem::make<KivZoomTool>(), "magnify", "scaleTo 1", zoomActions},
        {KivPresetItem::make<KivRotateTool>(), "rotate", "resetRotation", {{"resetRotation", {"resetRotation"}}}},
    };
    for (const Case& c : cases) {
        controller->log.clear();
        drag(*c.tool);
        // Began, Moved and Ended have the values 0, 1 and 3, so the pan tool must log "offset 0",
        // "offset 1", "offset 3": one command per event, in order, with nothing in between.
        EXPECT_EQ(controller->log, QStringList({c.command + " 0", c.command + " 1", c.command + " 3"}));
        controller->log.clear();
        EXPECT_TRUE(c.tool->doubleTapAction());
        EXPECT_EQ(controller->log, QStringList({c.doubleTap}));

        // The panel holds the buttons and nothing else; each button acts on the canvas.
        const auto properties = c.tool->properties();
        EXPECT_TRUE(properties->allProperties().empty());
        EXPECT_TRUE(properties->objects().empty());
        for (const auto& [action, expected] : c.actions) {
            const auto button = properties->propActionForActionName(action);
            // A failed assertion leaves the test at once, so a missing button or target is never
            // dereferenced in the lines that follow.
            ASSERT_TRUE(button) << action.toStdString();
            ASSERT_TRUE(button->target());
            controller->log.clear();
            button->target()->performAction(action);
            EXPECT_EQ(controller->log, expected) << action.toStdString();
        }
        // An action name that the panel does not hold gives null, for the rotate tool's panel as
        // well.
        EXPECT_EQ(properties->propActionForActionName(QStringLiteral("rotateRight")), nullptr);
    }
}

TEST_F(KivNavigationToolsTest, WithoutACanvasTheToolsDoNothing) {
    environment.document->canvasObject.reset();
    auto pan = KivPresetItem::make<KivPanTool>();
    drag(*pan);
    // The double tap reports true even with no canvas, so its result does not tell whether a view
    // command was sent; the empty log does.
    EXPECT_TRUE(pan->doubleTapAction());
    EXPECT_TRUE(controller->log.isEmpty());
}

TEST_F(KivNavigationToolsTest, SpaceTakesUpPanAndCommandSpaceZoom) {
    EXPECT_EQ(KivPresetItem::make<KivPanTool>()->auxShortcut(), QStringLiteral(" "));
    // Pan and zoom share the space key, so the modifier flags alone tell them apart: none for pan,
    // Command for zoom. Changing one of them to match the other would make the two shortcuts
    // collide.
    EXPECT_EQ(KivEvent::platformModifierKeyFlags(0), KivPresetItem::make<KivPanTool>()->auxModifierShortcut());
    EXPECT_EQ(KivPresetItem::make<KivZoomTool>()->auxShortcut(), QStringLiteral(" "));
    EXPECT_EQ(KivEvent::platformModifierKeyFlags(KivModifierKeys::Command),
              KivPresetItem::make<KivZoomTool>()->auxModifierShortcut());
    EXPECT_FALSE(KivPresetItem::make<KivRotateTool>()->auxShortcut().has_value());
}

TEST_F(KivNavigationToolsTest, TheOperationToolBlocksSavingAndTheNullToolDoesNot) {
    auto null = KivPresetItem::make<KivNullTool>();
    auto operation = KivPresetItem::make<KivOperationTool>();
    null->activate();
    operation->activate();
    EXPECT_TRUE(null->saveAllowed());
    // The block lasts just as long as the operation tool is active: false here, and true again
    // once deactivate has run.
    EXPECT_FALSE(operation->saveAllowed());
    operation->deactivate();
    EXPECT_TRUE(operation->saveAllowed());
    null->deactivate();
}

TEST_F(KivNavigationToolsTest, RegisteredToolsAreFoundByTypeAndName) {
    KivTool::registerClasses();
    // Each pair is taken round the full circle: type 10 gives a class, its instance reports 10 and
    // "pan", and "pan" leads back to 10.
    for (const auto& [type, name] : std::vector<std::pair<qint64, QString>>{
             {10, "pan"}, {9, "zoom"}, {11, "rotate"}, {1002, "null"}, {15, "operation"}}) {
        const KivToolClass* toolClass = KivTool::classFromType(type);
        ASSERT_NE(toolClass, nullptr) << type;
        auto tool = std::dynamic_pointer_cast<KivTool>(toolClass->instantiate());
        ASSERT_TRUE(tool);
        EXPECT_EQ(tool->type(), type);
        EXPECT_EQ(tool->typeName(), name);
        EXPECT_EQ(KivTool::typeFromName(name), type);
        EXPECT_EQ(tool->drawableMode(), 1);
        EXPECT_EQ(tool->requiredLayerMode(), 0);
    }
}

}  // namespace
