// The first start with the synced folder already there: the introduction comes
// up over the window before any document, its welcome page leads to the page
// that asks where documents should live, and keeping them on the computer ends
// it with a new document.
#include "EndToEndScript.h"
#include "tests/app/mainview/MenuBarSteps.h"

#include "app/documents/MVDocumentController.h"
#include "app/shell/MVIntroductionPageControllerCloud.h"
#include "app/shell/MVIntroductionPageControllerWelcome.h"
#include "app/shell/MVIntroductionViewController.h"
#include "app/shell/MVSettings.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace endtoend {
namespace {

class IntroductionRun : public MenuBarSteps {
public:
    using MenuBarSteps::MenuBarSteps;

    bool run() {
        QPointer<MVIntroductionViewController> introduction;
        if (!runEventsUntil([&] {
                introduction = window_.findChild<MVIntroductionViewController*>();
                return introduction && introduction->isVisible();
            }))
            return fail("no introduction at the first start");
        if (controller()->activeMVDocument()) return fail("a document was made before the storage was chosen");
        auto* welcome = dynamic_cast<MVIntroductionPageControllerWelcome*>(introduction->topPage());
        if (!welcome) return fail("the introduction does not begin with the welcome page");
        shot(QStringLiteral("01-welcome"));

        QTest::mouseClick(welcome->continueButton(), Qt::LeftButton);
        MVIntroductionPageControllerCloud* page = nullptr;
        if (!runEventsUntil([&] {
                return introduction && (page = dynamic_cast<MVIntroductionPageControllerCloud*>(introduction->topPage())) &&
                       page->isVisible();
            }))
            return fail("Continue did not lead to the storage page");
        shot(QStringLiteral("02-storage-page"));

        QTest::mouseClick(page->localButton(), Qt::LeftButton);
        if (!runEventsUntil([&] {
                return (!introduction || !introduction->isVisible()) && controller()->activeMVDocument() &&
                       mainView_.shownCanvas() && idle();
            }))
            return fail("keeping documents on the computer did not end the introduction with a document");
        if (!MVSettings::boolForKey(MVSettingIntroductionCompletedKey) ||
            !MVSettings::boolForKey(MVSettingStorageOptionChosenKey))
            return fail("the choice was not recorded");
        if (MVSettings::boolForKey(MVSettingStorageOptionUseiCloudKey)) return fail("cloud storage came on");
        shot(QStringLiteral("03-document"));
        return true;
    }

private:
    static std::shared_ptr<MVDocumentController> controller() { return MVDocumentController::sharedDocumentController(); }
};

}  // namespace

bool driveIntroduction(MainWindow& window, MVMainViewController& mainView, const QDir& folder) {
    return IntroductionRun(window, mainView, folder).run();
}

}  // namespace endtoend

namespace {

TEST(MainViewEndToEnd, TheFirstStartWithASyncedFolderAsksWhereDocumentsLiveOnce) {
    QString log;
    // The user's sync tool made its folder where the program looks for it by default.
    const auto syncedFolder = [](const QDir& home) { return home.mkpath(QStringLiteral("data/Morvessan Cloud")); };
    const int status = runPhaseKeepingScreenshots(endtoend::PhaseVariable, endtoend::IntroductionPhase,
                                                  endtoend::FolderVariable, endtoend::WindowSuffix, endtoend::Log,
                                                  QStringLiteral("IntroductionInTheWindow"), log, syncedFolder);
    EXPECT_EQ(status, 0) << log.toStdString();
}

}  // namespace
