// Keys after a dialog or an alert, typed on the X server's own keyboard so
// that they go where the window system (and a window manager, where one runs)
// sends them: Select > Modify > Border... closed with its Done button, then
// one Ctrl+D deselects; a picture handed over by a second start that cannot
// open shows an alert, which takes the keyboard without a click: Escape
// answers it, then one Ctrl+O shows the Open dialog, which takes the keyboard as
// it opens: Escape closes it, and after a second Ctrl+O a picture's path
// typed and Return open the picture.
// Ctrl+Q then quits. A first press that only gives the window the keyboard
// back would leave the selection or show no dialog; a dialog that waits for a
// click before it takes the keyboard would leave the keys unread.
#include "EndToEndScript.h"
#include "WindowRunPhases.h"
#include "tests/app/shell/WindowSystemWaits.h"
#include "tests/app/mainview/canvasinput/XTestInput.h"
#include "tests/app/mainview/MenuBarSteps.h"
#include "tests/app/mainview/ShownAlert.h"

#include "app/canvas/CanvasView.h"
#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/mainview/MVOpenDocumentDialog.h"
#include "app/panels/features/MVFeatureController.h"
#include "app/panels/features/MVFeaturePresenter.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVInstanceChannel.h"
#include "app/shell/MVProgressAlert.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivImageSelect.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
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
        // Raised by the hand-over, not by the painter: it has the keyboard all
        // the same, and Escape answers it as its button does.
        type({"Escape"});
        if (!runEventsUntil([&] { return shownProgressAlert() == nullptr && idle(); })) return fail("the alert stayed");
        type({"Control_L", "o"});
        if (!openDialogTakesTheKeyboard(QStringLiteral("05-open-dialog"))) return false;
        type({"Escape"});
        if (!runEventsUntil([&] { return shownOpenDialog() == nullptr; })) return fail("Escape left the Open dialog open");

        // A picture beside the document, its whole path typed into the dialog.
        const auto controller = MVDocumentController::sharedDocumentController();
        const auto active = controller->activeMVDocument();
        if (!active) return fail("no document is open");
        const QString picked = QFileInfo(active->fileURL().toLocalFile()).absoluteDir().filePath(QStringLiteral("Typed-1.png"));
        if (!picture.save(picked)) return fail("cannot write the picture to open");
        type({"Control_L", "o"});
        if (!openDialogTakesTheKeyboard(QStringLiteral("06-open-dialog-again"))) return false;
        if (!typeText(picked)) return fail("cannot type " + picked + " on the X keyboard");
        shot(QStringLiteral("07-path-typed"));
        type({"Return"});
        if (!runEventsUntil([&] {
                const auto shown = controller->activeMVDocument();
                return shown && QFileInfo(shown->fileURL().toLocalFile()).completeBaseName() == QStringLiteral("Typed-1") &&
                       shownOpenDialog() == nullptr && idle();
            }))
            return fail("the typed path and Return did not open the picture");
        shot(QStringLiteral("08-picture-opened"));
        return true;
    }

    // The Open dialog is up and has the keyboard, with no click on it.
    bool openDialogTakesTheKeyboard(const QString& screenshot) {
        if (!runEventsUntil([&] { return shownOpenDialog() != nullptr; }))
            return fail("Ctrl+O showed no Open dialog");
        const bool keyboard = runEventsUntil([&] {
            const MVOpenDocumentDialog* dialog = shownOpenDialog();
            return dialog && dialog->isActiveWindow() && QApplication::focusWidget() &&
                   dialog->isAncestorOf(QApplication::focusWidget());
        });
        shot(screenshot);
        const auto describe = [](const QObject* object) {
            return object ? QStringLiteral("%1 \"%2\"").arg(object->metaObject()->className(), object->objectName())
                          : QStringLiteral("none");
        };
        return keyboard || fail(QStringLiteral("the Open dialog never took the keyboard (window manager: %1; active "
                                               "window %2, focus %3, focus window %4)")
                                    .arg(windowsystem::windowManagerRuns() ? "yes" : "no",
                                         describe(QApplication::activeWindow()), describe(QApplication::focusWidget()),
                                         QGuiApplication::focusWindow() ? QGuiApplication::focusWindow()->title()
                                                                        : QStringLiteral("none")));
    }

    // Types the text on the X keyboard: letters, digits and the characters of a path.
    bool typeText(const QString& text) {
        for (const QChar c : text) {
            const char latin = c.toLatin1();
            QByteArray name;
            bool shifted = false;
            if (latin >= 'a' && latin <= 'z') {
                name = QByteArray(1, latin);
            } else if (latin >= 'A' && latin <= 'Z') {
                name = QByteArray(1, char(latin - 'A' + 'a'));
                shifted = true;
            } else if (latin >= '0' && latin <= '9') {
                name = QByteArray(1, latin);
            } else {
                const struct {
                    char c;
                    const char* keysym;
                    bool shifted;
                } punctuation[] = {{'/', "slash", false}, {'.', "period", false}, {'-', "minus", false},
                                   {'_', "minus", true}, {' ', "space", false}};
                for (const auto& entry : punctuation)
                    if (entry.c == latin) {
                        name = entry.keysym;
                        shifted = entry.shifted;
                    }
            }
            if (name.isEmpty()) return false;
            if (shifted) input_.key("Shift_L", true);
            const bool typed = input_.key(name.constData(), true) && input_.key(name.constData(), false);
            if (shifted) input_.key("Shift_L", false);
            input_.flush();
            if (!typed) return false;
        }
        return true;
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
