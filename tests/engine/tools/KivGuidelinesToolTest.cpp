#include "engine/tools/KivGuidelinesTool.h"
#include "engine/tools/KivImageDocument.h"

#include "tests/engine/document/DocumentGraphTest.h"
#include "tests/engine/tools/PaintingToolsSupport.h"

#include "engine/document/KivCanvas.h"
#include "engine/document/KivCanvasView.h"
#include "engine/document/KivGuideline.h"
#include "engine/document/KivGuidelines.h"
#include "engine/tools/KivEvent.h"
#include "platform/MainQueue.h"
#include "platform/MediaClock.h"
#include "platform/UndoManager.h"

#include <QObject>

#include <gtest/gtest.h>

namespace {

class FixedView : public KivCanvasView {
public:
    CGSize frameSize() const override { return CGSizeMake(100, 100); }
};

// The guidelines tool on a real document with one horizontal guideline at y 50,
// driven through the tool's touch handling at zoom 1.
class KivGuidelinesToolTest : public DocumentGraphTest {
protected:
    KivGuidelinesToolTest() : DocumentGraphTest(CGSizeMake(100, 100)) {}

    void SetUp() override {
        DocumentGraphTest::SetUp();
        MediaClock::setManual(1000.0);
        KivEvent::resetClassState();
        // A canvas at zoom 1, so the 20-point pick radius is 20 pixels.
        canvas = KivCanvas::init(image->notificationCenter());
        canvas->setCanvasView(std::make_shared<FixedView>());
        canvas->setOpenGLSize(CGSizeMake(100, 100));
        canvas->setScaleFactor(1);
        image->setCanvas(canvas);
        document = KivImageDocument::initWithImage(image);
        const auto shown = document;
        KivActiveDocument::setSource([shown] { return shown; });
        ASSERT_TRUE(image->guidelines()->addGuidelineAtLocation(50, KivGuidelineDirectionHorizontal, false));
        tool = std::dynamic_pointer_cast<KivGuidelinesTool>(KivGuidelinesTool::itemClass().instantiate());
        ASSERT_TRUE(tool);
        tool->activate();
    }
    void TearDown() override {
        tool->deactivate();
        tool.reset();
        KivActiveDocument::reset();
        KivEvent::resetClassState();
        MediaClock::reset();
        document.reset();
        image->setCanvas(std::weak_ptr<KivCanvas>());
        canvas.reset();
        DocumentGraphTest::TearDown();
    }

    // A mouse gesture through the points; `cancelled` lifts it while a second touch stays down.
    void gesture(const std::vector<CGPoint>& points, bool cancelled = false) {
        KivTouch touch = stylusTouchAt(points.front());
        touch.type = KivTouchType::Indirect;
        tool->touchesBegan({touch}, touchEventOf(touch), &view, touch.timestamp);
        for (std::size_t i = 1; i < points.size(); ++i) {
            MediaClock::advance(0.02);
            touch.location = touch.preciseLocation = points[i];
            touch.timestamp = MediaClock::now();
            tool->touchesMoved({touch}, touchEventOf(touch), &view, -1.0);
            MainQueue::shared().drain();
        }
        auto event = std::make_shared<KivTouchEvent>(*touchEventOf(touch));
        if (cancelled) {
            KivTouch other = touch;
            other.identifier = 2;
            event->allTouches = {touch, other};
        }
        tool->touchesEnded({touch}, event, &view, -1.0);
        MainQueue::shared().drain();
    }
    KivGuidelines& guides() { return *image->guidelines(); }
    // The one guideline's place (a recorded edit replaces the guideline objects).
    double location() { return guides().staticGuidelines().at(0)->location(); }
    std::size_t steps() const { return image->undoManager()->undoCount(); }

    QObject view;
    std::shared_ptr<KivCanvas> canvas;
    std::shared_ptr<KivImageDocument> document;
    std::shared_ptr<KivGuidelinesTool> tool;
};

TEST_F(KivGuidelinesToolTest, ATapSelectsAndADragMovesAlongTheGuidelinesAxisAsOneStep) {
    const std::size_t before = steps();
    gesture({{40, 52}});
    EXPECT_TRUE(guides().isAnyGuidelineSelected());
    EXPECT_EQ(steps(), before);

    // 25 points away: nothing selected, nothing moved.
    gesture({{40, 75}});
    EXPECT_FALSE(guides().isAnyGuidelineSelected());
    EXPECT_EQ(location(), 50);

    // Sideways a horizontal guideline stays; down by 30 it follows.
    gesture({{40, 50}, {60, 50}, {80, 50}});
    EXPECT_EQ(location(), 50);
    gesture({{40, 50}, {40, 65}, {40, 80}});
    EXPECT_EQ(location(), 80);
    EXPECT_FALSE(guides().isAnyGuidelineSelected());
    EXPECT_EQ(steps(), before + 2);
    image->undoManager()->undo();
    EXPECT_EQ(location(), 50);
}

// A drag whose gesture is cancelled puts the guideline back and records nothing.
TEST_F(KivGuidelinesToolTest, ACancelledDragPutsTheGuidelineBack) {
    const std::size_t before = steps();
    gesture({{40, 50}, {40, 65}, {40, 80}}, true);
    EXPECT_EQ(location(), 50);
    EXPECT_FALSE(guides().isAnyGuidelineSelected());
    EXPECT_EQ(steps(), before);
}

// Another tool's activation deselects the guideline a tap left selected.
TEST_F(KivGuidelinesToolTest, DeactivationDeselects) {
    gesture({{40, 50}});
    ASSERT_TRUE(guides().isAnyGuidelineSelected());
    tool->deactivate();
    EXPECT_FALSE(guides().isAnyGuidelineSelected());
    tool->activate();
}

}  // namespace
