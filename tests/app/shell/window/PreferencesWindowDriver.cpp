// A driven run of the whole program: Help > Preferences opens the
// preferences over the window, the undo steps are typed by keyboard, the tool
// grouping and the redo button are switched by mouse and the window follows
// at once; Close dismisses the dialog. Help > Get Started then shows its page.
#include "PreferencesWindowScript.h"
#include "tests/app/mainview/DrivenRun.h"
#include "tests/app/mainview/EventLoopWait.h"
#include "tests/app/mainview/MenuBarSteps.h"

#include "app/controls/MVUndoButton.h"
#include "app/controls/MVUndoTableViewController.h"
#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/mainview/MVMainViewController.h"
#include "app/panels/presets/MVColorsDockController.h"
#include "app/panels/tools/MVToolsCollectionController.h"
#include "app/panels/tools/MVToolsIpadController.h"
#include "app/shell/MVGetStartedViewController.h"
#include "app/shell/MVHelpWebView.h"
#include "app/shell/MVPrefGenericTextFieldCell.h"
#include "app/shell/MVPrefGroupToolsSwitchCell.h"
#include "app/shell/MVPrefMVSettingsSwitchCell.h"
#include "app/shell/MVPreferencesViewController.h"
#include "app/shell/MVSettings.h"
#include "app/shell/MainWindow.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "platform/UndoManager.h"
#include "tests/app/shell/PreferencesRows.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

namespace preferenceswindow {
namespace {

// Returns the first visible top-level window of the given type, or null. Hidden ones do not count,
// so the same call serves to wait for a dialog to open and for it to close.
template <class Dialog>
Dialog* shownWindow() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* dialog = dynamic_cast<Dialog*>(top); dialog && dialog->isVisible()) return dialog;
    return nullptr;
}

// One pass over the program's real window. The steps build on each other, so the first that fails
// ends the run with its message.
class Run : public endtoend::MenuBarSteps {
public:
    using MenuBarSteps::MenuBarSteps;

    // Expects the settings of a fresh start: tools grouped and the redo button hidden. Both are
    // checked before the menu is opened, because the later steps prove a change only against that
    // state.
    bool preferences() {
        window_.activateWindow();
        // Waits for the active window, an open document and an idle program together, as the steps
        // below read the document and send input.
        if (!runEventsUntil([&] { return window_.isActiveWindow() && activeDocument() && idle(); }))
            return fail("no document at start");
        MVToolsCollectionController* tools = mainView_.toolColumn()->toolsCollectionController();
        const auto container = KivPresetManager::sharedInstance()->toolsContainer();
        // While grouping is on the column has one button per pack; after the switch it must have
        // one per tool.
        if (!container || tools->buttons().size() != container->toolPacks().size())
            return fail("the tool column does not start with one button per pack");
        if (mainView_.colorsDock()->redoButton()->isVisible()) return fail("the redo button shows at start");

        if (!choose(QStringLiteral("Help"), QStringLiteral("Preferences"))) return false;
        MVPreferencesViewController* dialog = nullptr;
        // The condition also stores what it finds, so `dialog` is set and not null once the wait
        // succeeds.
        if (!runEventsUntil([&] { return (dialog = shownWindow<MVPreferencesViewController>()) != nullptr; }))
            return fail("Help > Preferences showed no preferences");
        dialog->activateWindow();
        if (!runEventsUntil([&] { return dialog->isActiveWindow(); })) return fail("the preferences never became active");

        // The undo steps by keyboard: click into the field, select its text, type, Return.
        auto* undo = preferencesrows::rowFor<MVPrefGenericTextFieldCell>(*dialog, MVSettingUndoStepsKey);
        if (!undo) return fail("no undo steps row");
        QTest::mouseClick(undo->textField(), Qt::LeftButton);
        // Selecting all makes the typed digits replace the old number; otherwise they would be
        // added to it.
        QTest::keyClick(undo->textField(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(undo->textField(), TypedUndoSteps);
        QTest::keyClick(undo->textField(), Qt::Key_Return);
        // 250 was typed, but the row's limit turns it into 100. The same number is then looked for
        // in the settings and in the open document.
        if (undo->textField()->text() != QStringLiteral("100")) return fail("the undo steps show " + undo->textField()->text());
        // In a dialog, Return can also press a default button, so the key must have ended the
        // editing only.
        if (!dialog->isVisible()) return fail("Return closed the preferences");
        if (MVSettings::integerForKey(MVSettingUndoStepsKey) != 100) return fail("the undo steps were not stored");
        // The stored value alone would not show that a document already open took the new depth.
        const auto manager = activeDocument()->imageUndoManager();
        if (!manager || manager->levelsOfUndo() != 100) return fail("the open document keeps its old undo depth");

        // The grouping and the redo button by mouse; the window follows before the dialog closes.
        auto* grouping = preferencesrows::rowFor<MVPrefGroupToolsSwitchCell>(*dialog, MVSettingGroupToolsKey);
        auto* redo = preferencesrows::rowFor<MVPrefMVSettingsSwitchCell>(*dialog, MVSettingShowRedoKey);
        if (!grouping || !redo) return fail("no grouping or redo row");
        // Scrolled to as the user would.
        if (auto* table = dialog->findChild<QScrollArea*>()) table->ensureWidgetVisible(redo);
        // One click turns grouping off, as it was on at the start, and the next turns the redo
        // button on.
        QTest::mouseClick(grouping->switchControl(), Qt::LeftButton);
        QTest::mouseClick(redo->switchControl(), Qt::LeftButton);
        if (MVSettings::boolForKey(MVSettingGroupToolsKey)) return fail("the grouping stays on");
        // Read without running the event loop, so the column has to be rebuilt within the click
        // itself. The redo button below is given time to appear.
        if (tools->buttons().size() != container->sortedToolsWithIcon().size())
            return fail(QStringLiteral("the tool column shows %1 buttons for %2 tools")
                            .arg(tools->buttons().size())
                            .arg(container->sortedToolsWithIcon().size()));
        if (!runEventsUntil([&] { return mainView_.colorsDock()->redoButton()->isVisible(); }))
            return fail("the redo button did not appear");
        shot(QStringLiteral("01-preferences"));

        QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
        // Nothing reads `dialog` after the click, so it does not matter whether closing hides or
        // deletes it.
        if (!runEventsUntil([&] { return shownWindow<MVPreferencesViewController>() == nullptr; }))
            return fail("Close left the preferences open");
        shot(QStringLiteral("02-closed"));

        if (!choose(QStringLiteral("Help"), QStringLiteral("Get Started"))) return false;
        MVGetStartedViewController* page = nullptr;
        if (!runEventsUntil([&] { return (page = shownWindow<MVGetStartedViewController>()) != nullptr; }))
            return fail("Help > Get Started showed no page");
        if (!page->webView()->toPlainText().contains(QStringLiteral("Shortcuts")))
            return fail("the Get Started page has no shortcuts");
        shot(QStringLiteral("03-get-started"));
        QTest::mouseClick(page->closeButton(), Qt::LeftButton);
        // The message is recorded only when the wait runs out; a page that closes makes the whole
        // run succeed.
        return runEventsUntil([&] { return shownWindow<MVGetStartedViewController>() == nullptr; }) ||
               fail("Close left Get Started open");
    }

private:
    // Asked anew on each call, since there may be no active document yet while the program starts.
    // The first wait relies on the null result.
    static std::shared_ptr<MVDocument> activeDocument() {
        return MVDocumentController::sharedDocumentController()->activeMVDocument();
    }
};

}  // namespace

// Reads the phase and folder from the environment, then lets driveProgram call back with the
// window and main view on which the run is made.
int drive(int argc, char** argv) {
    const QString phase = qEnvironmentVariable(PhaseVariable);
    const QDir folder(qEnvironmentVariable(FolderVariable));
    return driveProgram(argc, argv, [&](MainWindow& window, MVMainViewController& mainView) {
        Run run(window, mainView, folder);
        // An unknown phase counts as a failure without any step being run, because && stops before
        // preferences().
        return phase == PreferencesPhase && run.preferences();
    });
}

}  // namespace preferenceswindow
