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
    void touchesBegan(QInputEvent&) override { phases.push_back("began"); }
    void touchesMoved(QInputEvent&) override {
        phases.push_back("moved");
        if (onMove) onMove();
    }
    void touchesEnded(QInputEvent&) override { phases.push_back("ended"); }
    bool inputEvent(QEvent& event) override {
        if (event.type() != QEvent::Wheel) return false;
        phases.push_back("wheel");
        return true;
    }

    std::vector<std::string> phases;
    std::function<void()> onMove;
};

class CanvasViewTouchTest : public CanvasFixture {
protected:
    void SetUp() override {
        CanvasFixture::SetUp();
        view->setTouchDelegate(delegate);
    }

    void mouse(QEvent::Type type, Qt::MouseButtons buttons = Qt::LeftButton) {
        const QPointF at(10, 10);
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
    // Movements in the blocked time are dropped; the end of the sequence is not.
    mouse(QEvent::MouseMove);
    MediaClock::advance(0.008);
    EXPECT_TRUE(view->isIgnoringInteractionEvents());
    MediaClock::advance(0.0004);
    EXPECT_FALSE(view->isIgnoringInteractionEvents());
    mouse(QEvent::MouseMove);
    mouse(QEvent::MouseButtonRelease, Qt::NoButton);
    EXPECT_EQ(delegate->phases, (std::vector<std::string>{"began", "moved", "moved", "moved", "ended"}));
}

}  // namespace
