// The brush library in the real window, as a new painter reaches it: the
// options bar's brush button shows the paint tool's brush and opens the
// library on it; three brushes are picked from three of its groups (through
// the groups list and a click on the brush) and each paints a stroke. The
// strokes differ as the brushes are made: the hard round brush has a solid
// core with a sharp edge and the airbrush fades out over a wide edge; the
// dots paint their own line.
#include "EndToEndScript.h"
#include "WindowRunPhases.h"
#include "tests/app/mainview/BrushLibrarySteps.h"
#include "tests/app/mainview/EventLoopInput.h"

#include "platform/UndoManager.h"

#include <gtest/gtest.h>

namespace endtoend {
namespace {

struct Pick {
    const char* group;
    const char* brush;
    double row;  // the stroke's height on the picture, as a fraction
};
const Pick kPicks[] = {{"Basic", "Hard 20", 0.25}, {"Sketching", "Airbrush", 0.5}, {"Dots and Specks", "Dots", 0.75}};

class BrushLibraryRun : public BrushLibrarySteps {
public:
    using BrushLibrarySteps::BrushLibrarySteps;

    bool run() {
        if (!startWithDocument()) return false;
        MVToolbarBrushButton* button = nullptr;
        if (!runEventsUntil([&] { return (button = brushButton()) != nullptr; }))
            return fail("the options bar shows no brush button bound to the tool's brush");
        // The brush's picture is drawn once the canvas is up.
        if (!runEventsUntil([&] { return !button->icon().isNull(); })) return fail("the brush button shows no brush");
        std::vector<StrokeShape> shapes;
        int step = 1;
        for (const Pick& pick : kPicks) {
            if (!openLibrary(button)) return false;
            if (!chooseGroup(QString::fromLatin1(pick.group)) || !chooseBrush(QString::fromLatin1(pick.brush))) return false;
            shot(QStringLiteral("0%1-picked-%2").arg(step++).arg(QString::fromLatin1(pick.brush).replace(' ', '-')));
            // A second click on the button closes the library.
            QTest::mouseClick(button, Qt::LeftButton);
            if (!runEventsUntil([&] { return !library() && idle(); })) return fail("the library stayed open");
            if (!stroke(pick.row)) return false;
            shapes.push_back(shapeOfStroke(pick.row));
        }
        shot(QStringLiteral("04-strokes"));
        const StrokeShape& hard = shapes[0];
        const StrokeShape& airbrush = shapes[1];
        const StrokeShape& dots = shapes[2];
        const QString measured = QStringLiteral("continuity %1 / %2 / %3, edge to core %4 / %5 / %6")
                                     .arg(hard.continuity).arg(airbrush.continuity).arg(dots.continuity)
                                     .arg(hard.edgeToCore).arg(airbrush.edgeToCore).arg(dots.edgeToCore);
        if (hard.continuity < 0.95 || hard.edgeToCore > 0.5) return fail("the hard round brush is not a solid line: " + measured);
        if (airbrush.edgeToCore < 2 * std::max(hard.edgeToCore, 0.25))
            return fail("the airbrush has no soft edge: " + measured);
        if (dots.continuity < 0.5) return fail("the dots painted no line: " + measured);
        QTest::keyClick(&window_, Qt::Key_Q, Qt::ControlModifier);
        return runEventsUntil([&] { return !window_.isVisible(); }) || fail("File > Quit did not quit");
    }

private:
    // The options bar's button of the active tool.
    MVToolbarBrushButton* brushButton() const {
        const auto tool = mainView_.activeTool();
        // The classes have no meta-objects of their own: found among the widgets by type.
        for (QWidget* widget : window_.findChildren<QWidget*>()) {
            auto* button = dynamic_cast<MVToolbarBrushButton*>(widget);
            if (button && button->isVisible() && tool && button->slotItem() == tool->brush()) return button;
        }
        return nullptr;
    }
    bool stroke(double row) {
        const auto document = image();
        const auto undo = document ? document->undoManager() : nullptr;
        if (!undo) return fail("no document");
        const std::size_t steps = undo->undoCount();
        dragAcrossCanvas(onView(0.15, row), onView(0.85, row), 40);
        if (!runEventsUntil([&] { return undo->undoCount() == steps + 1 && idle(); }))
            return fail("a stroke was not committed");
        return true;
    }
};

}  // namespace

bool driveBrushLibrary(MainWindow& window, MVMainViewController& mainView, const QDir& folder) {
    return BrushLibraryRun(window, mainView, folder).run();
}

}  // namespace endtoend

namespace {

TEST(MainViewEndToEnd, TheBrushButtonOpensTheLibraryWhoseBrushesFromThreeGroupsPaintAsTheyAreMade) {
    QString log;
    const int status = runPhaseKeepingScreenshots(endtoend::PhaseVariable, endtoend::BrushLibraryPhase,
                                                  endtoend::FolderVariable, endtoend::WindowSuffix, endtoend::Log,
                                                  QStringLiteral("BrushLibraryInTheWindow"), log);
    EXPECT_EQ(status, 0) << log.toStdString();
}

}  // namespace
