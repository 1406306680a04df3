/*
 * Drives the elastify panel over a real layer and checks both sides of each binding: the widgets
 * against the tool's properties, and the commands against the layer's pixels and the image's undo
 * stack. Each mode has its own size and strength property, keyed by the mode number, and the
 * sliders must move to the pair of the current mode. Strokes stay in the tool's own undo history
 * until Done turns them into one document step. Commands and their alert depend on queues and a
 * manual clock, which the press helper moves forward.
 */
#include "DocumentOptionsFixtures.h"

#include "app/panels/options/MVElastifyToolController.h"
#include "engine/tools/KivElastifyTool.h"
#include "foundation/QObjectChildrenOfKind.h"
#include "platform/UndoManager.h"

#include <QCoreApplication>

namespace {

using optionsfixtures::DocumentOptionsTest;
using optionsfixtures::NotificationLog;

class MVElastifyToolControllerTest : public DocumentOptionsTest {
protected:
    // Gives null when the active tool is not an elastify tool, so tests assert on the result
    // before using it.
    std::shared_ptr<KivElastifyTool> activateElastify() {
        return std::dynamic_pointer_cast<KivElastifyTool>(activate(QStringLiteral("KivElastifyTool")));
    }
    // Asks the host each time instead of keeping a pointer, since activating another tool can
    // change the controller.
    std::shared_ptr<MVElastifyToolController> panel() const {
        return std::dynamic_pointer_cast<MVElastifyToolController>(host->toolController());
    }
    // A smudge drag across the middle of the layer.
    void stroke(KivTool& tool) {
        QObject view;
        std::vector<CGPoint> points;
        // Thirteen points from x 14 to 50 in steps of 3, at half the layer's height of 48, so the
        // whole path lies inside the 64 pixel width.
        for (double x = 14; x <= 50; x += 3) points.push_back(CGPointMake(x, 24));
        mouseGesture(tool, view, points);
    }
    // Presses a command button; its command runs once the press has returned,
    // and Done's behind the shell's progress alert, which comes and goes on the clock.
    static void press(QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::sendPostedEvents();
        // Twenty steps of 0.1 move the clock on by 2 seconds in all. Each step first drains the
        // queue, so work that starts a timer has done so before the clock moves and due timers
        // fire.
        for (int step = 0; step < 20; ++step) {
            MainQueue::shared().drain();
            MediaClock::advance(0.1);
            MainTimer::fireDueTimers();
        }
        // The last timers may have queued more work, which would otherwise be left for the next
        // test step.
        MainQueue::shared().drain();
    }
};

TEST_F(MVElastifyToolControllerTest, ChangingTheModeBindsBothSlidersToTheNewModesPair) {
    const auto elastify = activateElastify();
    ASSERT_NE(elastify, nullptr);
    ASSERT_NE(panel(), nullptr);
    const auto properties = elastify->properties();
    // Modes 1 and 4 get different values in all four properties, so a slider bound to the wrong
    // one cannot pass by chance.
    properties->setFloat(1, QStringLiteral("mode"));
    properties->setFloat(0.2f, QStringLiteral("size1"));
    properties->setFloat(0.7f, QStringLiteral("strength1"));
    properties->setFloat(0.4f, QStringLiteral("size4"));
    properties->setFloat(0.3f, QStringLiteral("strength4"));
    // The qualified name reaches the bound property, as QObject has a property function of its
    // own.
    EXPECT_EQ(panel()->sizeSlider()->MVBoundControl::property(), properties->propertyForKey(QStringLiteral("size1")));

    // The mode control picks Twirl Right.
    QComboBox* mode = panel()->modeControl();
    ASSERT_EQ(mode->currentIndex(), 0);
    // Emits the signal of a user's choice without opening the list. Indexes start at 0 and modes
    // at 1, so index 3 must give mode 4.
    mode->activated(3);
    EXPECT_EQ(properties->integerForKey(QStringLiteral("mode")), 4);
    const auto size4 = properties->propertyForKey(QStringLiteral("size4"));
    const auto strength4 = properties->propertyForKey(QStringLiteral("strength4"));
    ASSERT_EQ(panel()->sizeSlider()->MVBoundControl::property(), size4);
    ASSERT_EQ(panel()->strengthSlider()->MVBoundControl::property(), strength4);
    // A slider holds its position on the property's curve, not the plain value, so 0.4 is
    // converted before the comparison.
    EXPECT_FLOAT_EQ(panel()->sizeSlider()->value(), float(size4->getValueForCurvatureValue(0.4)));
    EXPECT_FLOAT_EQ(panel()->strengthSlider()->value(), float(strength4->getValueForCurvatureValue(0.3)));

    MVSlider* size = panel()->sizeSlider();
    drag(size, xForValue(*size, *size4, 0.4), xForValue(*size, *size4, 0.6));
    // The drag ends on a whole pixel, so the result is only near 0.6.
    EXPECT_NEAR(properties->floatForKey(QStringLiteral("size4")), 0.6f, 0.01f);
    // The pair of mode 1 must keep its values while the slider edits mode 4.
    EXPECT_FLOAT_EQ(properties->floatForKey(QStringLiteral("size1")), 0.2f);
    EXPECT_FLOAT_EQ(properties->floatForKey(QStringLiteral("strength1")), 0.7f);
    // A mode set elsewhere moves the control and the sliders.
    properties->setFloat(1, QStringLiteral("mode"));
    EXPECT_EQ(mode->currentIndex(), 0);
    EXPECT_EQ(panel()->sizeSlider()->MVBoundControl::property(), properties->propertyForKey(QStringLiteral("size1")));
}

TEST_F(MVElastifyToolControllerTest, ThePreviewShowsTheCursorCaptionedWithTheModesSizeOrStrength) {
    // Sizes keep two decimals and strengths round to a whole percent: 0.3333 gives 33.33 as a
    // size, while 0.995 gives 100 as a strength.
    const struct {
        float value;
        bool size;
        const char* caption;
    } captions[] = {{0.125f, true, "Size: 12.50 %"},     {0.3333f, true, "Size: 33.33 %"},
                    {0.333f, false, "Strength: 33 %"},   {0.995f, false, "Strength: 100 %"}};
    for (const auto& c : captions)
        EXPECT_EQ(c.size ? MVElastifyToolController::sizeCaption(c.value) : MVElastifyToolController::strengthCaption(c.value),
                  QString::fromLatin1(c.caption));

    const auto elastify = activateElastify();
    elastify->properties()->setFloat(2, QStringLiteral("mode"));
    elastify->properties()->setFloat(0.125f, QStringLiteral("size2"));
    // The log starts after the property changes, so it holds only what the update calls below
    // post.
    NotificationLog updates(MVAppController::BrushPreviewUpdateNotification);
    elastify->setIosCursorImage(QImage());
    panel()->updateBrushPreviewForSizeSlider();
    EXPECT_TRUE(updates.posted.empty()) << "no cursor picture, no preview";

    QImage cursor(16, 16, QImage::Format_ARGB32_Premultiplied);
    cursor.fill(Qt::white);
    elastify->setIosCursorImage(cursor);
    panel()->updateBrushPreviewForSizeSlider();
    ASSERT_EQ(updates.posted.size(), 1u);
    const QVariantMap update = updates.posted.back().object().toMap();
    EXPECT_EQ(update.value(QStringLiteral("text")).toString(), QStringLiteral("Size: 12.50 %"));
    EXPECT_FLOAT_EQ(update.value(QStringLiteral("alpha")).toFloat(), 1.0f);
    EXPECT_FALSE(update.value(QStringLiteral("drawBackground")).toBool());
    // A missing key also reads as false, so the key's presence is checked apart from its value.
    EXPECT_TRUE(update.contains(QStringLiteral("drawBackground")));
    EXPECT_FALSE(update.contains(QStringLiteral("scale")));
    // QImage compares contents here, so a copy of the cursor passes as well.
    EXPECT_EQ(update.value(QStringLiteral("image")).value<QImage>(), cursor);
}

TEST_F(MVElastifyToolControllerTest, DoneAndUndoFollowThePendingEditCancelRestoresAndDoneIsOneDocumentStep) {
    const auto original = layerPixels();
    auto elastify = activateElastify();
    ASSERT_NE(elastify, nullptr);
    elastify->properties()->setFloat(1, QStringLiteral("mode"));
    ASSERT_NE(panel(), nullptr);
    EXPECT_FALSE(panel()->doneButton()->isEnabled());
    EXPECT_FALSE(panel()->undoButton()->isEnabled());
    EXPECT_FALSE(panel()->redoButton()->isEnabled());

    stroke(*elastify);
    EXPECT_TRUE(panel()->doneButton()->isEnabled());
    EXPECT_TRUE(panel()->undoButton()->isEnabled());
    // The panel's undo takes the stroke back inside the tool.
    QTest::mouseClick(panel()->undoButton(), Qt::LeftButton);
    // The only stroke is undone, so nothing is pending and Done goes off again, while redo comes
    // on.
    EXPECT_FALSE(panel()->doneButton()->isEnabled());
    EXPECT_TRUE(panel()->redoButton()->isEnabled());
    QTest::mouseClick(panel()->redoButton(), Qt::LeftButton);
    EXPECT_TRUE(panel()->doneButton()->isEnabled());
    // Stroke, undo and redo so far have all stayed within the tool, and the document's stack is
    // still empty.
    EXPECT_EQ(image->undoManager()->undoCount(), 0u);

    press(panel()->cancelButton());
    // Cancel also leaves the tool, which is why elastify is activated anew for the second half.
    EXPECT_NE(container->activeTool(), elastify);
    EXPECT_EQ(layerPixels(), original);
    EXPECT_EQ(image->undoManager()->undoCount(), 0u);

    elastify = activateElastify();
    ASSERT_NE(panel(), nullptr);
    EXPECT_FALSE(panel()->doneButton()->isEnabled());
    stroke(*elastify);
    ASSERT_TRUE(panel()->doneButton()->isEnabled());
    press(panel()->doneButton());
    EXPECT_NE(container->activeTool(), elastify);
    // Kept so that redo can be checked to bring back exactly these bytes.
    const auto elastified = layerPixels();
    EXPECT_NE(elastified, original);
    ASSERT_EQ(image->undoManager()->undoCount(), 1u);
    image->undoManager()->undo();
    EXPECT_EQ(layerPixels(), original);
    image->undoManager()->redo();
    EXPECT_EQ(layerPixels(), elastified);
}

TEST_F(MVElastifyToolControllerTest, TheKeyViewSitsAboveTheBarsRightEndWithItsActionsBound) {
    const auto elastify = activateElastify();
    ASSERT_NE(panel(), nullptr);
    QWidget* keys = panel()->keysView();
    ASSERT_NE(keys, nullptr);
    ASSERT_EQ(panel()->auxViews().size(), 1u);
    EXPECT_EQ(panel()->auxViews().front(), keys);
    const QRect frame = host->view()->auxViewFrame(keys);
    // QRect's right is left + width - 1, so a view flush with the edge ends at width - 1. In the
    // same way a bottom of -1 is the row just above the bar's top, at y 0.
    EXPECT_EQ(frame.right(), host->view()->width() - 1);
    EXPECT_EQ(frame.bottom(), -1);
    // Binding again does not add it twice.
    host->reconfigure();
    EXPECT_EQ(panel()->auxViews().size(), 1u);

    // Moves the size off its default first, so the reset has something to change. The test asks
    // only that 0.5 is gone and does not fix the default.
    elastify->properties()->setFloat(0.5f, QStringLiteral("size1"));
    auto* reset = childOfKind<MVActionAuxButton>(keys, QStringLiteral("resetElastifyToolButton"));
    ASSERT_NE(reset, nullptr);
    QTest::mouseClick(reset, Qt::LeftButton);
    EXPECT_NE(elastify->properties()->floatForKey(QStringLiteral("size1")), 0.5f);
}

}  // namespace
