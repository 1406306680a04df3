// The canvas view's hand-over of touches to its delegate.
#include "CanvasFixture.h"

#include "app/canvas/CanvasTouchDelegate.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTouchEvent>

#include <functional>
#include <string>
#include <vector>

namespace {

// Records the phases it is handed; a movement may take its time on the media clock.
class RecordingDelegate : public CanvasTouchDelegate {
public:
    void touchesBegan(QInputEvent& event) override { record("began", event); }
    void touchesMoved(QInputEvent& event) override {
        record("moved", event);
        if (onMove) onMove();
    }
    void touchesEnded(QInputEvent& event) override { record("ended", event); }
    bool inputEvent(QEvent& event) override {
        if (event.type() != QEvent::Wheel) return false;
        phases.push_back("wheel");
        return true;
    }

    std::vector<std::string> phases;
    // The phases with the mouse's x, as "moved 12".
    std::vector<std::string> samples;
    std::function<void()> onMove;

private:
    void record(const char* phase, const QInputEvent& event) {
        phases.push_back(phase);
        if (const auto* mouse = dynamic_cast<const QMouseEvent*>(&event))
            samples.push_back(std::string(phase) + " " + std::to_string(static_cast<int>(mouse->position().x())));
    }
};

class CanvasViewTouchTest : public CanvasFixture {
protected:
    void SetUp() override {
        CanvasFixture::SetUp();
        view->setTouchDelegate(delegate);
    }

    void mouse(QEvent::Type type, Qt::MouseButtons buttons = Qt::LeftButton, int x = 10) {
        const QPointF at(x, 10);
        QMouseEvent event(type, at, view->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &event);
    }

    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(CanvasViewTouchTest, PhasesReachTheDelegateAndACancelEndsTheSequence) {
    mouse(QEvent::MouseButtonPress);
    mouse(QEvent::MouseMove);
    mouse(QEvent::MouseButtonRelease, Qt::NoButton);
    QTouchEvent cancel(QEvent::TouchCancel, QPointingDevice::primaryPointingDevice());
    QApplication::sendEvent(view.get(), &cancel);
    QWheelEvent wheel(QPointF(10, 10), view->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.get(), &wheel);
    EXPECT_EQ(delegate->phases, (std::vector<std::string>{"began", "moved", "ended", "ended", "wheel"}));
}

TEST_F(CanvasViewTouchTest, NothingReachesTheDelegateInTheBackground) {
    mouse(QEvent::MouseButtonPress);
    KivProcessingManager::sharedInstance().startBackground();
    mouse(QEvent::MouseMove);
    mouse(QEvent::MouseButtonRelease, Qt::NoButton);
    KivProcessingManager::sharedInstance().stopBackground();
    EXPECT_EQ(delegate->phases, (std::vector<std::string>{"began"}));
}

TEST_F(CanvasViewTouchTest, ASlowMovementBlocksInteractionForAnotherFrame) {
    // A movement handled at once unblocks before the view returns.
    mouse(QEvent::MouseButtonPress);
    mouse(QEvent::MouseMove);
    EXPECT_FALSE(view->isIgnoringInteractionEvents());

    delegate->onMove = [] { MediaClock::advance(1.2); };
    mouse(QEvent::MouseMove);
    EXPECT_TRUE(view->isIgnoringInteractionEvents());
    delegate->onMove = nullptr;
    // A movement in the blocked time waits for its end.
    mouse(QEvent::MouseMove, Qt::LeftButton, 20);
    EXPECT_EQ(delegate->phases, (std::vector<std::string>{"began", "moved", "moved"}));
    MediaClock::advance(0.008);
    EXPECT_TRUE(view->isIgnoringInteractionEvents());
    MediaClock::advance(0.0004);
    EXPECT_FALSE(view->isIgnoringInteractionEvents());
    EXPECT_EQ(delegate->samples.back(), "moved 20");
    mouse(QEvent::MouseMove);
    mouse(QEvent::MouseButtonRelease, Qt::NoButton);
    EXPECT_EQ(delegate->phases, (std::vector<std::string>{"began", "moved", "moved", "moved", "moved", "ended"}));
}

// A busy machine: one movement is slow, and the rest of a quick stroke is
// queued before the blocked frame is over, as the window system delivers a
// backlog in one go. Every press and movement reaches the delegate in order,
// before the release; the block only delays them.
TEST_F(CanvasViewTouchTest, InputArrivingWhileBlockedIsHandedOnInOrderNotDropped) {
    struct Case {
        const char* name;
        // Whether the second stroke's release also comes before the block ends.
        bool releasedWhileBlocked;
    };
    for (const Case& c : {Case{"the block ends within the second stroke", false},
                          Case{"both strokes end while blocked", true}}) {
        SCOPED_TRACE(c.name);
        delegate->samples.clear();
        mouse(QEvent::MouseButtonPress, Qt::LeftButton, 0);
        delegate->onMove = [this] {
            if (delegate->samples.back() == "moved 1") MediaClock::advance(1.5);
        };
        std::vector<std::string> expected{"began 0"};
        for (int x = 1; x <= 40; ++x) {
            mouse(QEvent::MouseMove, Qt::LeftButton, x);
            expected.push_back("moved " + std::to_string(x));
        }
        // The next stroke's press and first movement, still in the blocked frame.
        mouse(QEvent::MouseButtonRelease, Qt::NoButton, 41);
        mouse(QEvent::MouseButtonPress, Qt::LeftButton, 50);
        mouse(QEvent::MouseMove, Qt::LeftButton, 51);
        expected.insert(expected.end(), {"ended 41", "began 50", "moved 51"});
        if (!c.releasedWhileBlocked) MediaClock::advance(0.01);
        mouse(QEvent::MouseButtonRelease, Qt::NoButton, 52);
        expected.push_back("ended 52");
        MediaClock::advance(0.01);
        EXPECT_FALSE(view->isIgnoringInteractionEvents());
        EXPECT_EQ(delegate->samples, expected);
        delegate->onMove = nullptr;
    }
}

}  // namespace
