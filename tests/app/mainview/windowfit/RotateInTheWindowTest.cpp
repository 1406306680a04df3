// The free transform's Rotate mode in the real window: Ctrl+T on a black box,
// Rotate picked on the options bar, and a drag that starts inside the frame
// turns the frame a quarter about its pivot, which stays where it was.
#include "WindowFitScript.h"
#include "WindowFitSteps.h"

#include "app/canvas/CanvasView.h"
#include "app/controls/MVSegmentedControl.h"
#include "app/panels/options/MVOptionsController.h"
#include "engine/tools/KivFreeTransformTool.h"
#include "engine/tools/KivImageHelper.h"
#include "foundation/QObjectChildrenOfKind.h"

#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

namespace windowfit {
namespace {

constexpr int RotateSegment = 1;  // Scale, Rotate, Move, ...

class RotateRun : public WindowFitSteps {
public:
    using WindowFitSteps::WindowFitSteps;

    bool run() {
        if (!startWithDocument()) return false;
        if (!choose(QStringLiteral("Layer"), QStringLiteral("Add Empty Layer"))) return false;
        const CGSize size = image()->size();
        if (!fillBox(CGRectMake(std::round(size.width * 0.3), std::round(size.height * 0.4), std::round(size.width * 0.4),
                                std::round(size.height * 0.2)),
                     true))
            return false;
        QTest::keyClick(&window_, Qt::Key_T, Qt::ControlModifier);
        std::shared_ptr<KivFreeTransformTool> tool;
        if (!runEventsUntil([&] {
                return (tool = std::dynamic_pointer_cast<KivFreeTransformTool>(mainView_.activeTool())) && tool->topRightHelper() &&
                       idle();
            }))
            return fail("Ctrl+T showed no free transform frame");
        auto* modes = childOfKind<MVSegmentedControl>(mainView_.optionsController()->optionsView(), QStringLiteral("mode"));
        QToolButton* rotate = modes ? modes->segmentButton(RotateSegment) : nullptr;
        if (!rotate || !rotate->isVisible()) return fail("the options bar shows no Rotate mode");
        QTest::mouseClick(rotate, Qt::LeftButton);
        if (!runEventsUntil([&] { return tool->properties()->integerForKey(QStringLiteral("mode")) == 2 && idle(); }))
            return fail("Rotate on the options bar did not pick the Rotate mode");
        shot(QStringLiteral("01-rotate-mode"));

        const auto corners = [&] {
            std::vector<CGPoint> points;
            for (const auto& h : {tool->topLeftHelper(), tool->topRightHelper(), tool->bottomLeftHelper(), tool->bottomRightHelper()})
                points.push_back(h->locationInDocumentSpace());
            return points;
        };
        const std::vector<CGPoint> before = corners();
        const CGPoint pivot = tool->centerHelper()->locationInDocumentSpace();
        // From a point inside the frame right of the pivot to one below it: a quarter turn clockwise on screen.
        const CGPoint pivotOnView = tool->centerHelper()->locationInViewSpace();
        const double reach = std::abs(tool->topRightHelper()->locationInViewSpace().x - pivotOnView.x) / 2;
        const QPointF centre(pivotOnView.x, pivotOnView.y);
        dragAround(centre, reach);
        if (!runEventsUntil([&] { return idle(); })) return fail("busy after the drag");
        shot(QStringLiteral("02-turned"));
        const std::vector<CGPoint> after = corners();
        // A turn about the pivot: the pivot stays, every corner keeps its
        // distance to it and turns by the same angle, about the quarter the
        // drag went round (less the first step, where the drag begins).
        const CGPoint pivotAfter = tool->centerHelper()->locationInDocumentSpace();
        if (std::hypot(pivotAfter.x - pivot.x, pivotAfter.y - pivot.y) > 1)
            return fail(QStringLiteral("the pivot moved from %1, %2 to %3, %4").arg(pivot.x).arg(pivot.y).arg(pivotAfter.x).arg(pivotAfter.y));
        const auto angleOf = [&](CGPoint p) { return std::atan2(p.y - pivot.y, p.x - pivot.x) * 180 / M_PI; };
        for (std::size_t i = 0; i < before.size(); ++i) {
            const double from = std::hypot(before[i].x - pivot.x, before[i].y - pivot.y);
            const double to = std::hypot(after[i].x - pivot.x, after[i].y - pivot.y);
            const double turn = std::remainder(angleOf(after[i]) - angleOf(before[i]), 360.0);
            if (std::abs(to - from) > 1.5 || turn < 75 || turn > 91)
                return fail(QStringLiteral("corner %1 went from %2, %3 to %4, %5: %6 degrees about the pivot, %7 pixels off it "
                                           "instead of %8")
                                .arg(int(i))
                                .arg(before[i].x)
                                .arg(before[i].y)
                                .arg(after[i].x)
                                .arg(after[i].y)
                                .arg(turn)
                                .arg(to)
                                .arg(from));
        }
        return true;
    }

private:
    // A drag on the canvas from `reach` right of `centre` round to `reach` below it, a step a frame.
    void dragAround(const QPointF& centre, double reach) {
        const auto frame = [] {
            QEventLoop loop;
            QTimer::singleShot(16, &loop, &QEventLoop::quit);
            loop.exec();
        };
        const auto at = [&](double degrees) {
            const double radians = degrees * M_PI / 180;
            return centre + QPointF(reach * std::cos(radians), reach * std::sin(radians));
        };
        sendToCanvas(QEvent::MouseButtonPress, at(0), Qt::LeftButton, Qt::LeftButton);
        for (int step = 1; step <= 18; ++step) {
            sendToCanvas(QEvent::MouseMove, at(step * 5.0), Qt::NoButton, Qt::LeftButton);
            frame();
        }
        sendToCanvas(QEvent::MouseButtonRelease, at(90), Qt::LeftButton, Qt::NoButton);
        frame();
    }
};

}  // namespace

bool driveRotate(MainWindow& window, MVMainViewController& mainView, const QDir& folder) {
    return RotateRun(window, mainView, folder).run();
}

}  // namespace windowfit

namespace {

TEST(WindowFit, InRotateModeADragInsideTheFrameTurnsIt) {
    QString log;
    const int status = runPhaseKeepingScreenshots(windowfit::PhaseVariable, windowfit::RotatePhase,
                                                  windowfit::FolderVariable, windowfit::WindowSuffix, windowfit::Log,
                                                  QStringLiteral("RotateInTheWindow"), log);
    EXPECT_EQ(status, 0) << log.toStdString();
}

}  // namespace
