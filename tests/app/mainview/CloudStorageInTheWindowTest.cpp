// Cloud storage in the real window: once the synced folder is there, the
// Preferences' switch turns cloud storage on, the document open at start is
// closed and moved into the folder's "Documents", and the switch shows the
// setting.
#include "EndToEndScript.h"
#include "tests/app/mainview/MenuBarSteps.h"

#include "app/browser/cloud/MVPrefICloudSwitchCell.h"
#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/shell/MVPreferencesViewController.h"
#include "app/shell/MVSettings.h"
#include "foundation/KivDirectoryUtility.h"
#include "foundation/QObjectChildrenOfKind.h"
#include "platform/UbiquityContainer.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace endtoend {
namespace {

// One run of the scenario, in a fixed order: the local document is confirmed, the synced folder
// made, the switch clicked, and only then is the move checked. Each wait goes through
// runEventsUntil, so the window keeps handling events meanwhile, and the first step that fails
// ends the run.
class CloudStorageRun : public MenuBarSteps {
public:
    using MenuBarSteps::MenuBarSteps;

    bool run() {
        window_.activateWindow();
        if (!runEventsUntil([&] { return window_.isActiveWindow(); })) return fail("the window never became active");
        // The lines below dereference the active document, so nothing goes on until it exists, its
        // canvas is shown and the program is idle.
        if (!runEventsUntil([&] { return controller()->activeMVDocument() && mainView_.shownCanvas() && idle(); }))
            return fail("no document at start");
        const QString name = QFileInfo(controller()->activeMVDocument()->fileURL().toLocalFile()).fileName();
        // The same file name is looked for on both sides: a document called A is expected at A in
        // the local folder now and at Documents/A in the synced folder after the switch.
        const QString localDocument = QDir(KivDirectoryUtility::localDocumentsDirectory().toLocalFile()).filePath(name);
        // Without this check the later test that the local document is gone would also pass for
        // one that was never there.
        if (!QFileInfo::exists(localDocument)) return fail("the document at start is not in local storage");

        // The user's sync tool makes its folder.
        const QString synced = UbiquityContainer::defaultContainerPath();
        if (!QDir().mkpath(synced)) return fail("cannot make the synced folder");

        if (!choose(QStringLiteral("Help"), QStringLiteral("Preferences"))) return false;
        MVPreferencesViewController* preferences = nullptr;
        // The search is repeated on each pass because the preferences may appear some events after
        // the menu choice; the null test comes first so that isVisible is not called on nothing.
        if (!runEventsUntil([&] { return (preferences = childOfKind<MVPreferencesViewController>(&window_)) &&
                                         preferences->isVisible(); }))
            return fail("Help > Preferences showed no preferences");
        auto* row = dynamic_cast<MVPrefICloudSwitchCell*>(
            preferences->cellForRowAtIndexPath(MVPreferencesViewController::StorageSection, 0));
        if (!row) return fail("the preferences have no storage switch");
        // A click toggles the switch, so one that was already on would be turned off by the step
        // below.
        if (row->switchControl()->isChecked()) return fail("cloud storage is on before it was asked for");
        if (auto* scroller = preferences->findChild<QScrollArea*>()) scroller->ensureWidgetVisible(row);
        shot(QStringLiteral("01-preferences"));

        QTest::mouseClick(row->switchControl(), Qt::LeftButton);
        const QString cloudDocument = QDir(synced).filePath(QStringLiteral("Documents/") + name);
        if (!runEventsUntil([&] {
                // Present in the synced folder and absent from the local one together mean a move;
                // a plain copy would satisfy only the first.
                return QFileInfo::exists(cloudDocument) && !QFileInfo::exists(localDocument) && idle() &&
                       row->switchControl()->isChecked();
            }))
            return fail("the document did not land in the synced folder");
        if (!MVSettings::boolForKey(MVSettingStorageOptionUseiCloudKey)) return fail("cloud storage is not on");
        // The document is a folder. It counts as arrived with Document.json or with some other
        // entry inside; only when both are lacking does the run fail.
        if (!QFileInfo::exists(QDir(cloudDocument).filePath(QStringLiteral("Document.json"))) &&
            QDir(cloudDocument).isEmpty())
            return fail("the document arrived empty");
        // The progress alerts have gone from the screen, not only from the list.
        const auto alertShown = [&] {
            // The preferences are still open at this point, so they are left out along with the
            // main window; otherwise they could be taken for an alert that never goes.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top != preferences && top != &window_ && top->isVisible() && qobject_cast<QDialog*>(top)) return true;
            return false;
        };
        if (!runEventsUntil([&] { return !alertShown(); })) return fail("an alert stays after the move");
        shot(QStringLiteral("02-stored-in-the-cloud"));
        // With every document closed for the switch, the script ends and the window is closed.
        preferences->close();
        return true;
    }

private:
    static std::shared_ptr<MVDocumentController> controller() { return MVDocumentController::sharedDocumentController(); }
};

}  // namespace

bool driveCloudStorage(MainWindow& window, MVMainViewController& mainView, const QDir& folder) {
    return CloudStorageRun(window, mainView, folder).run();
}

}  // namespace endtoend

namespace {

// The window is judged inside the driven phase; here only its exit status counts, and the log is
// printed when that is not 0.
TEST(MainViewEndToEnd, TurningCloudStorageOnInPreferencesMovesTheDocumentIntoTheSyncedFolder) {
    QString log;
    const int status = runPhaseKeepingScreenshots(endtoend::PhaseVariable, endtoend::CloudPhase,
                                                  endtoend::FolderVariable, endtoend::WindowSuffix, endtoend::Log,
                                                  QStringLiteral("CloudStorageInTheWindow"), log);
    EXPECT_EQ(status, 0) << log.toStdString();
}

}  // namespace
