#pragma once

#include "app/browser/MVCloudDocumentsController.h"
#include "app/browser/cloud/MVCloudController.h"
#include "app/browser/cloud/MVCloudSyncFacility.h"
#include "app/documents/MVDocumentController.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVCloudAlertPresenter.h"
#include "app/shell/MVProgressAlert.h"
#include "app/shell/MVSettings.h"
#include "engine/properties/KivPresetManager.h"
#include "platform/MainQueue.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"
#include "platform/NotificationCenter.h"
#include "platform/SerialQueue.h"
#include "platform/UbiquityContainer.h"
#include "tests/engine/properties/PresetFixtures.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace cloudfixtures {

// Writes `bytes` to the file at `path`, making its folders.
inline void write(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

inline QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// What a folder holds, hidden entries left out, one level.
inline QStringList entries(const QString& folder) { return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name); }

// A main view with its controller and a cloud controller over a local
// documents folder and a synced folder, all made by the test in a temporary
// folder. File operations and the main queue run only when the test settles;
// identities are "account-1", "account-2", ... in the order asked for.
class CloudTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = QDir(testsupport::makeTemporaryDirectory());
        NotificationCenter::resetDefaultCenter();
        MainQueue::shared().reset();
        MainTimer::reset();
        MediaClock::setManual();
        SerialQueue::setManual(true);
        presetfixtures::useInstallationIn(root);
        KivPresetManager::resetSharedInstance();
        MVSettings::registerDefaults();
        auto counter = std::make_shared<int>(0);
        UbiquityContainer::setIdentityGenerator(
            [counter] { return QByteArray("account-") + QByteArray::number(++*counter); });
        local = root.filePath("documents");
        synced = root.filePath("Synced");
        ASSERT_TRUE(QDir().mkpath(synced));
        MVSettings::setObject(synced, MVSettingCloudFolderKey);
        MVCloudController::resetSharedController();
        MVCloudDocumentsController::resetSharedController();
        MVDocumentController::resetSharedDocumentController();
        view = std::make_unique<QWidget>();
        view->resize(900, 700);
        view->show();
        app = new MVAppController(view.get());
        cloud = MVCloudController::sharedController();
    }
    void TearDown() override {
        settle();
        // An alert may be the parent of a later one: each goes once.
        std::vector<QPointer<QMessageBox>> shown;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* alert = qobject_cast<QMessageBox*>(widget)) shown.emplace_back(alert);
        for (const QPointer<QMessageBox>& alert : shown) delete alert.data();
        cloud.reset();
        MVCloudController::resetSharedController();
        MVCloudDocumentsController::resetSharedController();
        MVDocumentController::resetSharedDocumentController();
        view.reset();  // the application controller goes with it
        MainQueue::shared().drain();
        SerialQueue::setManual(false);
        MVCloudSyncFacility::setModificationDateReader({});
        UbiquityContainer::setIdentityGenerator({});
        UbiquityContainer::setContainerPath(QString());
        MainTimer::reset();
        MediaClock::reset();
        MainQueue::shared().reset();
        MVSettings::resetSharedInstance();
        KivPresetManager::resetSharedInstance();
        presetfixtures::leaveInstallation();
        NotificationCenter::resetDefaultCenter();
    }

    // Runs the file operations, the main queue's turns and the alerts'
    // transitions until nothing is left.
    void settle() {
        for (int round = 0; round < 50; ++round) {
            std::size_t ran = cloud ? cloud->fileAccessOperationQueue().runPending() : 0;
            ran += MainQueue::shared().drain();
            MediaClock::advance(0.3);
            ran += MainQueue::shared().drain();
            QCoreApplication::processEvents();
            // A transition that ended on the clock may have queued more file work.
            if (ran == 0 && (!cloud || cloud->fileAccessOperationQueue().pendingCount() == 0)) return;
        }
        ADD_FAILURE() << "the cloud work did not come to an end";
    }

    QString cloudDocuments() const { return QDir(synced).filePath("Documents"); }
    // The titles and messages of the cloud alerts asked for so far.
    QStringList alerts() const { return app->cloudAlertPresenter()->describedAlerts(); }
    QMessageBox* shownAlert() const { return app->cloudAlertPresenter()->presentedAlert(); }
    // Presses the alert's button of that title.
    static void press(QMessageBox* alert, const QString& title) {
        ASSERT_NE(alert, nullptr);
        for (QAbstractButton* button : alert->buttons())
            if (button->text() == title) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no button " << title.toStdString();
    }
    std::vector<QString> progressTitles() const {
        std::vector<QString> titles;
        for (MVProgressAlert* alert : app->progressAlerts()) titles.push_back(alert->title());
        return titles;
    }
    bool useiCloud() const { return MVSettings::boolForKey(MVSettingStorageOptionUseiCloudKey); }

    QDir root;
    QString local;
    QString synced;
    std::unique_ptr<QWidget> view;
    MVAppController* app = nullptr;
    std::shared_ptr<MVCloudController> cloud;
};

}  // namespace cloudfixtures
