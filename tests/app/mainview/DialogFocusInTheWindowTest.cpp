// Keys after a dialog or an alert, typed on the X server's own keyboard so
// that they go where the window system (and a window manager, where one runs)
// sends them: Select > Modify > Border... closed with its Done button, then
// one Ctrl+D deselects; a picture that cannot open shows an alert, its button
// clicked, then one Ctrl+O shows the Open dialog, which Escape closes; Ctrl+Q
// then quits. A first press that only gives the window the keyboard back would
// leave the selection or show no dialog.
#include "EndToEndScript.h"
#include "WindowRunPhases.h"
#include "tests/app/shell/WindowSystemWaits.h"
#include "tests/app/mainview/canvasinput/XTestInput.h"
#include "tests/app/mainview/MenuBarSteps.h"
#include "tests/app/mainview/ShownAlert.h"

#include "app/canvas/CanvasView.h"
#include "app/mainview/MVOpenDocumentDialog.h"
#include "app/panels/features/MVFeatureController.h"
#include "app/panels/features/MVFeaturePresenter.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVInstanceChannel.h"
#include "app/shell/MVProgressAlert.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivImageSelect.h"

#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>

namespace endtoend {
namespace {

class DialogFocusRun : public MenuBarSteps {
public:
    using MenuBarSteps::MenuBarSteps;

    bool run() {
        if (!input_.isValid()) return fail("the display has no XTEST extension");
        if (!startWithDocument()) return false;
        if (!borderThenDeselect() || !alertThenOpen()) return false;
        type({"Control_L", "q"});
        return runEventsUntil([&] { return !window_.isVisible(); }) || fail("Ctrl+Q did not quit");
    }

private:
    bool hasSelection() {
        const auto shown = image();
        return shown && shown->select() && shown->select()->hasSelection();
    }

    // Presses the keys in order and lets them go the other way round, the
    // pointer over the canvas.
    void type(std::initializer_list<const char*> keys) {
        CanvasView* canvas = window_.canvasView();
        input_.moveTo(canvas->mapToGlobal(canvas->rect().center()));
        for (const char* key : keys) input_.key(key, true);
        for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) input_.key(*key, false);
        input_.flush();
    }

    // A click of the X server's mouse at the middle of `widget`.
    void click(const QWidget& widget) {
        input_.moveTo(widget.mapToGlobal(widget.rect().center()));
        input_.leftButton(true);
        input_.leftButton(false);
        input_.flush();
    }

    bool borderThenDeselect() {
        if (!choose(QStringLiteral("Select"), QStringLiteral("All"))) return false;
        if (!runEventsUntil([&] { return hasSelection() && idle(); })) return fail("Select > All selected nothing");
        if (!chooseFromSubmenu(QStringLiteral("Select"), QStringLiteral("Modify"), QStringLiteral("Border...")))
            return false;
        MVFeatureController* dialog = nullptr;
        if (!runEventsUntil([&] {
                dialog = MVFeaturePresenter::shared()->featureController();
                // Exposed: a window manager has placed it, so its button is where the click goes.
                return dialog && dialog->isVisible() && dialog->windowHandle() && dialog->windowHandle()->isExposed();
            }))
            return fail("Border... showed no dialog");
        shot(QStringLiteral("01-border-dialog"));
        click(*dialog->doneButton());
        if (!runEventsUntil([&] { return !MVFeaturePresenter::shared()->featureController() && idle(); }))
            return fail("Done left the Border dialog open");
        if (!hasSelection()) return fail("Border left no selection");
        shot(QStringLiteral("02-border"));
        type({"Control_L", "d"});
        if (!runEventsUntil([&] { return !hasSelection() && idle(); }))
            return fail("the first Ctrl+D after the Border dialog did not deselect");
        shot(QStringLiteral("03-deselected"));
        return true;
    }

    MVOpenDocumentDialog* shownOpenDialog() const {
        for (QWidget* widget : window_.findChildren<QWidget*>())
            if (auto* dialog = dynamic_cast<MVOpenDocumentDialog*>(widget); dialog && dialog->isVisible()) return dialog;
        return nullptr;
    }


    bool alertThenOpen() {
        // Half a PNG, handed over as by a second start of the program.
        QImage picture(32, 32, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        const QString whole = folder_.filePath(QStringLiteral("Whole.png"));
        const QString broken = folder_.filePath(QStringLiteral("Broken.png"));
        QFile source(whole);
        QFile damaged(broken);
        if (!picture.save(whole) || !source.open(QIODevice::ReadOnly) || !damaged.open(QIODevice::WriteOnly))
            return fail("cannot write the damaged picture");
        const QByteArray bytes = source.readAll();
        if (damaged.write(bytes.left(bytes.size() / 2)) != bytes.size() / 2) return fail("cannot write the damaged picture");
        damaged.close();
        if (!MVInstanceChannel::handOver({broken}, MVInstanceChannel::defaultSocketPath()))
            return fail("nothing listened for a second start");
        MVProgressAlert* alert = nullptr;
        if (!runEventsUntil([&] { return (alert = shownProgressAlert()) != nullptr; })) return fail("the damaged picture showed no alert");
        shot(QStringLiteral("04-alert"));
        click(*alert->button());
        if (!runEventsUntil([&] { return shownProgressAlert() == nullptr && idle(); })) return fail("the alert stayed");
        type({"Control_L", "o"});
        if (!runEventsUntil([&] { return shownOpenDialog() != nullptr; }))
            return fail("the first Ctrl+O after the alert showed no Open dialog");
        shot(QStringLiteral("05-open-dialog"));
        // Without a window manager the Open dialog does not take the keyboard
        // (still open): there the run closes it itself.
        if (!windowsystem::windowManagerRuns()) {
            shownOpenDialog()->reject();
            return runEventsUntil([&] { return shownOpenDialog() == nullptr; }) || fail("the Open dialog stayed");
        }
        // Escape once the dialog has the keyboard, as a painter presses it
        // after seeing the dialog come up.
        if (!runEventsUntil([&] { return shownOpenDialog() && shownOpenDialog()->isActiveWindow(); }))
            return fail("the Open dialog never took the keyboard");
        type({"Escape"});
        return runEventsUntil([&] { return shownOpenDialog() == nullptr; }) || fail("Escape left the Open dialog open");
    }

    XTestInput input_;
};

}  // namespace

bool driveDialogFocus(MainWindow& window, MVMainViewController& mainView, const QDir& folder) {
    return DialogFocusRun(window, mainView, folder).run();
}

}  // namespace endtoend

namespace {

TEST(MainViewEndToEnd, AfterADialogOrAnAlertClosesTheFirstKeyPressReachesTheWindow) {
    QString log;
    const int status = runPhaseKeepingScreenshots(endtoend::PhaseVariable, endtoend::DialogFocusPhase,
                                                  endtoend::FolderVariable, endtoend::WindowSuffix, endtoend::Log,
                                                  QStringLiteral("DialogFocusInTheWindow"), log);
    EXPECT_EQ(status, 0) << log.toStdString();
}

}  // namespace
